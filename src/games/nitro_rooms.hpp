#pragma once
// The kart race's own room command: leaving (the host's leave ends the room
// and its race, another driver's leave retires his kart). The creation, the
// joins (sixteen drivers at most) and the lobby are the room kit's, bound by
// the module's descriptor (nitro_match).
#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "games/common.hpp"
#include "games/nitro_fields.hpp"

namespace qzn::nitro {

Nothing nitro_leave(Ctx& ctx, const Caller& me, const RoomIdArgs& r);

}  // namespace qzn::nitro
