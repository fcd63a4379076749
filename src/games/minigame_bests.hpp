#pragma once
// How `minigame_bests` follows the score rows (see games/minigame_store.hpp):
// each routine runs inside the caller's open transaction, on its connection.
#include <cstdint>
#include <string_view>

#include "core/db.hpp"

namespace qzn {

// Folds the score row `score_id`, just inserted, into its player's row of
// that game and all-games row.
void record_best(db::Connection& tx, std::int64_t score_id);

// Works every best out again from `minigame_scores`.
void rebuild_all_bests(db::Connection& tx);

// Before a game's scores are deleted: drops the game's rows and works the
// all-games rows of its players out again from their other games.
void drop_game_bests(db::Connection& tx, std::string_view game);

}  // namespace qzn
