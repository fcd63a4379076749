#pragma once
// Score submission: `minigame_score_submit` records a finished play's score,
// answers the player's standing in that game (best, plays, rank among all
// players, first place) and pays 5 gems to a first-placed player once per
// game and database day, unless the anti-bot defence objects (a bot score
// above 24, or an automation signal in the last 24 hours).
//
// The score row, the player's bests, the reward and its ledger row are one
// transaction that locks the player's `users` row first; a reward that cannot
// be paid is undone alone, and the score stays.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& minigame_scores_module();

}  // namespace qzn
