/*
 * Checks that the mini-game tables can be set up again without losing rows, that older scores
 * reach the table of bests, and that the slug list agrees with the slug check. The first two tests
 * open a second Backend on the same database, which has to do its own set-up as a new process
 * would. The fixture's own backend and connection prepare the rows and count them.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "games/minigame_store.hpp"
#include "minigame_support.hpp"
#include "schema/bringup.hpp"

namespace qzn::test {
namespace {

class MinigameStoreTest : public MinigameTest {};

TEST_F(MinigameStoreTest, TheBringUpRunsTheTablesStep) {
    const auto missing = missing_schema_steps(backend_->runtime);
    EXPECT_EQ(std::count(missing.begin(), missing.end(), "ensure_minigame_tables"), 0);
    submit(alice, "snake", 5);
    // A second run in a new process leaves tables and rows as they are.
    const std::string url = database().url();
    Backend fresh([url] { return url; }, 2);
    auto ctx = routine_ctx(fresh);
    ensure_minigame_tables(ctx);
    ensure_minigame_tables(ctx);
    EXPECT_EQ(count("SELECT COUNT(*) FROM minigame_scores"), 1);
    // One submission writes one score but two bests, one for the game and one for all games
    // together.
    EXPECT_EQ(count("SELECT COUNT(*) FROM minigame_bests"), 2);
}

// Scores recorded before the table of bests existed are folded in once.
TEST_F(MinigameStoreTest, ScoresWithoutBestsAreFoldedInOnce) {
    // Inserted directly, so no bests are written along with these scores.
    exec(
        "INSERT INTO minigame_scores (user_id, game, score, created_at) VALUES (?, 'snake', 30, '2026-12-15 "
        "10:00:00'), (?, 'snake', 30, '2026-12-15 11:00:00'), (?, 'snake', 5, '2026-12-15 11:30:00'), (?, 'tetris', "
        "30, '2026-12-15 10:30:00'), (?, 'snake', 40, '2026-12-15 09:00:00')",
        alice, alice, alice, alice, bob);
    exec("DROP TABLE minigame_bests");
    const std::string url = database().url();
    Backend fresh([url] { return url; }, 2);
    // This first command on the new backend must find the table gone, create it and fill it from
    // the scores. The qualified name picks the function that takes a backend.
    const auto lines = test::call(fresh, "minigame_leaderboard", json::object());
    ASSERT_TRUE(lines.ok) << lines.error();
    ASSERT_EQ(lines.value.size(), 2u);
    EXPECT_EQ(lines.value[0]["user_id"], bob);
    EXPECT_EQ(lines.value[1]["user_id"], alice);
    // Her best of 30 was last reached in snake at 11:00.
    EXPECT_EQ(lines.value[1]["game"], "snake");
    // Three plays in snake and one in tetris. The last of them is the 5 at 11:30, so last_played
    // is not the time of the best score.
    EXPECT_EQ(lines.value[1]["plays"], 4);
    EXPECT_EQ(lines.value[1]["last_played"], "2026-12-15T11:30:00Z");
    const auto mine =
        test::call(fresh, "minigame_my_rank", {{"token", sign_in(fresh, alice, "alice")}, {"game", "snake"}});
    ASSERT_TRUE(mine.ok) << mine.error();
    // Bob's 40 puts her second, and only her three snake plays count here.
    EXPECT_EQ(mine.value,
              (json{{"game", "snake"}, {"best_score", 30}, {"rank", 2}, {"plays", 3}, {"total_players", 2}}));
}

TEST_F(MinigameStoreTest, TheSlugListIsTheCatalogue) {
    EXPECT_EQ(MINIGAME_SLUGS.size(), 25u);
    for (auto slug : MINIGAME_SLUGS) {
        // A listed slug must pass the check unchanged, or the game could not be reached by its own
        // name.
        EXPECT_EQ(normalize_minigame_slug(slug), slug);
        EXPECT_GE(slug.size(), 4u);
        EXPECT_LE(slug.size(), 11u);
    }
}

}  // namespace
}  // namespace qzn::test
