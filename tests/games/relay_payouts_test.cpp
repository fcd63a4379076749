// The gems of relay sessions: the duel stake settled once with the
// platform's top-up, the quiz-theme author's reward once, and both under two
// racing callers.
#include <gtest/gtest.h>

#include "relay_support.hpp"

namespace qzn::test {
namespace {

const std::string kNotMember = "Tu n'es pas dans cette partie.";
const std::string kMissing = "Session introuvable";

// settle and reward hand back the raw result, so a test can read the value or the error. ledger
// and s bring rows and expected numbers to strings, which lets whole rows be compared at once.
class RelayPayoutsTest : public RelayTest {
protected:
    CallResult settle(std::int32_t who, std::int64_t id) {
        return call("minigame_duel_settle", args(who, {{"sessionId", id}}));
    }
    CallResult reward(std::int32_t who, std::int64_t id, std::int32_t author) {
        return call("quiz_theme_creator_reward", args(who, {{"sessionId", id}, {"authorId", author}}));
    }
    // The ledger rows of a reason: user, delta, reference, balance after.
    std::vector<std::vector<std::string>> ledger(const std::string& reason) {
        // Ordering by id gives the rows a fixed order, so the expected list can be compared as a
        // whole. With no row for the reason the result is empty, which the case of the refused
        // settlement relies on.
        std::vector<std::vector<std::string>> out;
        for (const auto& row : conn->query(
                 "SELECT user_id, delta, ref_id, balance_after FROM gems_ledger WHERE reason = ? ORDER BY id", reason))
            out.push_back({row.str(0), row.str(1), row.str(2), row.str(3)});
        return out;
    }
    static std::string s(std::int64_t v) { return std::to_string(v); }
};

TEST_F(RelayPayoutsTest, SettlementMovesTheStakeWithThePlatformsTopUp) {
    // The stake is 10: paid is what the loser gives, after his balance then, and winner_after the
    // winner's balance with the full 10 added. With 4 gems, paid is 4, the top-up is 10 - 4 = 6,
    // and a winner who had 0 ends at 10.
    struct Case {
        const char* name;
        std::optional<std::int64_t> loser_gems;  // nullopt: no users row
        std::optional<std::int64_t> winner_gems;
        std::int32_t paid, after, winner_after;
    };
    // The loser pays no more than he holds and never a negative amount: 25 pays 10 and leaves 15,
    // 10 leaves 0, and -3 pays 0 and stays at -3.
    const Case cases[] = {
        {"25 gems", 25, 3, 10, 15, 13},
        {"exactly 10", 10, 0, 10, 0, 10},
        {"4 gems", 4, 0, 4, 0, 10},
        {"nothing", 0, 7, 0, 0, 17},
        {"negative", -3, 0, 0, -3, 10},
        // The caller's own account gone: its session is refused, nothing moves.
        {"loser without account", std::nullopt, 0, 0, 0, 10},
        {"winner without account", 25, std::nullopt, 10, 15, 10},
    };
    int n = 0;
    for (const auto& c : cases) {
        exec("DELETE FROM gems_ledger");
        const auto loser = user("loser" + s(n));
        // Both names use the same number, and n grows only here, after the loser's name is built.
        // New accounts for each case keep balances and sessions apart.
        const auto winner = user("winner" + s(n++));
        const auto id = session(winner, loser);  // the loser is the guest here
        if (c.loser_gems) gems(loser, *c.loser_gems);
        if (c.winner_gems) gems(winner, *c.winner_gems);
        // The account is removed after user has signed it in and the session exists, so the token
        // and the player id in the session were real and only the users row is gone.
        if (!c.loser_gems) exec("DELETE FROM users WHERE id = ?", loser);
        if (!c.winner_gems) exec("DELETE FROM users WHERE id = ?", winner);
        auto r = settle(loser, id);
        if (!c.loser_gems) {
            EXPECT_EQ(r.error(), "Session expirée, reconnecte-toi") << c.name;
            EXPECT_TRUE(ledger("duel_loss").empty() && ledger("duel_win").empty()) << c.name;
            continue;
        }
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error();
        // Comparing the dumped text covers the whole answer: an extra field, another field order
        // or a number sent as a string would fail as well.
        EXPECT_EQ(r.value.dump(), json({{"settled", true},
                                        {"stake", 10},
                                        {"loser_paid", c.paid},
                                        {"quenzo_topup", 10 - c.paid},
                                        {"loser_balance", c.after},
                                        {"winner_id", winner}})
                                      .dump())
            << c.name;
        if (c.loser_gems) {
            EXPECT_EQ(gems(loser), c.after) << c.name;
        }
        // A winner without an account has no balance to read. The settlement still succeeds, and
        // the ledger check below expects his row with a delta of 10 and a balance of 10.
        if (c.winner_gems) {
            EXPECT_EQ(gems(winner), c.winner_after) << c.name;
        }
        // A row is expected even when nothing is paid: its delta is then 0 and its balance the
        // unchanged one, such as -3.
        EXPECT_EQ(ledger("duel_loss"),
                  (std::vector<std::vector<std::string>>{{s(loser), s(-c.paid), s(id), s(c.after)}}))
            << c.name;
        EXPECT_EQ(ledger("duel_win"),
                  (std::vector<std::vector<std::string>>{{s(winner), "10", s(id), s(c.winner_after)}}))
            << c.name;
        // The recorded stake stays 10 when the loser paid less, so the case with 4 gems also gives
        // a text ending in :10.
        EXPECT_EQ(text("SELECT CONCAT(loser_user, ':', winner_user, ':', stake) FROM minigame_duel_settlements WHERE "
                       "session_id = ?",
                       id),
                  s(loser) + ":" + s(winner) + ":10")
            << c.name;
    }
}

TEST_F(RelayPayoutsTest, ASettledSessionIsNotPaidAgain) {
    // The session has already ended, and the first settlement must still go through: 30 - 10 = 20
    // for alice and 30 + 10 = 40 for bob.
    const auto id = session(alice, bob, "ended");
    gems(alice, 30);
    gems(bob, 30);
    ASSERT_TRUE(settle(alice, id).ok);
    // Again by the loser, and by the winner: no move, each one's balance.
    EXPECT_EQ(settle(alice, id).value.dump(), json({{"settled", false},
                                                    {"stake", 10},
                                                    {"loser_paid", 0},
                                                    {"quenzo_topup", 0},
                                                    {"loser_balance", 20},
                                                    {"winner_id", bob}})
                                                  .dump());
    // loser_balance is the caller's own balance and winner_id the caller's opponent, whoever
    // really lost: bob won, yet his call answers 40 and names alice.
    EXPECT_EQ(settle(bob, id).value["loser_balance"], 40);
    EXPECT_EQ(settle(bob, id).value["winner_id"], alice);
    EXPECT_EQ(gems(alice), 20);
    EXPECT_EQ(gems(bob), 40);
    EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger"), 2);

    struct Case {
        const char* name;
        std::int32_t who;
        std::int64_t id;
        std::string error;
    };
    const auto alone = session(carol, std::nullopt, "open");
    const Case refusals[] = {
        {"no opponent", carol, alone, "Pas d'adversaire dans cette partie."},
        {"outsider", dave, id, kNotMember},
        {"no session", alice, id + 100, kMissing},
    };
    for (const auto& c : refusals) EXPECT_EQ(settle(c.who, c.id).error(), c.error) << c.name;
    // The padded token is accepted, since the error is about membership and not about an expired
    // session: alice is no player of carol's session.
    EXPECT_EQ(err("minigame_duel_settle", {{"token", " " + token(alice) + " "}, {"sessionId", alone}}), kNotMember);
    EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM minigame_duel_settlements"), 1);
}

TEST_F(RelayPayoutsTest, RacingSettlementsPayOnceWithoutDeadlock) {
    // Each round gets a new session, balances of 50 and an empty ledger, so the checks count the
    // effect of one race only.
    for (int round = 0; round < 6; ++round) {
        exec("DELETE FROM gems_ledger");
        exec("DELETE FROM minigame_duel_settlements");
        gems(alice, 50);
        gems(bob, 50);
        const auto id = session(alice, bob);
        // Even rounds: one player twice; odd rounds: both players, each
        // calling himself the loser.
        const std::int32_t callers[] = {alice, round % 2 == 0 ? alice : bob};
        const auto results = race(2, "minigame_duel_settle", [&](int i) {
            return args(callers[i], {{"sessionId", id}});
        });
        int settled = 0;
        for (const auto& r : results) {
            ASSERT_TRUE(r.ok) << r.error();
            if (r.value["settled"] == true) ++settled;
        }
        // The call that comes second is no failure: it answers settled as false, and only one of
        // the two may answer true.
        EXPECT_EQ(settled, 1);
        // In an odd round the loser is whoever comes first, so only the sum can be checked. A
        // balance of 50 covers the stake without a top-up, and 40 + 60 is still 100.
        EXPECT_EQ(gems(alice) + gems(bob), 100);
        EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger"), 2);
    }
    // Two sessions of the same two players settled at once with swapped
    // roles: both pay, neither waits on the other for ever.
    for (int round = 0; round < 4; ++round) {
        gems(alice, 50);
        gems(bob, 50);
        exec("DELETE FROM gems_ledger");
        // Alice loses the first session to bob and bob loses the second to alice. The two calls
        // change the same two accounts in opposite roles, where locking the loser's row before the
        // winner's could leave each holding what the other needs.
        const std::int64_t ids[] = {session(alice, bob), session(bob, alice)};
        const std::int32_t losers[] = {alice, bob};
        const auto results = race(2, "minigame_duel_settle", [&](int i) {
            return args(losers[i], {{"sessionId", ids[i]}});
        });
        for (const auto& r : results) {
            ASSERT_TRUE(r.ok) << r.error();
            EXPECT_EQ(r.value["settled"], true);
        }
        // Each player gives 10 and receives 10, so 50 - 10 + 10 = 50. Unchanged balances alone
        // would also fit two skipped settlements; the four ledger rows, two for each session, rule
        // that out.
        EXPECT_EQ(gems(alice), 50);
        EXPECT_EQ(gems(bob), 50);
        EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger"), 4);
    }
}

TEST_F(RelayPayoutsTest, ThemeAuthorIsRewardedOnceForAnotherPlayersDuel) {
    const auto quiz = session(alice, bob, "active", "quiztime");
    gems(carol, 7);
    struct Case {
        const char* name;
        std::int32_t who;
        // Called when the case's turn comes, so a row that needs a session of its own creates it
        // only then, while the others return the shared quiz session.
        std::function<std::int64_t()> id;
        std::int32_t author;
        std::string error;
        bool rewarded;
    };
    // The unrewarded calls on quiz stand before the rewarded one: had any of them claimed the
    // session, the rewarded row would fail. The two rows after it show that the claim belongs to
    // the session, so naming another author does not pay again.
    const std::vector<Case> cases = {
        {"outsider", dave, [&] { return quiz; }, carol, kNotMember, false},
        {"no session", alice, [&] { return quiz + 100; }, carol, kMissing, false},
        {"author 0", alice, [&] { return quiz; }, 0, "", false},
        {"author negative", alice, [&] { return quiz; }, -4, "", false},
        {"own theme", alice, [&] { return quiz; }, alice, "", false},
        {"the guest's theme", alice, [&] { return quiz; }, bob, "", false},
        {"called by the guest", bob, [&] { return quiz; }, carol, "", false},
        {"another game", alice, [&] { return session(alice, bob, "active", "pong"); }, carol, "", false},
        {"host alone", alice, [&] { return session(alice, std::nullopt, "open", "quiztime"); }, carol, "", false},
        {"ended", alice, [&] { return session(alice, bob, "ended", "quiztime"); }, carol, "", false},
        {"rewarded", alice, [&] { return quiz; }, carol, "", true},
        {"again", alice, [&] { return quiz; }, carol, "", false},
        {"again, another author", alice, [&] { return quiz; }, dave, "", false},
    };
    for (const auto& c : cases) {
        auto r = reward(c.who, c.id(), c.author);
        if (!c.error.empty()) {
            EXPECT_EQ(r.error(), c.error) << c.name;
            continue;
        }
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error();
        // author_id comes back as it was sent, even 0 or -4, and amount is 1 only with a reward.
        EXPECT_EQ(r.value.dump(),
                  json({{"rewarded", c.rewarded}, {"author_id", c.author}, {"amount", c.rewarded ? 1 : 0}}).dump())
            << c.name;
    }
    // 7 + 1 = 8: a single payment among all the cases that name carol.
    EXPECT_EQ(gems(carol), 8);
    EXPECT_EQ(gems(dave), 0);
    EXPECT_EQ(ledger("theme_used"), (std::vector<std::vector<std::string>>{{s(carol), "1", s(quiz), "8"}}));
    // The cases with a session of their own must leave no claim behind, so the one row is that of
    // quiz.
    EXPECT_EQ(count("SELECT COUNT(*) FROM quiz_theme_session_rewards"), 1);

    // An author without an account: nothing paid, but the session's claim
    // stays.
    const auto other = session(alice, bob, "active", "quiztime");
    EXPECT_EQ(reward(alice, other, 99999999).value["rewarded"], false);
    EXPECT_EQ(count("SELECT COUNT(*) FROM quiz_theme_session_rewards WHERE session_id = ?", other), 1);
    // The claim was used up by the author without an account, so naming carol for the same session
    // pays nothing and her balance stays at 8.
    EXPECT_EQ(reward(alice, other, carol).value["rewarded"], false);
    EXPECT_EQ(gems(carol), 8);
}

TEST_F(RelayPayoutsTest, TwoThemeRewardsForOneSessionPayOnce) {
    for (int round = 0; round < 6; ++round) {
        // Starting from 0 makes carol's balance the number of payments in the round, as one reward
        // is 1 gem.
        gems(carol, 0);
        exec("DELETE FROM gems_ledger");
        const auto id = session(alice, bob, "active", "quiztime");
        const auto results = race(2, "quiz_theme_creator_reward", [&](int) {
            return args(alice, {{"sessionId", id}, {"authorId", carol}});
        });
        int rewarded = 0;
        for (const auto& r : results) {
            ASSERT_TRUE(r.ok) << r.error();
            if (r.value["rewarded"] == true) ++rewarded;
        }
        EXPECT_EQ(rewarded, 1);
        EXPECT_EQ(gems(carol), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger"), 1);
    }
}

}  // namespace
}  // namespace qzn::test
