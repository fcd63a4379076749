#pragma once
// The two standing views of a league: its lobby (the league and its clubs in
// join order) and the caller's own club with squad and next fixture.
#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "games/zarezavadiv_records.hpp"

namespace qzn::zarezavadiv {

LobbyDTO kopa_lobby(Ctx& ctx, const Caller& me, const KopaLeagueArgs& r);
MyClubDTO kopa_my_club(Ctx& ctx, const Caller& me, const KopaLeagueArgs& r);

}  // namespace qzn::zarezavadiv
