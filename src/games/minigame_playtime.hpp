#pragma once
// Play time: `minigame_session_start` opens a record when a mini-game is
// launched and answers its id; `minigame_session_end` closes the caller's
// open record once with the play time the front end measured, clamped to
// 0..12 hours. A record never closed stays open; the staff overview counts it
// as a launch and leaves it out of the average.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& minigame_playtime_module();

}  // namespace qzn
