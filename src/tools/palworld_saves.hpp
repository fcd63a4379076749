#pragma once
// The Palworld save commands for a dedicated server whose data folder lies on
// this machine: `palworld_player_pals`, `palworld_player_inventory`,
// `palworld_world_stats` and `palworld_player_levels`. No session, no
// database, no state: each trims its texts, refuses an empty data folder and
// answers the report's record or its French sentence.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& palworld_saves_module();

}  // namespace qzn
