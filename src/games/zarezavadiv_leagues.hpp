#pragma once
// Opening a league and entering it with a club: the creation with its join
// code, the join by code and the join of a league drawn at random.
#include "core/args.hpp"
#include "core/ctx.hpp"
#include "core/json.hpp"

namespace qzn::zarezavadiv {

json kopa_create_league(Ctx& ctx, const Args& a);
json kopa_join_league(Ctx& ctx, const Args& a);
json kopa_join_random(Ctx& ctx, const Args& a);

}  // namespace qzn::zarezavadiv
