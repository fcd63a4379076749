#pragma once
// The kart race's race commands: the host's start, the controls and the
// state polls, and the podium's prize. The race runs in the host's process
// (`LiveRaces`); the host's state poll applies the stored controls of the
// other seats, steps the race to the present, stores its picture as the
// room's snapshot and pays the podium once. The other drivers store their
// controls and read the snapshot.
#include <cstdint>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Every kart-race command, the hosted races and the clock.
const ModuleDescriptor& nitro_module();

}  // namespace qzn

namespace qzn::nitro {

// The host's leave: the room's race, if this process holds one, is dropped.
void drop_race(Ctx& ctx, std::int64_t room_id);
// A driver leaving a started room: his first unfinished car of the race, if
// this process holds it, is marked finished (ranked at the next step).
void mark_driver_gone(Ctx& ctx, std::int64_t room_id, std::int32_t user_id);

}  // namespace qzn::nitro
