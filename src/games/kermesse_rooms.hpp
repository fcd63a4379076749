#pragma once
// Getting into a board-game room and out of it: creating a room with a fresh
// code, joining by code or at random, the lobby, the host's start (seats in
// join order and the first game document) and leaving (the host's leave
// closes the room for everybody).
#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "games/common.hpp"
#include "games/kermesse_store.hpp"

namespace qzn::kermesse {

RoomDTO kermesse_create(Ctx& ctx, const Caller& me, const NoArgs& r);
RoomDTO kermesse_join(Ctx& ctx, const Caller& me, const RoomCodeArgs& r);
RoomDTO kermesse_join_random(Ctx& ctx, const Caller& me, const NoArgs& r);
GameLobby kermesse_lobby(Ctx& ctx, const Caller& me, const RoomIdArgs& r);
RoomDTO kermesse_start(Ctx& ctx, const Caller& me, const RoomIdArgs& r);
Nothing kermesse_leave(Ctx& ctx, const Caller& me, const RoomIdArgs& r);

}  // namespace qzn::kermesse
