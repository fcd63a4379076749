#pragma once
// A group member's way into and out of the rated solo queue, and the status
// his screen polls while he waits:
// - `matchmaking_queue_join` makes a waiting entry for a group, a game and a
//   mode ("solo", "duo" or "team5", a label only: every solo match has two
//   players) with the player's current rating for the game. A player holds
//   at most one waiting entry: the check and the insert run in one
//   transaction that first locks the player's account row, so two joins
//   sent together leave one entry.
// - `matchmaking_queue_leave` cancels the caller's waiting entries; a
//   matched entry stays matched.
// - `matchmaking_status` answers the caller's newest waiting or matched
//   entry with, once matched, the opponent, the match and its party.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& mm_solo_queue_module();

}  // namespace qzn
