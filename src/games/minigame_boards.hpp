#pragma once
// Leaderboards and a player's rank, read from the table of bests that the
// submissions keep (games/minigame_store.hpp):
// - `minigame_leaderboard` (no token): each player's best in one game, or over
//   every game, with his public card (the newest profile row gives avatar,
//   city and country), the number of scores and the latest one; optionally
//   for one country or one city; best first, then the most recent player;
// - `minigame_my_rank`: the caller's best, plays and competition rank in one
//   game (equal bests share a rank), and the number of players.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& minigame_boards_module();

}  // namespace qzn
