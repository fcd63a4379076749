// Bomb-maze matches through the dispatch, the host's client and a member's
// as two back ends on one database: the start, inputs stored and claimed,
// the state of both roads, and the winner's prize paid once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "bombix_support.hpp"
#include "support/slow_factor.hpp"

namespace qzn::test {
namespace {

// The running match lives in the memory of the host's back end. A member's back end holds none: it
// writes inputs to a table and reads the picture that the host's calls store, so the client passed
// to a call decides which road is tested.
class BombixMatchTest : public BombixTest {
protected:
    json state_on(Backend& client, std::int32_t who, std::int64_t id) {
        return ok_on(client, "bombix_state", who, {{"roomId", id}});
    }
    // Sent through the member's client and returned unchecked, so that a test can also expect a
    // refusal. The host's own moves go through host() instead.
    CallResult input(std::int32_t who, std::int64_t id, const std::string& dir, bool bomb) {
        return on(member(), "bombix_input", who, {{"roomId", id}, {"dir", dir}, {"dropBomb", bomb}});
    }
    // The ledger reference carries the room, as in bombix:12 for room 12, so prizes of other rooms
    // are not counted.
    std::int64_t ledger_rows(std::int64_t id) {
        return count("SELECT COUNT(*) FROM gems_ledger WHERE reason = 'bombix_win' AND ref_id = ?",
                     "bombix:" + std::to_string(id));
    }
    std::int64_t gems(std::int32_t who) { return count("SELECT gems FROM users WHERE id = ?", who); }
    // Every player but `winner` falls.
    void only_survivor(std::int64_t id, std::int32_t winner) {
        // Changes the match in memory alone. The end is noticed, stored and paid by the host's
        // next poll or input. A winner of 0 matches no player and makes a draw.
        with_match(id, [&](bombix::BombixMatch& m) {
            for (auto& p : m.players) p.alive = p.user_id == winner;
        });
    }
};

TEST_F(BombixMatchTest, StartRefusesInItsOrder) {
    const auto alone = room(alice, {});
    const auto id = room(alice, {bob});
    struct Case {
        const char* name;
        std::int32_t who;
        std::int64_t room_id;
        std::string error;
    };
    const Case cases[] = {
        {"unknown room", alice, id + 1000, "Salon introuvable"},
        {"not the host", bob, id, "Seul l'hôte peut démarrer la partie."},
        {"alone", alice, alone, "Il faut au moins 2 joueurs pour démarrer."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(err_on(host(), "bombix_start", c.who, {{"roomId", c.room_id}}), c.error) << c.name;
        EXPECT_EQ(text("SELECT status FROM bombix_rooms WHERE id = ?", id), "open") << c.name;
    }
    // Ten members written by hand: no spawn for the tenth.
    const auto crowded = room(carol, {});
    // With carol this makes ten members, one above the nine seats.
    for (int i = 0; i < 9; ++i)
        conn->exec("INSERT INTO bombix_members (room_id, user_id) VALUES (?, ?)", crowded, 5000 + i);
    EXPECT_EQ(err_on(host(), "bombix_start", carol, {{"roomId", crowded}}), "Salon complet (9 joueurs max).");
    EXPECT_EQ(text("SELECT status FROM bombix_rooms WHERE id = ?", crowded), "open");
    // The same call by the same host passes once and is then refused, because the room is no
    // longer open.
    ok_on(host(), "bombix_start", alice, {{"roomId", id}});
    EXPECT_EQ(err_on(host(), "bombix_start", alice, {{"roomId", id}}), "La partie a déjà démarré.");
}

TEST_F(BombixMatchTest, StartSeatsInJoinOrderAndStoresTheFirstPicture) {
    const auto id = room(alice, {carol, bob});
    // Joined one second apart: carol before bob, whose id is lower. All three
    // are written, so a second ticking between the inserts and these updates
    // cannot leave carol and bob on the same second.
    conn->exec("UPDATE bombix_members SET joined_at = '2026-01-01 10:00:00' WHERE user_id = ?", alice);
    conn->exec("UPDATE bombix_members SET joined_at = '2026-01-01 10:00:01' WHERE user_id = ?", carol);
    conn->exec("UPDATE bombix_members SET joined_at = '2026-01-01 10:00:02' WHERE user_id = ?", bob);
    ok_on(host(), "bombix_set_map", alice, {{"roomId", id}, {"biome", "foret"}});
    // An input sent before the start is purged by it.
    ASSERT_TRUE(input(bob, id, "left", true).ok);
    const auto r = ok_on(host(), "bombix_start", alice, {{"roomId", id}});
    EXPECT_EQ(r["status"], "playing");
    EXPECT_EQ(r["is_host"], true);
    EXPECT_EQ(r["member_count"], 3);
    EXPECT_EQ(r["biome"], "foret");
    EXPECT_EQ(count("SELECT COUNT(*) FROM bombix_inputs WHERE room_id = ?", id), 0);
    const std::int32_t order[] = {alice, carol, bob};
    // Seats take corners of the 15 by 13 board, one cell in from the edge: seat 0 at the top left,
    // seat 1 at x 13, seat 2 at y 11.
    const std::pair<int, int> spawns[] = {{1, 1}, {13, 1}, {1, 11}};
    for (int seat = 0; seat < 3; ++seat)
        EXPECT_EQ(count("SELECT seat FROM bombix_members WHERE room_id = ? AND user_id = ?", id, order[seat]), seat);
    // The stored picture belongs to no reader: the room's id is 0, its code is empty and the seat
    // is -1. These are filled in for whoever reads it.
    const auto stored = json::parse(text("SELECT snapshot FROM bombix_gamestate WHERE room_id = ?", id));
    EXPECT_EQ(stored["room"]["id"], 0);
    EXPECT_EQ(stored["room"]["code"], "");
    EXPECT_EQ(stored["room"]["status"], "playing");
    EXPECT_EQ(stored["my_seat"], -1);
    EXPECT_EQ(stored["finished"], false);
    // The picture holds the grid as 13 rows, while the match in memory keeps one flat array.
    EXPECT_EQ(stored["grid"].size(), 13u);
    // The member's road reads it back for himself.
    const auto seen = state_on(member(), bob, id);
    EXPECT_EQ(seen["room"]["id"], id);
    EXPECT_EQ(seen["room"]["is_host"], false);
    // Bob joined last, so he has seat 2 although his id is lower than carol's.
    EXPECT_EQ(seen["my_seat"], 2);
    ASSERT_EQ(seen["players"].size(), 3u);
    for (int seat = 0; seat < 3; ++seat) {
        EXPECT_EQ(seen["players"][seat]["user_id"], order[seat]);
        EXPECT_EQ(seen["players"][seat]["x"], spawns[seat].first);
        EXPECT_EQ(seen["players"][seat]["y"], spawns[seat].second);
        EXPECT_EQ(seen["players"][seat]["alive"], true);
    }
    EXPECT_TRUE(seen["bombs"].empty());
    EXPECT_TRUE(seen["winner_seat"].is_null());
}

TEST_F(BombixMatchTest, BadDirectionsAreStoredOrRefusedAndMoveNobody) {
    const auto id = started(alice, {bob});
    struct Case {
        const char* name;
        std::string dir;
        std::string error;  // the refusal's beginning
        std::string stored;
    };
    // The order matters: the refused third input leaves the row as the blank one wrote it, which
    // is why its stored value is empty.
    const Case cases[] = {
        {"capital", "Up", "", "Up"},
        {"blank", "", "", ""},
        // Wider than its column: refused by name, before anything moves.
        {"nine characters", "leftright", "Le champ « dir » est trop long.", ""},
    };
    for (const auto& c : cases) {
        auto r = input(bob, id, c.dir, false);
        if (c.error.empty()) {
            EXPECT_TRUE(r.ok) << c.name << ": " << r.error();
        } else {
            // Searching backwards from position 0 can match at the start only, so this tests the
            // beginning of the message.
            EXPECT_EQ(r.error().rfind(c.error, 0), 0u) << c.name << ": " << r.error();
        }
        EXPECT_EQ(text("SELECT dir FROM bombix_inputs WHERE room_id = ? AND seat = 1", id), c.stored) << c.name;
        // Moves the match's clock on, so that a player who stays put does so because of the
        // direction and not because his next step is not due yet.
        advance(200);
        const auto s = state_on(host(), alice, id);
        EXPECT_EQ(s["players"][1]["x"], 13) << c.name;
        EXPECT_EQ(s["players"][1]["y"], 1) << c.name;
    }
    // The host's own odd directions move nobody either.
    for (const char* dir : {"Up", "", "leftright"})
        EXPECT_TRUE(
            ok_on(host(), "bombix_input", alice, {{"roomId", id}, {"dir", dir}, {"dropBomb", false}}).is_null());
    // The host's input goes to the match without the column that limits a member's, so the nine
    // characters are accepted here and simply ignored.
    EXPECT_EQ(state_on(host(), alice, id)["players"][0]["x"], 1);
}

TEST_F(BombixMatchTest, HostMovesAtOnceMembersThroughTheirRow) {
    const auto id = started(alice, {bob});
    ok_on(host(), "bombix_input", alice, {{"roomId", id}, {"dir", "right"}, {"dropBomb", false}});
    ASSERT_TRUE(input(bob, id, "down", false).ok);
    ASSERT_TRUE(input(bob, id, "down", false).ok);
    // A seat has one row that the next input overwrites, and seq counts the writes.
    EXPECT_EQ(count("SELECT seq FROM bombix_inputs WHERE room_id = ? AND seat = 1", id), 2);
    const auto s = state_on(host(), alice, id);
    EXPECT_EQ(s["my_seat"], 0);
    EXPECT_EQ(s["room"]["id"], id);
    EXPECT_EQ(s["room"]["is_host"], true);
    EXPECT_EQ(s["players"][0]["x"], 2);
    // Two inputs were sent, but the poll finds one row and moves bob one cell, from y 1 to 2.
    EXPECT_EQ(s["players"][1]["y"], 2);
    // The member sees the host's last picture.
    EXPECT_EQ(state_on(member(), bob, id)["players"][1]["y"], 2);
}

TEST_F(BombixMatchTest, BombRequestsBetweenMovesAreNeitherLostNorDoubled) {
    const auto id = started(alice, {bob});
    // The test asks for six bombs in all, 1 here and 5 while streaming, so the player's own limit
    // must not be what stops one.
    with_match(id, [](bombix::BombixMatch& m) { m.players[1].max_bombs = 8; });
    // A request followed by a move before the host's poll stays pending.
    ASSERT_TRUE(input(bob, id, "none", true).ok);
    ASSERT_TRUE(input(bob, id, "left", false).ok);
    // The second input replaces the direction but must keep the pending request, or the bomb would
    // be lost.
    EXPECT_EQ(count("SELECT drop_bomb FROM bombix_inputs WHERE room_id = ? AND seat = 1", id), 1);
    auto s = state_on(host(), alice, id);
    ASSERT_EQ(s["bombs"].size(), 1u);
    // The bomb lies on 13 and the player stands on 12: the poll drops it before it takes the step.
    EXPECT_EQ(s["bombs"][0]["x"], 13);
    EXPECT_EQ(s["players"][1]["x"], 12);
    EXPECT_EQ(count("SELECT drop_bomb FROM bombix_inputs WHERE room_id = ? AND seat = 1", id), 0);
    // Another poll finds the request already claimed and adds no second bomb.
    EXPECT_EQ(state_on(host(), alice, id)["bombs"].size(), 1u);

    // The member's inputs stream while the host polls: each request is
    // claimed by exactly one poll, also when an input lands between the
    // poll's read and its claim. Each round the player first steps onto a
    // free cell (the clock moved on), then asks for a bomb there while the
    // clock stands still.
    constexpr int kRequests = 5;
    std::atomic<bool> done{false};
    std::thread poller([&] {
        while (!done) {
            state_on(host(), alice, id);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const auto x_of_bob = [&] {
        int x = 0;
        with_match(id, [&](bombix::BombixMatch& m) { x = m.players[1].x; });
        return x;
    };
    for (int k = 0; k < kRequests; ++k) {
        const auto from = x_of_bob();
        // One step's worth of time for the whole round. However many moves to the left are sent
        // afterwards, the player advances one cell.
        advance(170);
        // The deadline runs on real time, unlike the match's clock, and is stretched on slow
        // machines. Passing it ends the wait without a failure; the bomb count at the end shows
        // what went missing.
        auto deadline = std::chrono::steady_clock::now() + qzn::test::scaled(std::chrono::seconds(10));
        while (x_of_bob() == from && std::chrono::steady_clock::now() < deadline) {
            ASSERT_TRUE(input(bob, id, "left", false).ok);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        ASSERT_TRUE(input(bob, id, "left", true).ok);
        deadline = std::chrono::steady_clock::now() + qzn::test::scaled(std::chrono::seconds(10));
        // The request is a flag, not a counter, so the next round must wait until this one is
        // claimed or two requests would become one bomb. The moves sent meanwhile are the ones
        // that could overwrite it.
        while (count("SELECT drop_bomb FROM bombix_inputs WHERE room_id = ? AND seat = 1", id) != 0 &&
               std::chrono::steady_clock::now() < deadline) {
            ASSERT_TRUE(input(bob, id, "left", false).ok);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The poller has to stop before the last poll, so that the final picture is taken with no
    // other call running.
    done = true;
    poller.join();
    s = state_on(host(), alice, id);
    EXPECT_EQ(s["bombs"].size(), 1u + kRequests);
    EXPECT_EQ(s["players"][1]["alive"], true);
    EXPECT_EQ(count("SELECT drop_bomb FROM bombix_inputs WHERE room_id = ? AND seat = 1", id), 0);
}

TEST_F(BombixMatchTest, OverlappingHostPollsAtTheEndPayOnce) {
    for (int round = 0; round < 4; ++round) {
        const auto id = started(alice, {bob, carol});
        only_survivor(id, alice);
        // Alice wins every round and keeps her gems, so the prize is measured from the balance
        // before this one.
        const auto before = gems(alice);
        // Both polls run on the client that holds the match and may see the end together. Both
        // must report it, but one payment may be written.
        auto results = race(2, [&](int) { return on(host(), "bombix_state", alice, {{"roomId", id}}); });
        for (const auto& r : results) {
            ASSERT_TRUE(r.ok) << r.error();
            EXPECT_EQ(r.value["finished"], true);
            EXPECT_EQ(r.value["winner_seat"], 0);
        }
        EXPECT_EQ(ledger_rows(id), 1);
        EXPECT_EQ(gems(alice), before + 3);
        EXPECT_EQ(text("SELECT status FROM bombix_rooms WHERE id = ?", id), "done");
        // Later calls pay nothing and change nothing.
        ok_on(host(), "bombix_input", alice, {{"roomId", id}, {"dir", "right"}, {"dropBomb", true}});
        EXPECT_EQ(state_on(host(), alice, id)["finished"], true);
        EXPECT_EQ(ledger_rows(id), 1);
        // The stored picture is the finished one.
        const auto stored = json::parse(text("SELECT snapshot FROM bombix_gamestate WHERE room_id = ?", id));
        EXPECT_EQ(stored["finished"], true);
        EXPECT_EQ(state_on(member(), bob, id)["winner_seat"], 0);
    }
}

TEST_F(BombixMatchTest, TheEndSeenByTheHostsInputPaysThere) {
    const auto id = started(alice, {bob});
    only_survivor(id, alice);
    // An input with no move and no bomb is enough for the host's client to notice the end, with no
    // poll before it.
    EXPECT_TRUE(ok_on(host(), "bombix_input", alice, {{"roomId", id}, {"dir", "none"}, {"dropBomb", false}}).is_null());
    EXPECT_EQ(ledger_rows(id), 1);
    EXPECT_EQ(gems(alice), 3);
    const auto s = state_on(host(), alice, id);
    EXPECT_EQ(s["finished"], true);
    EXPECT_EQ(s["room"]["status"], "done");
    EXPECT_EQ(ledger_rows(id), 1);
}

TEST_F(BombixMatchTest, PlayersOnABushAreHiddenFromTheOthers) {
    const auto id = started(alice, {bob, carol});
    // The grid is flat, row after row: bob at x 13, y 1 on a board 15 wide stands on index 13 + 1
    // * 15 = 28.
    with_match(
        id, [](bombix::BombixMatch& m) { m.grid[m.players[1].x + m.players[1].y * m.width] = bombix::CellKind::Bush; });
    const auto hidden = [](const json& s) {
        std::vector<bool> out;
        for (const auto& p : s["players"]) out.push_back(p["hidden"].get<bool>());
        return out;
    };
    // This poll comes first because it also stores the picture with the bush, which the two member
    // reads below depend on.
    EXPECT_EQ(hidden(state_on(host(), alice, id)), (std::vector<bool>{false, true, false}));
    // Bob and carol read the same stored picture and get different flags, so hiding is worked out
    // for the reader: a player still sees himself.
    EXPECT_EQ(hidden(state_on(member(), bob, id)), (std::vector<bool>{false, false, false}));
    const auto seen_by_carol = state_on(member(), carol, id);
    EXPECT_EQ(hidden(seen_by_carol), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(seen_by_carol["my_seat"], 2);
    EXPECT_EQ(seen_by_carol["room"]["code"], text("SELECT code FROM bombix_rooms WHERE id = ?", id));
}

TEST_F(BombixMatchTest, AFailedPaymentIsTriedAgainByTheNextPoll) {
    const auto id = started(alice, {bob});
    only_survivor(id, bob);
    conn->exec_text("RENAME TABLE gems_ledger TO gems_ledger_away");
    // With the ledger table away the payment fails inside the poll. The table is put back before
    // the checks, which read it.
    auto failed = on(host(), "bombix_state", alice, {{"roomId", id}});
    conn->exec_text("RENAME TABLE gems_ledger_away TO gems_ledger");
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(ledger_rows(id), 0);
    // The room must not be closed by a poll whose payment failed, since a closed room would not be
    // paid later.
    EXPECT_EQ(text("SELECT status FROM bombix_rooms WHERE id = ?", id), "playing");
    const auto s = state_on(host(), alice, id);
    EXPECT_EQ(s["winner_seat"], 1);
    EXPECT_EQ(ledger_rows(id), 1);
    EXPECT_EQ(gems(bob), 3);
    EXPECT_EQ(text("SELECT status FROM bombix_rooms WHERE id = ?", id), "done");
    state_on(host(), alice, id);
    EXPECT_EQ(ledger_rows(id), 1);
}

TEST_F(BombixMatchTest, EndsThatPayNobodyStillCloseTheRoom) {
    struct Case {
        const char* name;
        std::function<void(std::int64_t)> arrange;
        bool winner;
    };
    const Case cases[] = {
        {"a draw", [&](std::int64_t id) { only_survivor(id, 0); }, false},
        {"a winning seat left by its member",
         [&](std::int64_t id) {
             only_survivor(id, bob);
             // The match in memory still has the seat, so there is a winner to report but no
             // member to pay.
             conn->exec("DELETE FROM bombix_members WHERE room_id = ? AND user_id = ?", id, bob);
         },
         true},
        {"a winner without an account",
         [&](std::int64_t id) {
             only_survivor(id, bob);
             // Kept as the last case, because each one starts its room with bob.
             conn->exec("DELETE FROM users WHERE id = ?", bob);
         },
         true},
    };
    for (const auto& c : cases) {
        const auto id = started(alice, {bob});
        c.arrange(id);
        const auto s = state_on(host(), alice, id);
        EXPECT_EQ(s["finished"], true) << c.name;
        EXPECT_EQ(s["winner_seat"].is_null(), !c.winner) << c.name;
        EXPECT_EQ(text("SELECT status FROM bombix_rooms WHERE id = ?", id), "done") << c.name;
        // Counts the whole ledger, so a late payment for an earlier case would show up too.
        EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger"), 0) << c.name;
    }
}

TEST_F(BombixMatchTest, AClientThatHoldsNoMatch) {
    const auto id = started(alice, {bob});
    // The host's other client (or the host after a restart): empty state,
    // nothing stored.
    const auto before = text("SELECT snapshot FROM bombix_gamestate WHERE room_id = ?", id);
    // Left pending on purpose, to see whether the poll below takes it.
    ASSERT_TRUE(input(bob, id, "left", true).ok);
    const auto s = state_on(member(), alice, id);
    // With no match to draw from, the answer still gives the board's size, but the grid and the
    // players are empty.
    EXPECT_EQ(s["width"], 15);
    EXPECT_EQ(s["height"], 13);
    EXPECT_TRUE(s["grid"].empty());
    EXPECT_TRUE(s["players"].empty());
    EXPECT_EQ(s["finished"], false);
    EXPECT_EQ(s["my_seat"], 0);
    EXPECT_EQ(text("SELECT snapshot FROM bombix_gamestate WHERE room_id = ?", id), before);
    // A client without the match must not claim the request, or the bomb would be lost to the
    // client that runs the game.
    EXPECT_EQ(count("SELECT drop_bomb FROM bombix_inputs WHERE room_id = ? AND seat = 1", id), 1);
    EXPECT_EQ(err_on(member(), "bombix_input", alice, {{"roomId", id}, {"dir", "up"}, {"dropBomb", false}}),
              "Partie introuvable ou terminée.");
    // A member before any stored picture.
    const auto fresh = room(carol, {bob});
    // Closed by hand without ever being started, so no picture was stored and no seat given. The
    // finished flag can then come from the room's status alone.
    conn->exec("UPDATE bombix_rooms SET status = 'done' WHERE id = ?", fresh);
    const auto empty = state_on(member(), bob, fresh);
    EXPECT_TRUE(empty["players"].empty());
    EXPECT_EQ(empty["finished"], true);
    EXPECT_EQ(empty["my_seat"], -1);
}

TEST_F(BombixMatchTest, LeavingAStartedRoom) {
    const auto id = started(alice, {bob, carol});
    // A member's leave from his own client finds no match there; from the
    // host's client his player falls.
    EXPECT_TRUE(ok_on(member(), "bombix_leave", carol, {{"roomId", id}}).is_null());
    EXPECT_EQ(state_on(host(), alice, id)["players"][2]["alive"], true);
    EXPECT_TRUE(ok_on(host(), "bombix_leave", carol, {{"roomId", id}}).is_null());
    // Leaving a started room fells the player but keeps his member row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM bombix_members WHERE room_id = ? AND user_id = ?", id, carol), 1);
    EXPECT_EQ(state_on(host(), alice, id)["players"][2]["alive"], false);
    // A stranger's state and input.
    const auto stranger = user("stranger");
    EXPECT_EQ(err_on(member(), "bombix_state", stranger, {{"roomId", id}}), kNotInRoom);
    EXPECT_EQ(err_on(member(), "bombix_input", stranger, {{"roomId", id}, {"dir", "up"}, {"dropBomb", true}}),
              kNotInRoom);
    // The host leaves: the room ends and its match is dropped.
    ok_on(host(), "bombix_leave", alice, {{"roomId", id}});
    EXPECT_EQ(text("SELECT status FROM bombix_rooms WHERE id = ?", id), "done");
    EXPECT_EQ(err_on(host(), "bombix_input", alice, {{"roomId", id}, {"dir", "up"}, {"dropBomb", false}}),
              "Partie introuvable ou terminée.");
    // Unlike the input above, the state is still answered once the match is dropped, and it
    // reports the end.
    EXPECT_EQ(state_on(host(), alice, id)["finished"], true);
}

TEST_F(BombixMatchTest, OverlappingHostPollsKeepTheNewestPicture) {
    const auto id = started(alice, {bob});
    // The start stores the first picture under number 1.
    EXPECT_EQ(count("SELECT seq FROM bombix_gamestate WHERE room_id = ?", id), 1);
    for (int round = 0; round < 5; ++round) {
        advance(100);
        auto results = race(4, [&](int) { return on(host(), "bombix_state", alice, {{"roomId", id}}); });
        for (const auto& r : results) ASSERT_TRUE(r.ok) << r.error();
        std::int64_t newest = 0;
        {
            auto registry = host().runtime.states.find<bombix::BombixMatches>();
            std::lock_guard lock(registry->mutex);
            newest = registry->rooms.at(id)->seq;
        }
        // Each round's four polls take one number each after the start's 1, so the newest is 5,
        // then 9, 13, 17 and 21.
        EXPECT_EQ(newest, 2 + 4 * (round + 1) - 1);
        // A poll that writes late with a lower number must not replace a newer picture.
        EXPECT_EQ(count("SELECT seq FROM bombix_gamestate WHERE room_id = ?", id), newest);
    }
    // A stored text the reader refuses.
    conn->exec("UPDATE bombix_gamestate SET snapshot = '{\"room\":1} x' WHERE room_id = ?", id);
    EXPECT_EQ(err_on(member(), "bombix_state", bob, {{"roomId", id}}).rfind("parse gamestate: ", 0), 0u);
}

}  // namespace
}  // namespace qzn::test
