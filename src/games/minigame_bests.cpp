/*
 * Keeps `minigame_bests` in step with the score rows: one row per player and game, plus one
 * all-games row per player. A new score is folded in by a single upsert, a full rebuild recomputes
 * everything from the scores, and clearing a game recomputes only the players it touches. The
 * all-games rows are derived from the per-game rows in the last two cases, so the order of
 * statements matters. Nothing here begins or commits a transaction.
 */
#include "games/minigame_bests.hpp"

#include <string>

#include "competition/mm_solo_tables.hpp"
#include "core/json.hpp"

namespace qzn {

namespace {

// The new row enters both of its player's rows: a higher score, or an equal
// one reached later, names its game and time; the counts grow by one.
constexpr std::string_view kRecordBest =
    "INSERT INTO `minigame_bests` (user_id, game, best_game, best_score, best_at, plays, last_played) "
    "SELECT user_id, game, game, score, created_at, 1, created_at FROM `minigame_scores` WHERE id = ? "
    "UNION ALL SELECT user_id, '', game, score, created_at, 1, created_at FROM `minigame_scores` WHERE id = ? "
    "ON DUPLICATE KEY UPDATE "
    "best_game = IF(VALUES(best_score) > minigame_bests.best_score OR (VALUES(best_score) = "
    "minigame_bests.best_score AND VALUES(best_at) >= minigame_bests.best_at), VALUES(best_game), "
    "minigame_bests.best_game), "
    "best_at = IF(VALUES(best_score) > minigame_bests.best_score, VALUES(best_at), IF(VALUES(best_score) = "
    "minigame_bests.best_score, GREATEST(minigame_bests.best_at, VALUES(best_at)), minigame_bests.best_at)), "
    "best_score = GREATEST(minigame_bests.best_score, VALUES(best_score)), "
    "plays = minigame_bests.plays + VALUES(plays), "
    "last_played = GREATEST(minigame_bests.last_played, VALUES(last_played))";

// Replaces the stored figures instead of adding to them, so a rebuild can run again over existing
// rows without doubling the plays.
constexpr std::string_view kOverwrite =
    " ON DUPLICATE KEY UPDATE best_game = VALUES(best_game), best_score = VALUES(best_score), best_at = "
    "VALUES(best_at), plays = VALUES(plays), last_played = VALUES(last_played)";

// The subquery finds the latest time the best was reached. Scores of 50 at 10:00, 80 at 11:00, 80
// at 12:00 and 30 at 13:00 give best 80 at 12:00, 4 plays and last played 13:00.
const std::string kRebuildGames = fmt::format(
    "INSERT INTO `minigame_bests` (user_id, game, best_game, best_score, best_at, plays, last_played) "
    "SELECT m.user_id, m.game, m.game, m.best, (SELECT MAX(x.created_at) FROM `minigame_scores` x WHERE x.user_id "
    "= m.user_id AND x.game = m.game AND x.score = m.best), m.plays, m.last FROM (SELECT user_id, game, "
    "MAX(score) AS best, COUNT(*) AS plays, MAX(created_at) AS last FROM `minigame_scores` GROUP BY user_id, game) "
    "m{}",
    kOverwrite);

// A player's all-games row from his games' rows, leaving out the game bound
// (three times) first; the best is the highest, reached most recently.
constexpr std::string_view kAllGamesFromGames =
    "INSERT INTO `minigame_bests` (user_id, game, best_game, best_score, best_at, plays, last_played) "
    "SELECT b.user_id, '', "
    "(SELECT g.game FROM `minigame_bests` g WHERE g.user_id = b.user_id AND g.game NOT IN ('', ?) "
    "ORDER BY g.best_score DESC, g.best_at DESC LIMIT 1), MAX(b.best_score), "
    "(SELECT g.best_at FROM `minigame_bests` g WHERE g.user_id = b.user_id AND g.game NOT IN ('', ?) "
    "ORDER BY g.best_score DESC, g.best_at DESC LIMIT 1), SUM(b.plays), MAX(b.last_played) "
    "FROM `minigame_bests` b WHERE b.game NOT IN ('', ?)";
const std::string kRebuildAllGames = fmt::format("{} GROUP BY b.user_id{}", kAllGamesFromGames, kOverwrite);
const std::string kAllGamesOfPlayers =
    fmt::format("{} AND b.user_id IN (SELECT c.user_id FROM `minigame_bests` c WHERE c.game = ?) GROUP BY b.user_id{}",
                kAllGamesFromGames, kOverwrite);

constexpr std::string_view kDropAllGamesOfPlayers =
    "DELETE FROM `minigame_bests` WHERE game = '' AND user_id IN (SELECT c.user_id FROM `minigame_bests` c WHERE "
    "c.game = ?)";
constexpr std::string_view kDropGame = "DELETE FROM `minigame_bests` WHERE game = ?";

}  // namespace

// Call it once per score, since each call adds one play to both rows. The id is bound twice, once
// for each half of the UNION. In the upsert `best_score` is assigned after the game and time,
// because MySQL applies assignments from left to right and those two compare against the old best.
void record_best(db::Connection& tx, std::int64_t score_id) {
    mm_tx_step("minigame_bests update", [&] { tx.exec(kRecordBest, score_id, score_id); });
}

void rebuild_all_bests(db::Connection& tx) {
    mm_tx_step("minigame_bests fill", [&] { tx.exec(kRebuildGames); });
    // Reads the per-game rows just written, not the scores, so it has to come second.
    mm_tx_step("minigame_bests fill", [&] { tx.exec(kRebuildAllGames, "", "", ""); });
}

void drop_game_bests(db::Connection& tx, std::string_view game) {
    mm_tx_step("minigame_bests clear", [&] {
        // The old all-games rows go first: a player who has only this game gets no new row from
        // the next statement, and his old one would otherwise remain.
        tx.exec(kDropAllGamesOfPlayers, game);
        // The first three values leave the game out of the sums and bests; the fourth selects the
        // players who have a row for it. A player with 80 here and 50 elsewhere gets an all-games
        // best of 50.
        tx.exec(kAllGamesOfPlayers, game, game, game, game);
        // Must be last, since both statements above find their players through these rows.
        tx.exec(kDropGame, game);
    });
}

}  // namespace qzn
