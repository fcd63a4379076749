#pragma once
// The kart race's room commands: create (a fresh code, the caller as host),
// join by code or at random (under the room's row lock, sixteen drivers at
// most), the lobby and leaving (the host's leave ends the room and its
// race). Listed by the module's descriptor (nitro_match).
#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "games/common.hpp"
#include "games/nitro_fields.hpp"

namespace qzn::nitro {

RoomDTO nitro_create(Ctx& ctx, const Caller& me, const NoArgs& r);
RoomDTO nitro_join(Ctx& ctx, const Caller& me, const RoomCodeArgs& r);
RoomDTO nitro_join_random(Ctx& ctx, const Caller& me, const NoArgs& r);
GameLobby nitro_lobby(Ctx& ctx, const Caller& me, const RoomIdArgs& r);
Nothing nitro_leave(Ctx& ctx, const Caller& me, const RoomIdArgs& r);

}  // namespace qzn::nitro
