#pragma once
// The board game's own room commands: the host's start (seats in join order
// and the first game document) and leaving (the host's leave closes the room
// for everybody). The creation, the joins and the lobby are the room kit's,
// bound by the module's descriptor (kermesse_play).
#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "games/common.hpp"
#include "games/kermesse_store.hpp"

namespace qzn::kermesse {

RoomDTO kermesse_start(Ctx& ctx, const Caller& me, const RoomIdArgs& r);
Nothing kermesse_leave(Ctx& ctx, const Caller& me, const RoomIdArgs& r);

}  // namespace qzn::kermesse
