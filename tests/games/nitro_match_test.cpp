// Kart races through the dispatch: the host's start, the controls, the state
// polls of the host (which steps the race) and of the others (which read its
// snapshot), and the podium paid 5, 3 and 1 gems once.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "nitro_support.hpp"

namespace qzn::test {
namespace {

// Drives the nitro commands through two backends that share one database: host(), whose process
// holds the running race in memory, and member(), which works from the tables. A test makes a
// room, starts it, sends controls, moves the clock with advance_ms and then polls nitro_state on
// host(), since that poll is what steps the race, stores the snapshot and pays the podium. Checks
// read the tables directly or reach into the live race through with_race. Time that passes without
// a host poll changes nothing in the tables, so the order advance, poll, check matters throughout.
class NitroMatchTest : public NitroTest {
protected:
    json state_on(Backend& client, std::int32_t who, std::int64_t id) {
        return ok_on(client, "nitro_state", who, {{"roomId", id}});
    }
    std::int64_t gems(std::int32_t who) { return count("SELECT gems FROM users WHERE id = ?", who); }
    // The colon before the wildcard keeps room ids apart: for room 1 the pattern is "nitro:1:%",
    // which does not match a reference of room 12 such as "nitro:12:5".
    std::int64_t ledger_rows(std::int64_t id) {
        return count("SELECT COUNT(*) FROM gems_ledger WHERE reason = 'nitro_win' AND ref_id LIKE ?",
                     "nitro:" + std::to_string(id) + ":%");
    }
    std::string status(std::int64_t id) { return text("SELECT status FROM nitro_rooms WHERE id = ?", id); }
    // Every car crosses its last line: the next host poll after the
    // countdown ends the race and ranks the cars in seat order.
    void finish_all(std::int64_t id) {
        // Sets the flags in the live race alone. The tables still show a running race until the
        // host polls, which lets a test change rows or break a table in between.
        with_race(id, [](nitro::NitroRace& race) {
            for (auto& car : race.cars) car.finished = true;
        });
        // 3500 ms is longer than the 3 s countdown, so the next host poll is past it.
        advance_ms(3500);
    }
};

TEST_F(NitroMatchTest, StartRefusalsWriteNothing) {
    const auto alone = room(alice, {});
    const auto pair = room(alice, {bob});
    // The playing and done rooms get their status by a direct update, not by a start, so no seat
    // or snapshot is written and the counts over whole tables below can expect zero.
    const auto playing = room(carol, {bob});
    conn->exec("UPDATE nitro_rooms SET status = 'playing' WHERE id = ?", playing);
    const auto done = room(alice, {bob});
    conn->exec("UPDATE nitro_rooms SET status = 'done' WHERE id = ?", done);
    struct Case {
        const char* name;
        std::int32_t who;
        std::int64_t room_id;
        std::string error;
    };
    // The third case fixes the order of the checks: bob is refused for not being the host before
    // the room's status is looked at.
    const Case cases[] = {
        {"host alone", alice, alone, "Il faut au moins 2 pilotes pour démarrer."},
        {"not the host", bob, pair, "Seul l'hôte peut démarrer la course."},
        {"not the host of a playing room", bob, playing, "Seul l'hôte peut démarrer la course."},
        {"a finished room", alice, done, "La course a déjà démarré."},
        {"no such room", alice, done + 1000, "Salon introuvable"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(err_on(host(), "nitro_start", c.who, {{"roomId", c.room_id}}), c.error) << c.name;
    }
    EXPECT_EQ(status(alone), "open");
    EXPECT_EQ(status(pair), "open");
    // Seat -1 marks a member without a place on the grid. These two counts have no room filter, so
    // they hold only before the successful start further down.
    EXPECT_EQ(count("SELECT COUNT(*) FROM nitro_members WHERE seat <> -1"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM nitro_gamestate"), 0);
    EXPECT_FALSE(hosts(pair));
    // Started once: the second start is refused and leaves the seats.
    ok_on(host(), "nitro_start", alice, {{"roomId", pair}});
    EXPECT_EQ(err_on(host(), "nitro_start", alice, {{"roomId", pair}}), "La course a déjà démarré.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM nitro_members WHERE room_id = ? AND seat >= 0", pair), 2);
}

TEST_F(NitroMatchTest, StartSeatsInJoinOrderPurgesInputsAndSeedsTheFirstSnapshot) {
    const auto erin = user("erin");
    const auto id = room(alice, {dave, carol, bob, erin});
    // Alice first, then dave; carol, bob and erin in one second: by user id.
    conn->exec("UPDATE nitro_members SET joined_at = NOW() - INTERVAL 1 SECOND WHERE room_id = ?", id);
    // Overrides the one-second offset just given to the whole room. Join times end up 3 s ago for
    // alice, 2 s for dave and 1 s for the other three.
    conn->exec("UPDATE nitro_members SET joined_at = NOW() - INTERVAL 3 SECOND WHERE user_id = ?", alice);
    conn->exec("UPDATE nitro_members SET joined_at = NOW() - INTERVAL 2 SECOND WHERE user_id = ?", dave);
    // Sent while the room is still open, so a row is waiting when the race starts. The start must
    // delete it, or bob's car would begin with a control held from the lobby.
    on(member(), "nitro_input", bob, {{"roomId", id}, {"accel", 1}, {"steer", 1}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM nitro_inputs WHERE room_id = ?", id), 1);
    const auto r = ok_on(host(), "nitro_start", alice, {{"roomId", id}});
    EXPECT_EQ(r["status"], "playing");
    EXPECT_EQ(r["is_host"], true);
    EXPECT_EQ(r["member_count"], 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM nitro_inputs WHERE room_id = ?", id), 0);
    // Bob comes before carol although the room was filled with carol first: equal join times fall
    // back to the user id, not to the order of insertion.
    const std::vector<std::int32_t> order = {alice, dave, bob, carol, erin};
    for (std::size_t seat = 0; seat < order.size(); ++seat)
        EXPECT_EQ(count("SELECT seat FROM nitro_members WHERE room_id = ? AND user_id = ?", id, order[seat]),
                  static_cast<std::int64_t>(seat));
    const auto stored = text("SELECT snapshot FROM nitro_gamestate WHERE room_id = ?", id);
    // Searches the raw text because parsing would hide the spelling of numbers: 200.0 and 200
    // compare equal once parsed.
    EXPECT_NE(stored.find("\"x\":200.0,\"y\":500.00000000000006"), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"countdown\":3.0"), std::string::npos) << stored;
    const auto snap = json::parse(stored);
    // The stored picture belongs to no viewer: seat -1 and room id 0 are placeholders, and a
    // reader's poll puts in his own seat and the live room.
    EXPECT_EQ(snap["my_seat"], -1);
    EXPECT_EQ(snap["finished"], false);
    EXPECT_EQ(snap["room"]["id"], 0);
    EXPECT_EQ(snap["room"]["status"], "playing");
    EXPECT_EQ(snap["room"]["member_count"], 5);
    // Stops the test on a wrong size, since the loop below indexes a const array, where an index
    // past the end is undefined.
    ASSERT_EQ(snap["cars"].size(), 5u);
    struct Spot {
        double x;
        double y;
    };
    // Rows of two, 70 apart in x, with y at 800 minus or plus 58.5. Seat 4 has 4 / 2 = 2 rows
    // ahead of it, so x = 800 + 2 * 70 = 940, on the 741.5 side. The angle of pi points to lower
    // x, which puts seat 0 in front.
    const Spot grid[] = {{800, 741.5}, {800, 858.5}, {870, 741.5}, {870, 858.5}, {940, 741.5}};
    for (std::size_t seat = 0; seat < 5; ++seat) {
        const auto& car = snap["cars"][seat];
        EXPECT_EQ(car["seat"], seat);
        EXPECT_EQ(car["user_id"], order[seat]);
        EXPECT_EQ(car["x"].get<double>(), grid[seat].x) << seat;
        EXPECT_EQ(car["y"].get<double>(), grid[seat].y) << seat;
        EXPECT_EQ(car["angle"].get<double>(), 3.141592653589793);
        EXPECT_EQ(car["speed"].get<double>(), 0.0);
        EXPECT_TRUE(car.contains("avatar_url"));
        EXPECT_EQ(car["rank"], 0);
    }
    EXPECT_TRUE(hosts(id));
}

TEST_F(NitroMatchTest, AJoinRacingTheStartIsSeatedOrRefused) {
    // Either command may win, so both outcomes are accepted and several rounds give each a chance
    // to occur. The start itself must succeed, as bob already makes two drivers.
    for (int round = 0; round < 4; ++round) {
        const auto id = room(alice, {bob});
        const auto code = text("SELECT code FROM nitro_rooms WHERE id = ?", id);
        auto results = race(2, [&](int i) {
            return i == 0 ? on(host(), "nitro_start", alice, {{"roomId", id}})
                          : on(member(), "nitro_join", carol, {{"code", code}});
        });
        ASSERT_TRUE(results[0].ok) << results[0].error();
        const auto seated = count("SELECT COUNT(*) FROM nitro_members WHERE room_id = ? AND seat >= 0", id);
        if (results[1].ok) {
            EXPECT_EQ(seated, 3) << round;
            // The join came first, so the live race must hold carol's car as well as the table her
            // seat.
            with_race(id, [&](nitro::NitroRace& race) { EXPECT_EQ(race.cars.size(), 3u); });
        } else {
            EXPECT_EQ(results[1].error(), "Ce salon a déjà démarré ou est terminé.") << round;
            EXPECT_EQ(seated, 2) << round;
        }
        // Rules out the half state in both outcomes: a member let into a started room without a
        // seat.
        EXPECT_EQ(count("SELECT COUNT(*) FROM nitro_members WHERE room_id = ? AND seat = -1", id), 0) << round;
    }
}

TEST_F(NitroMatchTest, InputsKeepTheirSignsAndTheHostsGoStraightToItsRace) {
    const auto id = started(alice, {bob});
    struct Case {
        std::int32_t accel;
        std::int32_t steer;
        std::int64_t stored_accel;
        std::int64_t stored_steer;
        std::int64_t seq;
    };
    // Values are cut down to their sign: 7 is stored as 1 and -3 as -1, and the extremes behave
    // alike. The cases build on each other, because seq rises by one with each input on bob's row.
    const Case cases[] = {{7, -3, 1, -1, 1}, {0, 0, 0, 0, 2}, {-2147483647, 2147483647, -1, 1, 3}};
    for (const auto& c : cases) {
        EXPECT_TRUE(
            ok_on(member(), "nitro_input", bob, {{"roomId", id}, {"accel", c.accel}, {"steer", c.steer}}).is_null());
        EXPECT_EQ(count("SELECT accel FROM nitro_inputs WHERE room_id = ? AND seat = 1", id), c.stored_accel);
        EXPECT_EQ(count("SELECT steer FROM nitro_inputs WHERE room_id = ? AND seat = 1", id), c.stored_steer);
        EXPECT_EQ(count("SELECT seq FROM nitro_inputs WHERE room_id = ? AND seat = 1", id), c.seq);
    }
    ok_on(host(), "nitro_input", alice, {{"roomId", id}, {"accel", 5}, {"steer", -9}});
    // The host's own controls skip the table and land in the live race, where the next check finds
    // them at once.
    EXPECT_EQ(count("SELECT COUNT(*) FROM nitro_inputs WHERE room_id = ? AND seat = 0", id), 0);
    with_race(id, [](nitro::NitroRace& race) {
        EXPECT_EQ(race.cars[0].accel, 1);
        EXPECT_EQ(race.cars[0].steer, -1);
        // Bob's last stored accel is -1, yet his car still has 0, because no host poll has run
        // since the start.
        EXPECT_EQ(race.cars[1].accel, 0);  // bob's row waits for the host's poll
    });
    const auto stranger = user("stranger");
    for (const char* command : {"nitro_input", "nitro_state"}) {
        EXPECT_EQ(err_on(member(), command, stranger, {{"roomId", id}, {"accel", 1}, {"steer", 0}}), kNotInRoom)
            << command;
    }
    EXPECT_EQ(err_on(member(), "nitro_input", bob, {{"roomId", id + 1000}, {"accel", 1}, {"steer", 0}}),
              "Salon introuvable");
    // Without its race the host's input still succeeds.
    const auto other = room(alice, {carol});
    // This room was never started, so there is no live race to receive the control. The command
    // answers null as usual and not an error.
    EXPECT_TRUE(ok_on(host(), "nitro_input", alice, {{"roomId", other}, {"accel", 1}, {"steer", 0}}).is_null());
}

TEST_F(NitroMatchTest, StatesOfTheHostAndOfTheReaders) {
    const auto id = room(alice, {bob});
    const auto waiting = state_on(member(), bob, id);
    // Comparing vectors checks the order of the keys as well as their names.
    EXPECT_EQ(keys(waiting), (std::vector<std::string>{"room", "track", "cars", "my_seat", "countdown", "finished"}));
    EXPECT_TRUE(waiting["cars"].empty());
    EXPECT_EQ(waiting["my_seat"], -1);
    EXPECT_EQ(waiting["countdown"].get<double>(), 3.0);
    EXPECT_EQ(waiting["finished"], false);
    EXPECT_EQ(waiting["track"]["checkpoints"].size(), 4u);
    EXPECT_EQ(waiting["room"]["status"], "open");

    ok_on(host(), "nitro_start", alice, {{"roomId", id}});
    ok_on(member(), "nitro_input", bob, {{"roomId", id}, {"accel", 1}, {"steer", 0}});
    // During the countdown nothing moves, even with a control held.
    advance_ms(1000);
    auto seen = state_on(host(), alice, id);
    EXPECT_EQ(seen["my_seat"], 0);
    EXPECT_EQ(seen["room"]["is_host"], true);
    EXPECT_EQ(seen["cars"][1]["speed"].get<double>(), 0.0);
    // One second of the three has passed: 3.0 - 1.0 = 2.0.
    EXPECT_EQ(seen["countdown"].get<double>(), 2.0);
    // The first poll after it moves the cars by at most 0.25 s.
    advance_ms(2000);
    seen = state_on(host(), alice, id);
    // Two seconds have passed since the last poll, but the step is capped, so the speed is that of
    // a quarter second. Bob's car moves and alice's does not, which shows that this poll took in
    // bob's stored row.
    EXPECT_EQ(seen["cars"][1]["speed"].get<double>(), 130.0);
    EXPECT_EQ(seen["cars"][0]["speed"].get<double>(), 0.0);
    // The reader sees the host's last picture with his own seat and the
    // live room.
    const auto read = state_on(member(), bob, id);
    EXPECT_EQ(read["my_seat"], 1);
    EXPECT_EQ(read["room"]["id"], id);
    EXPECT_EQ(read["room"]["code"], text("SELECT code FROM nitro_rooms WHERE id = ?", id));
    EXPECT_EQ(read["room"]["is_host"], false);
    // Bob's backend holds no race, so equal cars mean that the host's poll stored its picture and
    // the reader passed it on unchanged.
    EXPECT_EQ(read["cars"], seen["cars"]);
    EXPECT_EQ(read["countdown"].get<double>(), 0.0);

    // A host whose client lost the race answers the waiting state and
    // stores nothing; readers keep the last picture.
    const auto before = text("SELECT snapshot FROM nitro_gamestate WHERE room_id = ?", id);
    // Empties the host's memory while the tables still say the room is playing.
    host().runtime.states.find<nitro::LiveRaces>()->rooms.clear();
    const auto lost = state_on(host(), alice, id);
    EXPECT_TRUE(lost["cars"].empty());
    // The seat survives the loss of the race because it is kept in nitro_members.
    EXPECT_EQ(lost["my_seat"], 0);
    EXPECT_EQ(text("SELECT snapshot FROM nitro_gamestate WHERE room_id = ?", id), before);
    EXPECT_EQ(state_on(member(), bob, id)["cars"].size(), 2u);

    struct Bad {
        const char* name;
        std::string snapshot;
    };
    // Three different ways to fail: broken syntax, a valid object followed by more text, and valid
    // JSON that lacks a needed field. All must give the same error prefix.
    const Bad bad[] = {
        {"not JSON", "{nope"}, {"two objects", before + before}, {"no countdown", "{\"finished\":false}"}};
    for (const auto& b : bad) {
        conn->exec("UPDATE nitro_gamestate SET snapshot = ? WHERE room_id = ?", b.snapshot, id);
        const auto error = err_on(member(), "nitro_state", bob, {{"roomId", id}});
        // rfind with position 0 can match only at the start, so this is a "starts with" test.
        EXPECT_EQ(error.rfind("parse gamestate: ", 0), 0u) << b.name << ": " << error;
    }
}

TEST_F(NitroMatchTest, PodiumPaidFiveThreeAndOneOnce) {
    const auto id = started(alice, {bob, carol, dave});
    // An earlier payment of the same reference is not repeated.
    conn->exec(
        "INSERT INTO gems_ledger (user_id, delta, reason, ref_id, balance_after) VALUES (?, 3, 'nitro_win', ?, 0)", bob,
        "nitro:" + std::to_string(id) + ":" + std::to_string(bob));
    finish_all(id);
    const auto end = state_on(host(), alice, id);
    EXPECT_EQ(end["finished"], true);
    std::vector<std::int32_t> ranks;
    for (const auto& car : end["cars"]) ranks.push_back(car["rank"].get<std::int32_t>());
    EXPECT_EQ(ranks, (std::vector<std::int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(status(id), "done");
    EXPECT_EQ(gems(alice), 5);
    // Bob is second and would get 3 gems, but the row inserted above already carries his
    // reference. Neither a second row nor the gems are added, so his balance stays 0.
    EXPECT_EQ(gems(bob), 0);
    EXPECT_EQ(gems(carol), 1);
    EXPECT_EQ(gems(dave), 0);
    EXPECT_EQ(count("SELECT balance_after FROM gems_ledger WHERE ref_id = ?",
                    "nitro:" + std::to_string(id) + ":" + std::to_string(alice)),
              5);
    // Bob's earlier row plus the new ones for alice and carol; fourth place gets none.
    EXPECT_EQ(ledger_rows(id), 3);
    for (int i = 0; i < 3; ++i) state_on(host(), alice, id);
    EXPECT_EQ(ledger_rows(id), 3);
    EXPECT_EQ(gems(alice), 5);
    EXPECT_EQ(state_on(member(), dave, id)["finished"], true);

    // Two cars: 5 and 3 gems only.
    const auto pair = started(carol, {dave});
    finish_all(pair);
    state_on(host(), carol, pair);
    // Carol hosts this room from seat 0 and wins it: 1 gem from the first race plus 5.
    EXPECT_EQ(gems(carol), 6);
    EXPECT_EQ(gems(dave), 3);
    EXPECT_EQ(ledger_rows(pair), 2);
}

TEST_F(NitroMatchTest, AFailedPaymentIsTriedAgainByTheNextPoll) {
    const auto id = started(alice, {bob});
    finish_all(id);
    // Makes the ledger write fail inside the poll. The name is restored before the checks, as
    // ledger_rows reads that table.
    conn->exec_text("RENAME TABLE gems_ledger TO gems_ledger_away");
    auto failed = on(host(), "nitro_state", alice, {{"roomId", id}});
    conn->exec_text("RENAME TABLE gems_ledger_away TO gems_ledger");
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(ledger_rows(id), 0);
    EXPECT_EQ(status(id), "playing");
    // The finished race is still in the host's memory and the room still playing, so a plain poll
    // settles it without moving the clock. Alice ending with 5 and not 10 shows that the failed
    // try left no credit behind.
    state_on(host(), alice, id);
    EXPECT_EQ(ledger_rows(id), 2);
    EXPECT_EQ(gems(alice), 5);
    EXPECT_EQ(gems(bob), 3);
    EXPECT_EQ(status(id), "done");
}

TEST_F(NitroMatchTest, PlacesWithoutAPayeeCostNothingAndTheRoomStillCloses) {
    struct Case {
        const char* name;
        std::function<void(std::int64_t)> arrange;
        std::vector<std::int64_t> gems_after;  // alice, bob, carol; -1 for no account
    };
    // A missing payee does not move the others up: with seat 1 gone, carol is still third and gets
    // 1, not 3. The case that deletes carol's account must stay last, since each round seats her
    // again.
    const Case cases[] = {
        {"second seat's member gone",
         [&](std::int64_t id) { conn->exec("DELETE FROM nitro_members WHERE room_id = ? AND seat = 1", id); },
         {5, 0, 1}},
        // (The host is the winner here: an account that is gone writes
        // nothing more, so its client settles no race.)
        {"third place's account gone",
         [&](std::int64_t) { conn->exec("DELETE FROM users WHERE id = ?", carol); },
         {5, 3, -1}},
    };
    for (const auto& c : cases) {
        conn->exec_text("UPDATE users SET gems = 0");
        const auto id = started(alice, {bob, carol});
        finish_all(id);
        // Runs after the cars have finished but before the poll that pays, so the live race still
        // ranks three cars while the tables have lost one payee.
        c.arrange(id);
        auto r = on(host(), "nitro_state", alice, {{"roomId", id}});
        ASSERT_TRUE(r.ok) << c.name << ": " << r.error();
        EXPECT_EQ(status(id), "done") << c.name;
        const std::int32_t who[] = {alice, bob, carol};
        for (int i = 0; i < 3; ++i)
            if (c.gems_after[i] >= 0) {
                EXPECT_EQ(gems(who[i]), c.gems_after[i]) << c.name << " " << i;
            }
        // One ledger row is expected per positive balance: {5, 0, 1} and {5, 3, -1} both give 2.
        EXPECT_EQ(ledger_rows(id),
                  std::count_if(c.gems_after.begin(), c.gems_after.end(), [](std::int64_t g) { return g > 0; }))
            << c.name;
    }
}

TEST_F(NitroMatchTest, TwoHostPollsOfTheEndPayOnce) {
    for (int round = 0; round < 3; ++round) {
        const auto id = started(alice, {bob, carol});
        finish_all(id);
        // Both polls go to the same host backend and see the same finished race. The loser of the
        // contest must still answer normally, not fail on the payment already made.
        auto results = race(2, [&](int) { return on(host(), "nitro_state", alice, {{"roomId", id}}); });
        for (const auto& r : results) EXPECT_TRUE(r.ok) << r.error();
        EXPECT_EQ(ledger_rows(id), 3) << round;
        EXPECT_EQ(status(id), "done");
    }
    // Balances add up over the three rounds: 3 * 5 = 15, 3 * 3 = 9 and 3 * 1 = 3. A double payment
    // in one round would show here too.
    EXPECT_EQ(gems(alice), 15);
    EXPECT_EQ(gems(bob), 9);
    EXPECT_EQ(gems(carol), 3);
}

TEST_F(NitroMatchTest, LeavingDuringTheRace) {
    const auto id = started(alice, {bob, carol});
    // A driver's leave reaches the race only in the process that holds it.
    ok_on(member(), "nitro_leave", carol, {{"roomId", id}});
    with_race(id, [](nitro::NitroRace& race) { EXPECT_FALSE(race.cars[2].finished); });
    ok_on(host(), "nitro_leave", bob, {{"roomId", id}});
    // Bob leaves through the process that holds the race, so his car is marked finished and the
    // others need not wait for it.
    with_race(id, [](nitro::NitroRace& race) { EXPECT_TRUE(race.cars[1].finished); });
    // Leaving a running race keeps the member rows, so the seats still match the cars.
    EXPECT_EQ(count("SELECT COUNT(*) FROM nitro_members WHERE room_id = ?", id), 3);
    // The host's leave ends the room and drops its race: nothing is paid.
    ok_on(host(), "nitro_leave", alice, {{"roomId", id}});
    EXPECT_FALSE(hosts(id));
    EXPECT_EQ(status(id), "done");
    const auto after = state_on(host(), alice, id);
    EXPECT_TRUE(after["cars"].empty());
    // With the race dropped, the host gets the state without cars, and finished is now true
    // because the room is done.
    EXPECT_EQ(after["finished"], true);
    EXPECT_EQ(ledger_rows(id), 0);
}

}  // namespace
TEST_F(NitroMatchTest, TheHostsOwnControlsDriveItsCarAfterTheCountdown) {
    const auto id = started(alice, {bob});
    advance_ms(3100);
    // This poll uses up the countdown before any control is sent, so the polls in the loop are all
    // racing time.
    ok_on(host(), "nitro_state", alice, {{"roomId", id}});
    ok_on(host(), "nitro_input", alice, {{"roomId", id}, {"accel", 1}, {"steer", 0}});
    ok_on(member(), "nitro_input", bob, {{"roomId", id}, {"accel", 1}, {"steer", 0}});
    json state;
    for (int i = 0; i < 10; ++i) {
        // 110 ms is below the 0.25 s cap on a step, so none of the 1.1 s of driving is lost.
        advance_ms(110);
        state = ok_on(host(), "nitro_state", alice, {{"roomId", id}});
    }
    // Needed before the loop, which would pass without checking anything if there were no cars.
    ASSERT_EQ(state["cars"].size(), 2u);
    // Both cars start at x = 800 facing lower x, so being under 700 means more than 100 units
    // driven. Alice's control went straight to the race and bob's through the table, so both ways
    // are covered.
    for (const auto& car : state["cars"]) EXPECT_LT(car["x"].get<double>(), 700.0) << car.dump();
}

}  // namespace qzn::test
