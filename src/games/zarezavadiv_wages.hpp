#pragma once
// A footballer's wage and the morale it sets: paying a player the reference
// wage of his rating gives morale 50, more raises it, less lowers it.
#include <cstdint>

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "games/zarezavadiv_store.hpp"

namespace qzn::zarezavadiv {

// The highest wage an owner may set, the limit of prices and fees too: above
// it a squad's wage bill could overflow.
inline constexpr std::int64_t kMaxWageCents = 1'000'000'000;

// What the wage is measured against: max(rating, 1) x 500,000 cents.
std::int64_t reference_wage_cents(std::int32_t rating);

// Morale from 5 to 100 for `wage_cents` against the rating's reference wage,
// in double arithmetic step by step, halves rounded away from zero.
std::int32_t morale_for_wage(std::int64_t wage_cents, std::int32_t rating);

struct PlayerWageArgs {
    SessionToken token;
    std::int64_t player_id = 0;
    std::int64_t wage_cents = 0;
};
constexpr std::string_view record_name(const PlayerWageArgs*) {
    return "KopaPlayerWageArgs";
}
template <typename V, typename R>
requires same_record<R, PlayerWageArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("playerId", r.player_id);
    v.field("wageCents", r.wage_cents);
}

PlayerDTO kopa_set_player_wage(Ctx& ctx, const Caller& me, const PlayerWageArgs& r);

}  // namespace qzn::zarezavadiv
