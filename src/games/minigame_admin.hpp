#pragma once
// Mini-game administration:
// - `admin_minigame_overview` (staff): for each of the 25 games, in the
//   catalogue's order, its plays, players, best score, switch, launches and
//   average play time;
// - `admin_minigame_clear_scores` (staff): deletes every score of one game;
// - `admin_minigame_set_enabled` (staff): switches one game off or on again;
// - `minigame_disabled_list` (anyone): the games switched off.
// Any staff role may act. Clearing and switching write their row of the
// administrative audit log in the same transaction as the change.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& minigame_admin_module();

}  // namespace qzn
