#pragma once
// Groups to join for the games recorded for a user: the public groups made
// by an official or platform-owner account that list one of the user's games
// (same game id, or display names that contain one another) and that the
// user has not joined. The game settings show them; joining goes through
// `group_join_by_id`.
#include "core/module.hpp"

namespace qzn {

// The module: `groups_match_installed_games`.
const ModuleDescriptor& installed_game_groups_module();

}  // namespace qzn
