#pragma once
// Match days: each call settles the lowest round of the season that still has
// scheduled fixtures (a simulated match, or a forfeit of an idle club), books
// gate receipts and wages; and the fixture list and replay that show them.
#include <cstdint>
#include <vector>

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "games/zarezavadiv_records.hpp"

namespace qzn::zarezavadiv {

// A home match's gate: who came, what they paid and the fans' mood after.
struct GateDay {
    double fill = 0.0;
    std::int64_t attendance = 0;
    std::int64_t receipts_cents = 0;
    std::int32_t fan_mood = 0;
};
GateDay gate_day(std::int32_t stadium_level, std::int64_t ticket_price_cents, std::int32_t fan_happiness);

struct FixtureArgs {
    SessionToken token;
    std::int64_t fixture_id = 0;
};
constexpr std::string_view record_name(const FixtureArgs*) {
    return "KopaFixtureArgs";
}
template <typename V, typename R>
requires same_record<R, FixtureArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("fixtureId", r.fixture_id);
}

PlayDueDTO kopa_play_due_matches(Ctx& ctx, const Caller& me, const KopaLeagueArgs& r);
std::vector<FixtureDTO> kopa_fixtures(Ctx& ctx, const Caller& me, const KopaSeasonArgs& r);
MatchReplayDTO kopa_match_replay(Ctx& ctx, const Caller& me, const FixtureArgs& r);

}  // namespace qzn::zarezavadiv
