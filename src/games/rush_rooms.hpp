#pragma once
// The energy race's own room command: leaving (the host's leave ends the
// room and its match, another player's leave disconnects his runner). The
// creation, the joins (twelve players at most) and the lobby are the room
// kit's, bound by the module's descriptor (rush_match).
#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "games/common.hpp"
#include "games/rush_fields.hpp"

namespace qzn::rush {

Nothing rush_leave(Ctx& ctx, const Caller& me, const RoomIdArgs& r);

}  // namespace qzn::rush
