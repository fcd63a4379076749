#pragma once
// The hand-off of a team match's dedicated server after the host election:
// the elected host confirms the server it started (the match goes on to the
// map and mode vote) or gives up, which excludes it from the match's
// elections and elects again at once; with nobody left to elect, the match
// is abandoned and both parties wait in the team queue again.
#include "core/module.hpp"

namespace qzn {

// `mm_match_spawn_confirm`, `mm_match_spawn_cancel`.
const ModuleDescriptor& mm_spawn_module();

}  // namespace qzn
