/*
 * Follows a score from the submit command to what it stores: the checks it passes, the standing it
 * answers and the gems paid for first place. The refusal tests fix which message wins when several
 * would apply, and count rows to see that nothing was written. Balances and rewards are read from
 * the database, so they can be held against the answer. The reward is limited to one per player,
 * game and database day, which is why tests that depend on the day pin the clock first.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "games/minigame_store.hpp"
#include "minigame_support.hpp"

namespace qzn::test {
namespace {

class MinigameScoresTest : public MinigameTest {
protected:
    std::int64_t balance(std::int32_t id) { return count("SELECT gems FROM users WHERE id = ?", id); }
    // Counts payments, not gems: a paid first place writes one ledger row of 5.
    std::int64_t rewards(std::int32_t id) {
        return count("SELECT COUNT(*) FROM gems_ledger WHERE user_id = ? AND reason = 'minigame_top1'", id);
    }
};

TEST_F(MinigameScoresTest, SlugsAreTrimmedLowerCasedAndChecked) {
    struct Case {
        std::string game;
        std::string answer;  // the slug, or the refusal
        bool ok;
    };
    // Trimming also takes the tab and the ideographic space U+3000. Only ASCII letters are
    // lowered, so ÉCHECS becomes Échecs. The length is judged before the catalogue: 33 letters are
    // an invalid slug, while 32 pass that check and fail as an unknown game.
    const std::vector<Case> cases = {
        {" Tetris ", "tetris", true},
        {"RUSH", "rush", true},
        {" RUSH ", "rush", true},
        {"\t2048\u3000", "2048", true},
        {"Rush2", "Jeu 'rush2' non supporté.", false},
        {"air hockey", "Jeu 'air hockey' non supporté.", false},
        {"", "Slug de jeu invalide (1..32 caractères).", false},
        {"   ", "Slug de jeu invalide (1..32 caractères).", false},
        {std::string(33, 'a'), "Slug de jeu invalide (1..32 caractères).", false},
        {std::string(32, 'a'), "Jeu '" + std::string(32, 'a') + "' non supporté.", false},
        {"ABCDEFGHIJKL", "Jeu 'abcdefghijkl' non supporté.", false},
        {"ÉCHECS", "Jeu 'Échecs' non supporté.", false},
    };
    for (const auto& c : cases) {
        // The rank command serves here because its answer repeats the normalized slug.
        const auto r = call("minigame_my_rank", args(alice, {{"game", c.game}}));
        ASSERT_EQ(r.ok, c.ok) << c.game << ": " << r.error();
        if (c.ok) {
            EXPECT_EQ(r.value["game"], c.answer);
        } else {
            EXPECT_EQ(r.error(), c.answer);
        }
    }
}

TEST_F(MinigameScoresTest, GuardsFindPlayersAsSentAndAnyStaffTrimmed) {
    // A player's token is looked up as sent; the slug is checked first.
    EXPECT_EQ(err("minigame_my_rank", {{"token", token(alice) + " "}, {"game", "snake"}}), "Session invalide.");
    EXPECT_EQ(err("minigame_my_rank", {{"token", "nope"}, {"game", "chess"}}), "Jeu 'chess' non supporté.");
    EXPECT_EQ(err("minigame_score_submit", {{"token", token(alice) + " "}, {"game", "snake"}, {"score", 1}}),
              "Session invalide.");
    // Staff: trimmed, any role.
    exec("UPDATE users SET staff_role = 'owner' WHERE id = ?", bob);
    exec("UPDATE users SET staff_role = 'super_admin' WHERE id = ?", carol);
    for (auto staff : {moderator, bob, carol}) {
        // The blank and the newline around the token are trimmed for staff, while one added space
        // costs a player the session above.
        const auto r = call("admin_minigame_overview", {{"token", " " + token(staff) + "\n"}});
        EXPECT_TRUE(r.ok) << r.error();
    }
    // A known player lacks the role and an unknown token lacks the session: two different
    // refusals.
    EXPECT_EQ(err("admin_minigame_overview", args(alice)), "Accès refusé : staff Qu3nzo requis.");
    EXPECT_EQ(err("admin_minigame_overview", {{"token", "nope"}}), "Session invalide.");
    // The slug comes before the session in the staff commands too.
    EXPECT_EQ(err("admin_minigame_clear_scores", {{"token", "nope"}, {"game", "air hockey"}}),
              "Jeu 'air hockey' non supporté.");
    EXPECT_EQ(err("admin_minigame_set_enabled", {{"token", "nope"}, {"game", ""}, {"enabled", false}}),
              "Slug de jeu invalide (1..32 caractères).");
}

TEST_F(MinigameScoresTest, SubmissionsAnswerTheStanding) {
    // The whole sequence must fall on one database day, or alice's repeated first place would be
    // paid again.
    pin_clock(kNoon);
    struct Case {
        std::int32_t who;
        std::string game;
        std::int64_t score;
        json reply;  // every field, in order
    };
    // top1 speaks of the player's best and not of the score just sent: alice's 50 keeps it true,
    // because her 100 still leads.
    const auto reply = [](bool new_best, std::int64_t best, std::int64_t plays, std::int64_t rank, std::int64_t players,
                          bool top1, int awarded, int balance) {
        return json{
            {"is_new_best", new_best},  {"best_score", best}, {"plays", plays},          {"rank", rank},
            {"total_players", players}, {"is_top1", top1},    {"gems_awarded", awarded}, {"gems_balance", balance}};
    };
    // The cases share one database, so their order matters. Carol's 90 is third because two
    // players hold 100. Alice's balance reads 5 through her snake plays and 10 from tetris on. Her
    // -5 there is a new best but only second, since dave has passed her, so it earns nothing.
    const std::vector<Case> cases = {
        // A first score in an empty game: first place, paid.
        {alice, "snake", 100, reply(true, 100, 1, 1, 1, true, 5, 5)},
        // Equal, then lower: no new best, plays grow, paid once today.
        {alice, "Snake ", 100, reply(false, 100, 2, 1, 1, true, 0, 5)},
        {alice, "snake", 50, reply(false, 100, 3, 1, 1, true, 0, 5)},
        // A tie at the top: both first, both paid.
        {bob, "snake", 100, reply(true, 100, 1, 1, 2, true, 5, 5)},
        {carol, "snake", 90, reply(true, 90, 1, 3, 3, false, 0, 0)},
        {carol, "snake", 95, reply(true, 95, 2, 3, 3, false, 0, 0)},
        // First place in a second game pays again.
        {alice, "tetris", -1000000000, reply(true, -1000000000, 1, 1, 1, true, 5, 10)},
        {dave, "tetris", 1000000000, reply(true, 1000000000, 1, 1, 2, true, 5, 5)},
        {alice, "tetris", -5, reply(true, -5, 2, 2, 2, false, 0, 10)},
    };
    for (const auto& c : cases) {
        const auto r = submit(c.who, c.game, c.score);
        EXPECT_EQ(r, c.reply) << c.game << " " << c.score;
    }
    // Each of the nine submissions keeps its own score row, also those that beat nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM minigame_scores"), static_cast<std::int64_t>(cases.size()));
    // These are the first places of alice and bob in snake, each paid into an empty balance.
    EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger WHERE reason = 'minigame_top1' AND ref_id = 'snake' AND "
                    "delta = 5 AND balance_after = 5"),
              2);
}

TEST_F(MinigameScoresTest, TheBoundsComeFirstAndNothingIsWrittenOnARefusal) {
    const std::string bounds = "Score hors borne (-1000000000..1000000000).";
    // One past each end. The ends themselves are accepted, as the tetris scores of the standing
    // test show.
    for (std::int64_t score : {1000000001LL, -1000000001LL}) {
        EXPECT_EQ(err("minigame_score_submit", args(alice, {{"game", "snake"}, {"score", score}})), bounds);
        // The token and the game are wrong as well, yet the bounds message wins, so the range is
        // checked before both.
        EXPECT_EQ(err("minigame_score_submit", {{"token", "nope"}, {"game", "ÉCHECS"}, {"score", score}}), bounds);
    }
    // 1.5 lies inside the range, so it must be refused for another reason.
    EXPECT_NE(err("minigame_score_submit", args(alice, {{"game", "snake"}, {"score", 1.5}})), bounds);
    EXPECT_EQ(err("minigame_score_submit", args(alice, {{"game", "air hockey"}, {"score", 1}})),
              "Jeu 'air hockey' non supporté.");
    ok("admin_minigame_set_enabled", args(moderator, {{"game", "snake"}, {"enabled", false}}));
    EXPECT_EQ(err("minigame_score_submit", args(alice, {{"game", " SNAKE"}, {"score", 1}})),
              "Le jeu 'snake' est désactivé.");
    // A stored first place would write to all three tables, so all three are counted.
    EXPECT_EQ(count("SELECT COUNT(*) FROM minigame_scores"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM minigame_bests"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger"), 0);
}

TEST_F(MinigameScoresTest, TheAntiBotDefenceWithholdsTheReward) {
    // Signals are stored relative to this instant, so their ages are exact when the score comes
    // in.
    pin_clock(kNoon);
    struct Case {
        const char* name;
        std::optional<int> bot_score;
        std::optional<std::string> signal;
        // Has no effect in the cases without a signal.
        int signal_age_hours = 0;
        int awarded;
    };
    // A bot score of 24 is still paid and 25 is not. A webdriver signal withholds the gems at 23
    // hours and no longer at 25. The kind counts too: mouse_jitter does not matter even after one
    // hour.
    const std::vector<Case> cases = {
        {"bot score 24", 24, std::nullopt, 0, 5},
        {"bot score 25", 25, std::nullopt, 0, 0},
        {"webdriver 23 h ago", std::nullopt, "webdriver", 23, 0},
        {"webdriver 25 h ago", std::nullopt, "webdriver", 25, 5},
        {"headless 1 h ago", std::nullopt, "headless_useragent", 1, 0},
        {"another signal", std::nullopt, "mouse_jitter", 1, 5},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The increment happens before the slug is picked, so players bot0 to bot5 use entries 1
        // to 6 of the list.
        const auto who = user("bot" + std::to_string(n++));
        if (c.bot_score) exec("UPDATE users SET bot_score = ? WHERE id = ?", *c.bot_score, who);
        if (c.signal)
            exec("INSERT INTO bot_signals (user_id, signal_type, recorded_at) VALUES (?, ?, FROM_UNIXTIME(?))", who,
                 *c.signal, kNoon - c.signal_age_hours * 3600);
        // A game of its own, so that each player is first.
        const auto r = submit(who, std::string(MINIGAME_SLUGS[n]), 10);
        // The player is still told of the first place; only the gems and the ledger row are held
        // back.
        EXPECT_TRUE(r["is_top1"].get<bool>()) << c.name;
        EXPECT_EQ(r["gems_awarded"], c.awarded) << c.name;
        EXPECT_EQ(rewards(who), c.awarded ? 1 : 0) << c.name;
    }
    // The withheld cases keep their scores as well.
    EXPECT_EQ(count("SELECT COUNT(*) FROM minigame_scores"), static_cast<std::int64_t>(cases.size()));
}

TEST_F(MinigameScoresTest, TheRewardComesBackOnTheNextDatabaseDay) {
    pin_clock(kNoon);
    EXPECT_EQ(submit(alice, "snake", 10)["gems_awarded"], 5);
    pin_clock(kNoon + 11 * 3600 + 59 * 60);  // 23:59, the same day
    EXPECT_EQ(submit(alice, "snake", 20)["gems_awarded"], 0);
    pin_clock(kNoon + 12 * 3600);  // midnight
    // 5 is below her best of 20, yet it pays: the reward is for holding first place, not for a new
    // best.
    const auto next = submit(alice, "snake", 5);
    EXPECT_EQ(next["gems_awarded"], 5);
    EXPECT_EQ(next["gems_balance"], 10);
    EXPECT_EQ(balance(alice), 10);
    EXPECT_EQ(rewards(alice), 2);
}

TEST_F(MinigameScoresTest, AFailingRewardKeepsTheScore) {
    // One below the largest signed 32-bit number, so a reward of 5 cannot fit.
    exec("UPDATE users SET gems = 2147483646 WHERE id = ?", alice);
    EXPECT_EQ(err("minigame_score_submit", args(alice, {{"game", "snake"}, {"score", 7}})), "Solde de gems trop élevé");
    // An error answer does not mean here that nothing was stored: the score and its play stay,
    // while the balance and the ledger are unchanged.
    EXPECT_EQ(count("SELECT COUNT(*) FROM minigame_scores WHERE user_id = ?", alice), 1);
    EXPECT_EQ(count("SELECT plays FROM minigame_bests WHERE user_id = ? AND game = 'snake'", alice), 1);
    EXPECT_EQ(balance(alice), 2147483646);
    EXPECT_EQ(rewards(alice), 0);
}

// Two first-place submissions of one player at once: one reward.
TEST_F(MinigameScoresTest, TwoRacingFirstPlacesArePaidOnce) {
    // Each round takes a game of its own, because a second round in the same game would find the
    // day's reward already paid.
    for (int round = 0; round < 5; ++round) {
        const auto game = std::string(MINIGAME_SLUGS[round]);
        std::atomic<int> ready{0};
        // Declared after ready and game, so it is destroyed before them. A future from std::async
        // waits for its task when destroyed, which keeps both references valid even if an ASSERT
        // leaves the round early.
        std::vector<std::future<CallResult>> calls;
        for (int i = 0; i < 2; ++i) {
            calls.push_back(std::async(std::launch::async, [&, i] {
                // Each thread reports itself and spins until both are there, so that the two
                // submissions overlap as closely as possible.
                ++ready;
                while (ready < 2) std::this_thread::yield();
                return call("minigame_score_submit", args(alice, {{"game", game}, {"score", 100 + i}}));
            }));
        }
        int awarded = 0;
        for (auto& f : calls) {
            const auto r = f.get();
            ASSERT_TRUE(r.ok) << r.error();
            awarded += r.value["gems_awarded"].get<int>();
        }
        // Either call may be the paid one, so only the sum is fixed.
        EXPECT_EQ(awarded, 5) << game;
        // Both plays must be counted; an update lost between the two would leave 1.
        EXPECT_EQ(count("SELECT plays FROM minigame_bests WHERE user_id = ? AND game = ?", alice, game), 2);
    }
    // One payment of 5 in each of five rounds: five ledger rows and 25 gems.
    EXPECT_EQ(rewards(alice), 5);
    EXPECT_EQ(balance(alice), 25);
    // The line that spans all games adds up the rounds: five times two plays.
    EXPECT_EQ(count("SELECT plays FROM minigame_bests WHERE user_id = ? AND game = ''", alice), 10);
}

}  // namespace
}  // namespace qzn::test
