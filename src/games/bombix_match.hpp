#pragma once
// The bomb maze's match commands: the host's start, the inputs and the state
// polls, and the winner's prize. The match runs in the host's process
// (`BombixMatches`); the host's state poll applies the stored inputs of the
// other seats, steps the match to the present, stores its picture as the
// room's snapshot and pays the end once. The other players store their input
// and read the snapshot.
#include <cstdint>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Every bomb-maze command, the hosted matches and the clock.
const ModuleDescriptor& bombix_module();

}  // namespace qzn

namespace qzn::bombix {

// The host's leave: the room's match, if this process holds one, is dropped.
void drop_match(Ctx& ctx, std::int64_t room_id);
// A player leaving a started room: his first player of the match, if this
// process holds it, falls.
void mark_player_gone(Ctx& ctx, std::int64_t room_id, std::int32_t user_id);

}  // namespace qzn::bombix
