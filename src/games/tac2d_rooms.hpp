#pragma once
// Getting into a shooter room and its lobby: creating a room with a fresh
// code, joining by code or at random, the member list, switching team and
// leaving (the host's leave closes the room for everybody).
#include <cstdint>
#include <optional>
#include <string>

#include "core/module.hpp"
#include "games/tac2d_store.hpp"

namespace qzn::tac2d {

// The team a joiner gets with `t` players on T and `c` on CT: the smaller
// side, T on a tie; nothing when that side already holds `team_size`.
std::optional<std::string> place_joiner(std::int32_t team_size, std::int32_t t, std::int32_t c);

// The room commands.
json tac2d_create(Ctx& ctx, const Args& a);
json tac2d_join(Ctx& ctx, const Args& a);
json tac2d_join_random(Ctx& ctx, const Args& a);
json tac2d_lobby(Ctx& ctx, const Args& a);
json tac2d_set_team(Ctx& ctx, const Args& a);
json tac2d_leave(Ctx& ctx, const Args& a);

}  // namespace qzn::tac2d
