#pragma once
// The energy race's room commands: create (a fresh code, the caller as host),
// join by code or at random (under the room's row lock, twelve players at
// most), the lobby and leaving (the host's leave ends the room and its
// match). Listed by the module's descriptor (rush_match).
#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "games/common.hpp"
#include "games/rush_fields.hpp"

namespace qzn::rush {

RoomDTO rush_create(Ctx& ctx, const Caller& me, const NoArgs& r);
RoomDTO rush_join(Ctx& ctx, const Caller& me, const RoomCodeArgs& r);
RoomDTO rush_join_random(Ctx& ctx, const Caller& me, const NoArgs& r);
GameLobby rush_lobby(Ctx& ctx, const Caller& me, const RoomIdArgs& r);
Nothing rush_leave(Ctx& ctx, const Caller& me, const RoomIdArgs& r);

}  // namespace qzn::rush
