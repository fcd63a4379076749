#pragma once
// Match days: each call settles the lowest round of the season that still has
// scheduled fixtures (a simulated match, or a forfeit of an idle club), books
// gate receipts and wages; and the fixture list and replay that show them.
#include <cstdint>

#include "core/args.hpp"
#include "core/ctx.hpp"
#include "core/json.hpp"

namespace qzn::zarezavadiv {

// A home match's gate: who came, what they paid and the fans' mood after.
struct GateDay {
    double fill = 0.0;
    std::int64_t attendance = 0;
    std::int64_t receipts_cents = 0;
    std::int32_t fan_mood = 0;
};
GateDay gate_day(std::int32_t stadium_level, std::int64_t ticket_price_cents, std::int32_t fan_happiness);

json kopa_play_due_matches(Ctx& ctx, const Args& a);
json kopa_fixtures(Ctx& ctx, const Args& a);
json kopa_match_replay(Ctx& ctx, const Args& a);

}  // namespace qzn::zarezavadiv
