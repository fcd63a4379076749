// The board game's turns through the dispatch: the state view, the refused
// rolls, a whole game of two players and its prizes, and two final rolls
// racing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kermesse_support.hpp"

namespace {

using qzn::json;
using qzn::test::KermesseTest;

// The three refusals fix the order of the checks: an unknown room first, then membership, then
// whether the game has started. Carol asks about a room that exists and has not started, and she
// hears that she is not in it, not that it has not started.
TEST_F(KermesseTest, StateViewOfARunningGame) {
    const auto id = room_of(alice, {bob});
    EXPECT_EQ(as(alice, "kermesse_state", {{"roomId", id}}).error(), "La partie n'a pas encore démarré.");
    EXPECT_EQ(as(carol, "kermesse_state", {{"roomId", id}}).error(), "Tu n'es pas dans ce salon.");
    EXPECT_EQ(as(carol, "kermesse_state", {{"roomId", id + 1000}}).error(), "Salon introuvable");
    as_ok(alice, "kermesse_start", {{"roomId", id}});
    auto view = as_ok(bob, "kermesse_state", {{"roomId", id}});
    std::vector<std::string> keys;
    // The keys are compared as a list, so their order counts as well as their names, and a key
    // added to the view fails here until it is listed.
    for (const auto& [k, v] : view.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"room", "board", "players", "current_turn_seat", "round", "max_rounds",
                                              "status", "last_roll", "last_event_text", "winner_seat", "my_seat"}));
    ASSERT_EQ(view["board"].size(), 24u);
    EXPECT_EQ(view["board"][4].dump(), R"({"index":4,"kind":"star"})");
    // A view's player differs from the stored one: the name goes under "pseudo", not "username",
    // and a missing avatar is an explicit null where the stored document leaves the key out.
    EXPECT_EQ(view["players"][1].dump(), json({{"seat", 1},
                                               {"user_id", bob},
                                               {"pseudo", "bob"},
                                               {"avatar_url", nullptr},
                                               {"coins", 10},
                                               {"stars", 0},
                                               {"position", 0}})
                                             .dump());
    EXPECT_TRUE(view["last_roll"].is_null());
    EXPECT_TRUE(view["winner_seat"].is_null());
    EXPECT_EQ(view["my_seat"], 1);
    EXPECT_EQ(view["room"]["is_host"], false);
    // Text after the closing brace, and fields that are absent, make the stored document
    // unreadable. The call must then answer with an error; rfind from position 0 returns 0 just
    // when the message starts with that prefix, so the rest of the wording stays free.
    conn->exec("UPDATE kermesse_rooms SET state_json = '{\"players\":[]} x' WHERE id = ?", id);
    EXPECT_EQ(as(bob, "kermesse_state", {{"roomId", id}}).error().rfind("parse state: ", 0), 0u);
}

struct RollCase {
    const char* name;
    const char* who;  // "alice" (seat 0), "bob" (seat 1), "carol" (unseated member), "dave" (stranger)
    const char* error;
};

TEST_F(KermesseTest, RefusedRollsWriteNothing) {
    const auto dave = user("dave");
    const auto id = started(alice, {bob});
    // The row is written directly because kermesse_join refuses a room that has started. Carol
    // thus becomes a member who is not among the game's players, and she must get the same answer
    // as dave, who has no row.
    conn->exec("INSERT INTO kermesse_members (room_id, user_id) VALUES (?, ?)", id, carol);
    const RollCase cases[] = {
        {"out of turn", "bob", "Ce n'est pas ton tour."},
        {"unseated member", "carol", "Tu n'es pas dans cette partie."},
        {"stranger", "dave", "Tu n'es pas dans cette partie."},
    };
    // The raw column is compared as text after each refusal, so even a rewrite that only moved the
    // turn or the last roll would show.
    const auto before = conn->query_one("SELECT state_json FROM kermesse_rooms WHERE id = ?", id)->str(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string who = c.who;
        const auto uid = who == "bob" ? bob : who == "carol" ? carol : dave;
        EXPECT_EQ(as(uid, "kermesse_roll", {{"roomId", id}}).error(), c.error);
        EXPECT_EQ(conn->query_one("SELECT state_json FROM kermesse_rooms WHERE id = ?", id)->str(0), before);
    }
    // The refusals left the turn with alice. Her roll of 1 takes her from cell 0 to cell 1, a
    // bonus cell, and the turn passes to seat 1 while my_seat stays that of the caller.
    auto view = as_ok(alice, "kermesse_roll", {{"roomId", id}});
    EXPECT_EQ(view["last_roll"], 1);
    EXPECT_EQ(view["current_turn_seat"], 1);
    EXPECT_EQ(view["my_seat"], 0);
    EXPECT_EQ(view["last_event_text"], "alice fait 1. alice tombe sur une case bonus : +3 pièces.");
}

TEST_F(KermesseTest, SixteenRollsEndATwoPlayerBoardAndPayOnce) {
    conn->exec("UPDATE users SET gems = 100 WHERE id = ?", bob);
    const auto id = started(alice, {bob});
    // Rolls of 6 for alice and of 1 for bob: alice passes the start and buys
    // more stars.
    json view;
    // Eight rounds of two players make 16 turns, numbered 0 to 15; alice has seat 0 as the host
    // and so plays the even ones.
    for (int turn = 0; turn < 16; ++turn) {
        SCOPED_TRACE(turn);
        const bool alices = turn % 2 == 0;
        // The dice read this shared value at the moment of the draw, so it has to be set before
        // the call.
        roll = alices ? 6 : 1;
        view = as_ok(alices ? alice : bob, "kermesse_roll", {{"roomId", id}});
    }
    EXPECT_EQ(view["status"], "done");
    EXPECT_EQ(view["room"]["status"], "done");
    EXPECT_EQ(view["current_turn_seat"], -1);
    // This stops the test on a null, from which get<int> would throw on the next line.
    ASSERT_FALSE(view["winner_seat"].is_null());
    const auto winner = view["winner_seat"].get<int>();
    const auto first = winner == 0 ? alice : bob;
    const auto second = winner == 0 ? bob : alice;
    EXPECT_EQ(view["last_event_text"].get<std::string>(),
              std::string("Fin de la kermesse ! ") + (winner == 0 ? "alice" : "bob") + " remporte la partie.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger WHERE reason = 'kermesse_win'"), 2);
    // The query selects one delta instead of counting rows. The ref_id joins room and user, so for
    // room 12 and user 3 it is "kermesse:12:3"; the winner gets 5 gems and the second player 2.
    EXPECT_EQ(count("SELECT delta FROM gems_ledger WHERE reason = 'kermesse_win' AND user_id = ? AND ref_id = ?", first,
                    "kermesse:" + std::to_string(id) + ":" + std::to_string(first)),
              5);
    EXPECT_EQ(count("SELECT delta FROM gems_ledger WHERE reason = 'kermesse_win' AND user_id = ?", second), 2);
    // The balance must move along with the ledger: from 100, bob ends at 105 as the winner or at
    // 102 as the second.
    EXPECT_EQ(count("SELECT gems FROM users WHERE id = ?", bob), 100 + (winner == 0 ? 2 : 5));
    // One more roll on the finished game is refused, and the ledger must still hold its two rows.
    EXPECT_EQ(as(alice, "kermesse_roll", {{"roomId", id}}).error(), "La partie n'est pas en cours.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger WHERE reason = 'kermesse_win'"), 2);
}

TEST_F(KermesseTest, TwoRacingFinalRollsEndTheGameOnce) {
    const auto id = started(alice, {bob});
    // Fifteen turns give alice eight rolls and bob seven, so the sixteenth and last one is bob's.
    // Both racing calls are his: either would be valid alone, and only the order in which they
    // take effect decides which one is refused.
    for (int turn = 0; turn < 15; ++turn) as_ok(turn % 2 == 0 ? alice : bob, "kermesse_roll", {{"roomId", id}});
    auto results =
        race({{"kermesse_roll", args(bob, {{"roomId", id}})}, {"kermesse_roll", args(bob, {{"roomId", id}})}});
    int ended = 0;
    for (const auto& r : results) {
        if (r.ok) {
            ++ended;
            EXPECT_EQ(r.value["status"], "done");
        } else {
            // The loser must see the finished game. An error about the turn would mean that it had
            // read a state from before the end.
            EXPECT_EQ(r.error(), "La partie n'est pas en cours.");
        }
    }
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger WHERE reason = 'kermesse_win'"), 2);
    // The sum is 5 + 2 = 7; a second payment of either prize would raise it.
    EXPECT_EQ(count("SELECT SUM(delta) FROM gems_ledger WHERE reason = 'kermesse_win'"), 7);
    EXPECT_EQ(count("SELECT COUNT(*) FROM kermesse_rooms WHERE id = ? AND status = 'done'", id), 1);
}

TEST_F(KermesseTest, FinalRollEndsTheGameWhenAPayeeHasNoAccount) {
    const auto id = started(alice, {bob});
    for (int turn = 0; turn < 15; ++turn) as_ok(turn % 2 == 0 ? alice : bob, "kermesse_roll", {{"roomId", id}});
    // Alice's account goes after her last roll but before the prizes are paid. With two players
    // both places earn a prize, so one payee is missing whoever wins: the game must still end, and
    // bob's prize must still be written.
    conn->exec("DELETE FROM users WHERE id = ?", alice);
    auto view = as_ok(bob, "kermesse_roll", {{"roomId", id}});
    EXPECT_EQ(view["status"], "done");
    EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger WHERE reason = 'kermesse_win'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger WHERE reason = 'kermesse_win' AND user_id = ?", bob), 1);
}

}  // namespace
