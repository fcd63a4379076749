#pragma once
// The two standing views of a league: its lobby (the league and its clubs in
// join order) and the caller's own club with squad and next fixture.
#include "core/args.hpp"
#include "core/ctx.hpp"
#include "core/json.hpp"

namespace qzn::zarezavadiv {

json kopa_lobby(Ctx& ctx, const Args& a);
json kopa_my_club(Ctx& ctx, const Args& a);

}  // namespace qzn::zarezavadiv
