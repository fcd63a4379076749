#pragma once
// Official game groups: the group of each game, found or created when a
// player's client detects the game, created or promoted by staff, or made
// from any group by the owner account; the catalogue of games they form;
// and which members of a group own each of its games (members of that
// game's official group).
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& game_groups_module();

}  // namespace qzn
