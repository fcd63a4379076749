#pragma once
// Read-only views of team matchmaking: the waiting parties of one group and
// game, one team match with its players and vote steps, and the history of
// team matches, newest first, narrowed to a game, a group or a player. Any
// signed-in caller may read them.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& mm_team_views_module();

}  // namespace qzn
