// Shooter matches through the dispatcher, the host and a member on two
// clients of one database: the start and its opening layout, input and
// purchases on both roads, the state polls and the winners' prize.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "tac2d_support.hpp"

namespace qzn::test {
namespace {

// Shared by callers who never joined a room and by those who have left it: both get the same
// answer.
const std::string kNotInRoom = "Tu n'es pas dans ce salon.";

class Tac2dMatchTest : public Tac2dTest {
protected:
    // A 1v1 room of alice (T, host) and bob (CT), started.
    std::int64_t duel(std::int32_t target_rounds) {
        const auto id = room(alice, {{alice, "T"}, {bob, "CT"}}, 1, target_rounds);
        // The match is kept by the client that starts it, so the start goes through the host's
        // client. Bob's calls go through the other client and reach the match by way of the
        // database.
        host_ok("tac2d_start", alice, {{"roomId", id}});
        return id;
    }
    // The result refers into `state`, so the state has to outlive it. The fallback is static for
    // the same reason: a reference to an ordinary local would dangle after the return.
    static const json& player(const json& state, std::int32_t id) {
        for (const auto& p : state["players"])
            if (p["user_id"] == id) return p;
        static const json none;
        return none;
    }
    // The round is needed too, because the buy phase comes back each round: waiting for "buy"
    // alone would already be satisfied in round 1.
    static bool phase_is(const json& state, const char* phase, int round) {
        return state["phase"] == phase && state["round"] == round;
    }
    // Counts the room's prize rows over all users, so with a single winner anything above 1 is a
    // double payment. The reference ties each prize to its room.
    std::int64_t ledger_rows(std::int64_t room_id) {
        return count("SELECT COUNT(*) FROM gems_ledger WHERE reason = 'tac2d_win' AND ref_id = ?",
                     "tac2d:" + std::to_string(room_id));
    }
    std::int64_t gems_of(std::int32_t id) { return count("SELECT gems FROM users WHERE id = ?", id); }
};

TEST_F(Tac2dMatchTest, StartSeatsCtFirstAtTheirSpawnsAndStoresTheOpeningSnapshot) {
    // CT: alice (joined first), bob; T: carol (host), dave.
    const auto id = room(carol, {{alice, "CT"}, {bob, "CT"}, {carol, "T"}, {dave, "T"}}, 2, 8);
    // A leftover input with a direction and a pending purchase. The start has to delete it, or the
    // opening ticks would act on something sent before the match existed.
    conn->exec("INSERT INTO tac2d_inputs (room_id, user_id, dx, buy_weapon, seq) VALUES (?, ?, 1, 2, 4)", id, alice);
    // The request comes from the host's client but names alice, so it is the user and not the
    // client that must be the host.
    EXPECT_EQ(on_host("tac2d_start", alice, {{"roomId", id}}).error(), "Seul l'hôte peut démarrer la partie.");
    auto started = host_ok("tac2d_start", carol, {{"roomId", id}});
    EXPECT_EQ(started["status"], "playing");
    EXPECT_EQ(started["is_host"], true);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tac2d_inputs WHERE room_id = ?", id), 0);
    EXPECT_EQ(on_host("tac2d_start", carol, {{"roomId", id}}).error(), "La partie a déjà démarré ou est terminée.");
    // Dave gets the host's text although the room is already playing: the check for the host comes
    // before the check of the room's status.
    EXPECT_EQ(on_host("tac2d_start", dave, {{"roomId", id}}).error(), "Seul l'hôte peut démarrer la partie.");

    auto state = member_ok("tac2d_state", alice, {{"roomId", id}});
    struct Spot {
        std::int32_t id;
        double x, y, angle;
    };
    // CT players take the first seats, on the right at x 440 and facing left; T players start at x
    // 40 and face right. Within a side, y goes from 80 to 140 in joining order.
    const Spot spots[] = {{alice, 440, 80, M_PI}, {bob, 440, 140, M_PI}, {carol, 40, 80, 0}, {dave, 40, 140, 0}};
    ASSERT_EQ(state["players"].size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& p = state["players"][i];
        EXPECT_EQ(p["user_id"], spots[i].id) << i;
        EXPECT_EQ(p["x"].get<double>(), spots[i].x) << i;
        EXPECT_EQ(p["y"].get<double>(), spots[i].y) << i;
        // π is rounded when stored, so the angle gets a tolerance while the whole-number
        // coordinates compare exactly.
        EXPECT_NEAR(p["angle"].get<double>(), spots[i].angle, 1e-6) << i;
        EXPECT_EQ(p["hp"], 100) << i;
        EXPECT_EQ(p["money"], 800) << i;
        EXPECT_EQ(p["weapon"], 0) << i;
        EXPECT_EQ(p["is_me"], spots[i].id == alice) << i;
    }
    EXPECT_EQ(state["phase"], "buy");
    // The clock is pinned and has not been advanced, so the full five seconds of the buy phase are
    // left.
    EXPECT_EQ(state["seconds_left"].get<double>(), 5.0);
    EXPECT_EQ(state["round"], 1);
    EXPECT_EQ(state["started"], true);
    EXPECT_EQ(state["room"]["is_host"], false);
    EXPECT_EQ(state["bomb"]["state"], "carried");
    // The bomb starts on carol's cell, the first T player's.
    EXPECT_EQ(state["bomb"]["x"].get<double>(), 40.0);
    EXPECT_EQ(state["bomb"]["y"].get<double>(), 80.0);
    EXPECT_EQ(state["bomb"]["fuse"].get<double>(), 40.0);
    // The host's own poll answers what it stores.
    advance(10);
    auto host_view = host_ok("tac2d_state", carol, {{"roomId", id}});
    // Comparing the text shows that the host's answer and the stored snapshot are one and the
    // same, is_me for carol included. A member's answer must therefore set that mark afresh for
    // its own viewer, as alice's did above.
    EXPECT_EQ(host_view.dump(), text("SELECT snapshot FROM tac2d_gamestate WHERE room_id = ?", id));
    EXPECT_EQ(player(host_view, carol)["is_me"], true);
}

TEST_F(Tac2dMatchTest, StartRefusesARoomWithAnEmptySide) {
    const auto id = room(alice, {{alice, "T"}, {bob, "T"}});
    EXPECT_EQ(on_host("tac2d_start", alice, {{"roomId", id}}).error(),
              "Il faut au moins un joueur dans chaque équipe (T et CT).");
    // A refused start leaves the room open, so players can still join the empty side.
    EXPECT_EQ(text("SELECT status FROM tac2d_rooms WHERE id = ?", id), "open");
    EXPECT_EQ(on_host("tac2d_start", alice, {{"roomId", id + 100}}).error(), "Salon introuvable");
}

// A member's input is written to his row in tac2d_inputs for the host to read at the next poll,
// while the host's own goes straight into the match. Movement and purchases share that one row, so
// neither may wipe out the other's columns.
TEST_F(Tac2dMatchTest, InputOnBothRoads) {
    const auto id = duel(2);
    member_ok("tac2d_input", bob, {{"roomId", id}, {"dx", 3}, {"dy", 4}, {"angle", 1.5}});
    EXPECT_EQ(count("SELECT seq FROM tac2d_inputs WHERE room_id = ? AND user_id = ?", id, bob), 1);
    // -1 means no purchase pending. It can't be 0, since 0 is a weapon that can be bought.
    EXPECT_EQ(count("SELECT buy_weapon FROM tac2d_inputs WHERE room_id = ? AND user_id = ?", id, bob), -1);
    EXPECT_EQ(text("SELECT CONCAT(dx, ',', dy) FROM tac2d_inputs WHERE room_id = ? AND user_id = ?", id, bob), "3,4");
    // An explicit null for an optional field is accepted, as if it had been left out.
    member_ok("tac2d_input", bob, {{"roomId", id}, {"dx", 3}, {"dy", 4}, {"angle", 1.5}, {"shoot", nullptr}});
    member_ok("tac2d_buy", bob, {{"roomId", id}, {"weapon", 0}});
    // Each write raises the sequence by one, purchases included: two inputs and one purchase make
    // 3. The purchase keeps the direction 3,4 that was sent before it.
    EXPECT_EQ(count("SELECT seq FROM tac2d_inputs WHERE room_id = ? AND user_id = ?", id, bob), 3);
    EXPECT_EQ(text("SELECT CONCAT(dx, ',', dy, ',', buy_weapon) FROM tac2d_inputs WHERE room_id = ? AND user_id = ?",
                   id, bob),
              "3,4,0");
    // The host's own input moves his player at once; beyond the float
    // range it moves nobody.
    host_ok("tac2d_input", alice, {{"roomId", id}, {"dx", 1e39}, {"dy", 0}, {"angle", 0}});
    // 1e39 is above the largest float, about 3.4e38. An unusable direction falls back to 0, which
    // stops the player, while an unusable angle keeps the last good one, 1.5.
    member_ok("tac2d_input", bob, {{"roomId", id}, {"dx", 1e39}, {"dy", -1e39}, {"angle", 1e39}});
    EXPECT_EQ(
        text("SELECT CONCAT(dx, ',', dy, ',', angle) FROM tac2d_inputs WHERE room_id = ? AND user_id = ?", id, bob),
        "0,0,1.5");
    advance(500);
    // The host polls first: his poll advances the match and stores the snapshot that bob's poll
    // then reads.
    auto host_view = host_ok("tac2d_state", alice, {{"roomId", id}});
    auto member_view = member_ok("tac2d_state", bob, {{"roomId", id}});
    EXPECT_EQ(player(member_view, alice)["x"].get<double>(), 40.0);
    EXPECT_EQ(player(member_view, bob)["x"].get<double>(), 440.0);
    EXPECT_EQ(player(member_view, bob)["is_me"], true);
    EXPECT_EQ(member_view["my_money"], 800);
    // Inside this loop `id` is a user and hides the room's id.
    for (const auto id : {alice, bob}) {
        EXPECT_EQ(player(host_view, id)["x"], player(member_view, id)["x"]);
        EXPECT_EQ(player(host_view, id)["is_me"], id == alice);
    }
    EXPECT_EQ(player(member_view, bob)["pseudo"], "bob");
    EXPECT_EQ(player(member_view, bob)["angle"].get<double>(), 1.5);
}

// Each row calls one command and expects its exact text, and the last check counts the whole input
// table, so a refused call that still wrote a row would be noticed.
TEST_F(Tac2dMatchTest, BadInputAnswersTheTextsAndWritesNothing) {
    const auto id = duel(2);
    // This second room is never started, and carol has left it. It serves the rows about a former
    // member and about a host without a running match.
    const auto left = room(alice, {{alice, "T"}, {carol, "CT"}});
    member_ok("tac2d_leave", carol, {{"roomId", left}});
    struct Case {
        const char* name;
        std::function<CallResult()> call;
        std::string error;
    };
    // Two rows depend on which client is asked. Alice is the host, but on the other client no
    // match is running, so she gets the same text as for an unstarted room. Weapon 1 costs 1200
    // and an opening purse holds 800, hence the budget row.
    const Case cases[] = {
        {"weapon 4",
         [&] {
             return on_member("tac2d_buy", bob, {{"roomId", id}, {"weapon", 4}});
         },
         "Arme inconnue."},
        {"host weapon 4",
         [&] {
             return on_host("tac2d_buy", alice, {{"roomId", id}, {"weapon", 4}});
         },
         "Arme inconnue."},
        {"stranger input",
         [&] {
             return on_member("tac2d_input", carol, {{"roomId", id}, {"dx", 0}, {"dy", 0}, {"angle", 0}});
         },
         kNotInRoom},
        {"stranger buy",
         [&] {
             return on_member("tac2d_buy", dave, {{"roomId", id}, {"weapon", 1}});
         },
         kNotInRoom},
        {"state after leaving",
         [&] {
             return on_member("tac2d_state", carol, {{"roomId", left}});
         },
         kNotInRoom},
        {"input after leaving",
         [&] {
             return on_member("tac2d_input", carol, {{"roomId", left}, {"dx", 1}, {"dy", 0}, {"angle", 0}});
         },
         kNotInRoom},
        {"unknown room",
         [&] {
             return on_member("tac2d_state", bob, {{"roomId", id + 100}});
         },
         "Salon introuvable"},
        {"host of an unstarted room",
         [&] {
             return on_host("tac2d_buy", alice, {{"roomId", left}, {"weapon", 1}});
         },
         "Partie introuvable ou terminée."},
        {"host on another client",
         [&] {
             return on_member("tac2d_input", alice, {{"roomId", id}, {"dx", 1}, {"dy", 0}, {"angle", 0}});
         },
         "Partie introuvable ou terminée."},
        {"host too poor",
         [&] {
             return on_host("tac2d_buy", alice, {{"roomId", id}, {"weapon", 1}});
         },
         "Budget insuffisant."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.call().error(), c.error) << c.name;
    // -1 is the mark for no purchase in the input row, so it has to be refused here instead of
    // being stored as if it were a weapon.
    auto r = on_member("tac2d_buy", bob, {{"roomId", id}, {"weapon", -1}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tac2d_inputs"), 0);
}

TEST_F(Tac2dMatchTest, AHostWithoutTheMatchShowsThePlaceholderAndStoresNothing) {
    const auto id = duel(2);
    // Kept for comparison: the snapshot must survive the poll of a host whose client has no match.
    // Storing the placeholder would replace the picture the members are still being shown.
    const auto stored = text("SELECT snapshot FROM tac2d_gamestate WHERE room_id = ?", id);
    // The host's client restarted: a fresh runtime holds no match.
    auto restarted = on_member("tac2d_state", alice, {{"roomId", id}});
    ASSERT_TRUE(restarted.ok) << restarted.error();
    EXPECT_EQ(restarted.value["phase"], "lobby");
    EXPECT_EQ(restarted.value["started"], false);
    EXPECT_EQ(restarted.value["players"].size(), 0u);
    // The placeholder has no match to draw on, so the target comes from the room itself.
    EXPECT_EQ(restarted.value["target_rounds"], 2);
    EXPECT_EQ(text("SELECT snapshot FROM tac2d_gamestate WHERE room_id = ?", id), stored);
    // A member of a room without a snapshot sees the lobby placeholder.
    const auto lobby = room(alice, {{alice, "T"}, {bob, "CT"}}, 2, -3);
    auto placeholder = member_ok("tac2d_state", bob, {{"roomId", lobby}});
    EXPECT_EQ(placeholder["phase"], "lobby");
    EXPECT_EQ(placeholder["round"], 0);
    // A target of -3 is raised to 1, the lowest that makes a match.
    EXPECT_EQ(placeholder["target_rounds"], 1);
}

// Purchases and streamed inputs write to the same row while the host reads and clears it. An input
// must not erase a waiting purchase or bring back one already handled. Otherwise the purchase
// would be lost or charged again.
TEST_F(Tac2dMatchTest, APurchaseWhileInputsStreamIsChargedOnce) {
    const auto id = duel(2);
    // 800 does not buy the SMG: refused, and the row cleared all the same.
    member_ok("tac2d_buy", bob, {{"roomId", id}, {"weapon", 1}});
    advance(50);
    auto poor = host_ok("tac2d_state", alice, {{"roomId", id}});
    EXPECT_EQ(player(poor, bob)["money"], 800);
    EXPECT_EQ(player(poor, bob)["weapon"], 0);
    EXPECT_EQ(count("SELECT buy_weapon FROM tac2d_inputs WHERE room_id = ? AND user_id = ?", id, bob), -1);
    // The clock ends round 1; round 2 opens with a buy phase.
    auto state = poll_until(alice, id, [](const json& s) { return phase_is(s, "buy", 2); });
    const auto money = player(state, bob)["money"].get<int>();
    // The purchase below needs 1200. Stopping here separates a round that paid too little from a
    // fault in the purchase itself.
    ASSERT_GE(money, 1200);
    std::atomic<bool> streaming{true};
    std::thread inputs([&] {
        float angle = 0;
        while (streaming) {
            // The angle changes every time, so each call really updates the row. Outcomes aren't
            // checked in this thread; the purchase is judged from the host's state afterwards.
            on_member("tac2d_input", bob, {{"roomId", id}, {"dx", 0}, {"dy", 0}, {"angle", angle += 0.01f}});
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    member_ok("tac2d_buy", bob, {{"roomId", id}, {"weapon", 1}});
    // Thirty polls of 20 ms use 600 ms of match time, well within the five seconds of the buy
    // phase. The short real pauses give the input thread the chance to write between polls.
    for (int i = 0; i < 30; ++i) {
        advance(20);
        state = host_ok("tac2d_state", alice, {{"roomId", id}});
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    streaming = false;
    inputs.join();
    // With the thread joined, a few more polls take in its last input, so the checks below see a
    // row that no longer changes.
    for (int i = 0; i < 3; ++i) {
        advance(20);
        state = host_ok("tac2d_state", alice, {{"roomId", id}});
    }
    EXPECT_EQ(state["phase"], "buy");
    // The money shows a double charge where the weapon would not: buying the same gun twice leaves
    // weapon 1 either way.
    EXPECT_EQ(player(state, bob)["money"], money - 1200);
    EXPECT_EQ(player(state, bob)["weapon"], 1);
    EXPECT_EQ(count("SELECT buy_weapon FROM tac2d_inputs WHERE room_id = ? AND user_id = ?", id, bob), -1);
    // A purchase out of the buy phase is dropped and its row cleared.
    state = poll_until(alice, id, [](const json& s) { return s["phase"] == "live"; });
    member_ok("tac2d_buy", bob, {{"roomId", id}, {"weapon", 2}});
    advance(50);
    state = host_ok("tac2d_state", alice, {{"roomId", id}});
    EXPECT_EQ(player(state, bob)["weapon"], 1);
    EXPECT_EQ(count("SELECT buy_weapon FROM tac2d_inputs WHERE room_id = ? AND user_id = ?", id, bob), -1);
    // The host's purchase is judged at once and refused with a text. A member's can only be
    // queued, so his is accepted and then dropped in silence by the host's poll.
    EXPECT_EQ(on_host("tac2d_buy", alice, {{"roomId", id}, {"weapon", 0}}).error(),
              "Achat possible uniquement en phase d'achat.");
}

TEST_F(Tac2dMatchTest, ASnapshotNeverReplacesALaterOne) {
    const auto id = duel(2);
    advance(100);
    host_ok("tac2d_state", alice, {{"roomId", id}});
    // The start stored number 1 and this poll number 2.
    EXPECT_EQ(count("SELECT seq FROM tac2d_gamestate WHERE room_id = ?", id), 2);
    // A later snapshot already stored (by an overlapping poll that built it
    // after this one) stays.
    conn->exec("UPDATE tac2d_gamestate SET seq = 100, snapshot = 'later' WHERE room_id = ?", id);
    advance(100);
    // This poll's number is far below 100, so its write is skipped. The answer still comes from
    // the running match, which is why the phase can be read although the stored text isn't a state
    // at all.
    auto older = host_ok("tac2d_state", alice, {{"roomId", id}});
    EXPECT_EQ(older["phase"], "buy");
    EXPECT_EQ(text("SELECT snapshot FROM tac2d_gamestate WHERE room_id = ?", id), "later");
    EXPECT_EQ(count("SELECT seq FROM tac2d_gamestate WHERE room_id = ?", id), 100);
}

// Two polls of the host meet at the end of a one-round match. Both may find it over, but the prize
// has to be paid by just one of them.
TEST_F(Tac2dMatchTest, OverlappingPollsAtTheEndPayTheWinnersOnce) {
    const auto id = duel(1);
    gems(alice, 10);
    gems(bob, 10);
    // The returned function outlives this call, so it holds its own copy of `left`.
    const auto near_end = [](double left) {
        return [left](const json& s) { return s["phase"] == "live" && s["seconds_left"].get<double>() <= left; };
    };
    poll_until(alice, id, near_end(2.0));
    poll_until(alice, id, near_end(0.1), 100, 50);
    // Carries the clock past the end of the round without polling, so that the two racing polls
    // are the first to meet the end.
    advance(1000);
    auto polls = race(*backend_, {{"tac2d_state", host_args(alice, {{"roomId", id}})},
                                  {"tac2d_state", host_args(alice, {{"roomId", id}})}});
    for (const auto& p : polls) ASSERT_TRUE(p.ok) << p.error();
    advance(50);
    auto state = host_ok("tac2d_state", alice, {{"roomId", id}});
    ASSERT_EQ(state["phase"], "match_over");
    // Whoever the clock favours, the test goes by the winner the match reports. Alice plays T and
    // bob CT.
    const auto winner_team = state["match_winner"].get<std::string>();
    const auto winner = winner_team == "T" ? alice : bob;
    const auto loser = winner == alice ? bob : alice;
    EXPECT_EQ(ledger_rows(id), 1);
    // The prize is 5 gems: 10 + 5 = 15, the same figure the ledger keeps as the balance
    // afterwards. The loser stays at 10.
    EXPECT_EQ(gems_of(winner), 15);
    EXPECT_EQ(gems_of(loser), 10);
    EXPECT_EQ(count("SELECT balance_after FROM gems_ledger WHERE user_id = ? AND reason = 'tac2d_win'", winner), 15);
    EXPECT_EQ(text("SELECT status FROM tac2d_rooms WHERE id = ?", id), "done");
    host_ok("tac2d_state", alice, {{"roomId", id}});
    EXPECT_EQ(ledger_rows(id), 1);
    EXPECT_EQ(member_ok("tac2d_state", bob, {{"roomId", id}})["phase"], "match_over");
}

TEST_F(Tac2dMatchTest, AFailedPaymentIsPaidByTheNextPoll) {
    const auto id = duel(1);
    // With the ledger out of reach the prize can't be written, so the poll that ends the match has
    // to fail.
    conn->exec_text("RENAME TABLE gems_ledger TO gems_ledger_away");
    json state;
    bool failed = false;
    for (int i = 0; i < 400 && !failed; ++i) {
        advance(400);
        auto r = on_host("tac2d_state", alice, {{"roomId", id}});
        failed = !r.ok;
        if (failed) {
            // The error must name the table; a poll failing for some other reason would prove
            // nothing about the payment.
            EXPECT_NE(r.error().find("gems_ledger"), std::string::npos) << r.error();
        }
    }
    ASSERT_TRUE(failed);
    conn->exec_text("RENAME TABLE gems_ledger_away TO gems_ledger");
    // The room isn't marked as done while its prize is unpaid. That leaves the next poll free to
    // try the payment again.
    EXPECT_EQ(text("SELECT status FROM tac2d_rooms WHERE id = ?", id), "playing");
    advance(50);
    state = host_ok("tac2d_state", alice, {{"roomId", id}});
    EXPECT_EQ(ledger_rows(id), 1);
    EXPECT_EQ(text("SELECT status FROM tac2d_rooms WHERE id = ?", id), "done");
    // Once paid and done, a further poll adds nothing.
    advance(50);
    host_ok("tac2d_state", alice, {{"roomId", id}});
    EXPECT_EQ(ledger_rows(id), 1);
}

TEST_F(Tac2dMatchTest, ALeaveThatEmptiesASideInTheHostsClientEndsTheMatch) {
    const auto id = room(alice, {{alice, "T"}, {bob, "T"}, {carol, "CT"}}, 2, 8);
    host_ok("tac2d_start", alice, {{"roomId", id}});
    host_ok("tac2d_leave", bob, {{"roomId", id}});
    advance(10);
    auto state = host_ok("tac2d_state", alice, {{"roomId", id}});
    // Bob's leave went through the client that runs the match, so he is taken out of it at once.
    // Alice and carol still fill both sides, and play goes on in the buy phase.
    EXPECT_EQ(state["players"].size(), 2u);
    EXPECT_EQ(state["phase"], "buy");
    // From his own client a member's leave changes nothing.
    member_ok("tac2d_leave", carol, {{"roomId", id}});
    advance(10);
    EXPECT_EQ(host_ok("tac2d_state", alice, {{"roomId", id}})["players"].size(), 2u);
    // Carol has already left the room through her own client, and leaving again is still accepted.
    // This time the running match hears of it, CT is empty and T wins without the round being
    // played out.
    host_ok("tac2d_leave", carol, {{"roomId", id}});
    advance(10);
    state = host_ok("tac2d_state", alice, {{"roomId", id}});
    EXPECT_EQ(state["phase"], "match_over");
    EXPECT_EQ(state["match_winner"], "T");
    EXPECT_EQ(ledger_rows(id), 1);  // alice: bob left the match before it ended
}

}  // namespace
}  // namespace qzn::test
