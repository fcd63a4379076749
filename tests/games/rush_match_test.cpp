// Energy-race matches through the dispatch, host and member as two clients:
// the host's start, the stored directions and the state polls on both roads,
// and the end paid by rank once (two payouts of one room racing, two rooms
// ending together under the day's cap).
#include <gtest/gtest.h>

#include "rush_support.hpp"

namespace qzn::test {
namespace {

const std::string kNoMatch = "Partie introuvable ou terminée.";
// The same length as the 420 remaining_secs of a fresh match, in the milliseconds that advance()
// takes.
constexpr std::int64_t kMatchMs = 420'000;

class RushMatchTest : public RushTest {
protected:
    json state_of(Backend& client, std::int32_t who, std::int64_t id) {
        return ok_on(client, "rush_state", who, {{"roomId", id}});
    }
    // A poll by the host does more than read: it applies stored directions, brings the match up to
    // the pinned clock, saves the picture the members read, and closes and pays a match that is
    // over. Tests therefore call it for its effect even when they drop the answer.
    json host_state(std::int32_t host_id, std::int64_t id) { return state_of(host(), host_id, id); }
    // Goes through the member's client, which holds no match, so the direction is stored as a row
    // and moves the player only at the host's next poll.
    void send(std::int32_t who, std::int64_t id, const std::string& dir) {
        EXPECT_TRUE(ok_on(member(), "rush_input", who, {{"roomId", id}, {"dir", dir}}).is_null()) << dir;
    }
    // (score, carried) of every seat, in seat order.
    void set_results(std::int64_t id, const std::vector<std::pair<int, int>>& results) {
        // Sets the standings in the match itself rather than playing for them. The list must not
        // name more seats than the match has, since its index is used on players directly.
        with_match(id, [&](rush::RushMatch& m) {
            for (std::size_t i = 0; i < results.size(); ++i) {
                m.players[i].score = results[i].first;
                m.players[i].carried = results[i].second;
            }
        });
    }
    std::int64_t gems(std::int32_t who) { return count("SELECT gems FROM users WHERE id = ?", who); }
    // The ledger's rush rows of a player: "reason:delta" in insertion order.
    std::vector<std::string> rush_rows(std::int32_t who) {
        std::vector<std::string> out;
        for (const auto& row : conn->query("SELECT reason, delta FROM gems_ledger WHERE user_id = ? AND reason LIKE "
                                           "'rush%' ORDER BY id",
                                           who))
            out.push_back(row.str(0) + ":" + std::to_string(row.i64(1)));
        return out;
    }
    // Adds to what the player has earned today in the ledger only; users.gems is left alone. A
    // player seeded with 36 and then paid 4 thus has a balance of 4.
    void seed_today(std::int32_t who, int delta, const std::string& reason = "rush_reward") {
        conn->exec("INSERT INTO gems_ledger (user_id, delta, reason, ref_id, balance_after) VALUES (?, ?, ?, ?, 0)",
                   who, delta, reason, "rush:999999:" + std::to_string(who));
    }
};

TEST_F(RushMatchTest, StartRefusalsWriteNothing) {
    const auto alone = room(alice, {});
    const auto id = room(alice, {bob});
    struct Case {
        const char* name;
        std::int32_t who;
        std::int64_t room_id;
        std::string error;
    };
    // Alice hosts both rooms, so the first case fails on the number of players alone, and the last
    // uses an id that no room has.
    const Case cases[] = {
        {"host alone", alice, alone, "Il faut au moins 2 joueurs pour démarrer."},
        {"not the host", bob, id, "Seul l'hôte peut démarrer la partie."},
        {"unknown room", alice, id + 1000, "Salon introuvable"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(err_on(host(), "rush_start", c.who, {{"roomId", c.room_id}}), c.error) << c.name;
        // The counts cover the whole tables, so a refused start that changed the other room would
        // show up too.
        EXPECT_EQ(count("SELECT COUNT(*) FROM rush_rooms WHERE status <> 'open' OR started_at IS NOT NULL"), 0)
            << c.name;
        EXPECT_EQ(count("SELECT COUNT(*) FROM rush_members WHERE seat <> -1"), 0) << c.name;
        EXPECT_EQ(count("SELECT COUNT(*) FROM rush_gamestate"), 0) << c.name;
    }
    EXPECT_EQ(test::call(host(), "rush_start", {{"token", "nope"}, {"roomId", id}}).error(), kExpired);
    ok_on(host(), "rush_start", alice, {{"roomId", id}});
    EXPECT_EQ(err_on(host(), "rush_start", alice, {{"roomId", id}}), "La partie a déjà démarré.");
    // The host check comes before the status check: bob is told he is not the host even though the
    // match is already running.
    EXPECT_EQ(err_on(host(), "rush_start", bob, {{"roomId", id}}), "Seul l'hôte peut démarrer la partie.");
    // A finished room gives the same refusal as a running one, so a room cannot be started a
    // second time.
    conn->exec("UPDATE rush_rooms SET status = 'done' WHERE id = ?", id);
    EXPECT_EQ(err_on(host(), "rush_start", alice, {{"roomId", id}}), "La partie a déjà démarré.");
}

TEST_F(RushMatchTest, StartSeatsInJoinOrderPurgesInputsAndSeedsTheSnapshot) {
    const auto id = room(alice, {bob, carol});
    send(bob, id, "right");  // before the start: stored with seat -1, then purged
    ASSERT_EQ(count("SELECT COUNT(*) FROM rush_inputs WHERE room_id = ?", id), 1);
    const auto r = ok_on(host(), "rush_start", alice, {{"roomId", id}});
    EXPECT_EQ(r["id"], id);
    EXPECT_EQ(r["status"], "playing");
    EXPECT_EQ(r["is_host"], true);
    EXPECT_EQ(r["member_count"], 3);
    EXPECT_EQ(r["max_players"], 12);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rush_inputs WHERE room_id = ?", id), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM rush_rooms WHERE id = ? AND started_at IS NOT NULL", id), 1);
    const std::int32_t order[] = {alice, bob, carol};
    // Seats count from 0 in join order, so the host who created the room has seat 0.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(count("SELECT seat FROM rush_members WHERE room_id = ? AND user_id = ?", id, order[i]), i);
    const auto snapshot = json::parse(text("SELECT snapshot FROM rush_gamestate WHERE room_id = ?", id));
    // The stored picture belongs to no reader: room id 0 and seat -1 are placeholders, replaced by
    // the reader's own room and seat when a state is answered.
    EXPECT_EQ(snapshot["room"]["id"], 0);
    EXPECT_EQ(snapshot["my_seat"], -1);
    EXPECT_EQ(snapshot["phase"], "collecte");
    EXPECT_EQ(snapshot["remaining_secs"], 420);
    EXPECT_TRUE(snapshot["fragments"].empty());
    EXPECT_EQ(snapshot["stations"].size(), 4u);
    ASSERT_EQ(snapshot["players"].size(), 3u);
    // The three players start on the same row, four cells apart.
    const int xs[] = {1, 5, 9};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(snapshot["players"][i]["user_id"], order[i]);
        EXPECT_EQ(snapshot["players"][i]["x"], xs[i]);
        EXPECT_EQ(snapshot["players"][i]["y"], 1);
    }
    // Placements are due at 0.75 s and 1.5 s.
    advance(2000);
    // One poll catches up on both placements that fell due since the start; they do not need a
    // poll each.
    EXPECT_EQ(host_state(alice, id)["fragments"].size(), 2u);
}

TEST_F(RushMatchTest, StoredDirectionsMoveThePlayerAtTheHostsPolls) {
    const auto id = started(alice, {bob});
    // Each call is a host poll and can itself move bob, so the number of calls and the time
    // between them matter below.
    const auto bob_x = [&] { return host_state(alice, id)["players"][1]["x"].get<int>(); };
    send(bob, id, "right");
    EXPECT_EQ(count("SELECT seq FROM rush_inputs WHERE room_id = ? AND seat = 1", id), 1);
    // Bob starts at x = 5, and the first poll after his input moves him at once.
    EXPECT_EQ(bob_x(), 6);
    EXPECT_EQ(bob_x(), 6);  // within 130 ms of his move
    advance(130);
    // The stored direction stays in force: with nothing new sent, another step follows as soon as
    // 130 ms have passed.
    EXPECT_EQ(bob_x(), 7);
    struct Case {
        const char* name;
        std::string dir;
        std::string stored;
    };
    // Directions that must stop bob. Text of an unknown kind is stored as it came and moves
    // nobody, while the overlong one is stored as none.
    const Case still[] = {
        {"capital", "Up", "Up"},
        {"blank", "", ""},
        {"none", "none", "none"},
        {"too long", "rightright", "none"},
    };
    for (const auto& c : still) {
        send(bob, id, c.dir);
        EXPECT_EQ(text("SELECT dir FROM rush_inputs WHERE room_id = ? AND seat = 1", id), c.stored) << c.name;
        // 200 ms is more than the 130 ms between moves, so an x still at 7 comes from the
        // direction and not from the pause.
        advance(200);
        EXPECT_EQ(bob_x(), 7) << c.name;
    }
    // seq rises with every send, also when the direction is no valid one: one "right" and four
    // cases make 5.
    EXPECT_EQ(count("SELECT seq FROM rush_inputs WHERE room_id = ? AND seat = 1", id), 5);
    // The host's own stored row is never applied; his input moves him once.
    conn->exec("INSERT INTO rush_inputs (room_id, seat, dir, seq) VALUES (?, 0, 'right', 1)", id);
    advance(200);
    // Seat 0 still stands at its starting x = 1 after 200 ms, although its row says right.
    EXPECT_EQ(host_state(alice, id)["players"][0]["x"], 1);
    EXPECT_TRUE(ok_on(host(), "rush_input", alice, {{"roomId", id}, {"dir", "down"}}).is_null());
    // The second input falls at the same pinned instant as the first, so the 130 ms pause holds it
    // back and y goes from 1 to 2, not 3.
    EXPECT_TRUE(ok_on(host(), "rush_input", alice, {{"roomId", id}, {"dir", "down"}}).is_null());
    EXPECT_EQ(host_state(alice, id)["players"][0]["y"], 2);
    // The reader sees the host's last picture, aimed at his own seat.
    const auto seen = state_of(member(), bob, id);
    EXPECT_EQ(seen["my_seat"], 1);
    EXPECT_EQ(seen["room"]["id"], id);
    EXPECT_EQ(seen["room"]["is_host"], false);
    EXPECT_EQ(seen["room"]["member_count"], 2);
    // Bob's client has no match of its own; the positions come from the picture saved by the
    // host's latest poll.
    EXPECT_EQ(seen["players"][1]["x"], 7);
    EXPECT_EQ(seen["players"][0]["y"], 2);
    const auto mine = host_state(alice, id);
    EXPECT_EQ(mine["my_seat"], 0);
    EXPECT_EQ(mine["room"]["is_host"], true);
    const auto stranger = user("stranger");
    EXPECT_EQ(err_on(member(), "rush_state", stranger, {{"roomId", id}}), kNotInRoom);
    EXPECT_EQ(err_on(member(), "rush_input", stranger, {{"roomId", id}, {"dir", "up"}}), kNotInRoom);
    // A missing room is reported as such before membership is looked at, so bob does not get the
    // not-in-room answer.
    EXPECT_EQ(err_on(member(), "rush_state", bob, {{"roomId", id + 1000}}), "Salon introuvable");
}

TEST_F(RushMatchTest, ReadersWithoutAPictureAndHostsWithoutAMatch) {
    const auto id = room(alice, {bob});
    // Before the start: idle for everyone, and the host has no match.
    for (auto* client : {&host(), &member()}) {
        // Each client is asked by its own player, so the host's road and the reader's road are
        // both covered.
        const auto s = state_of(*client, client == &host() ? alice : bob, id);
        EXPECT_EQ(s["width"], 19);
        EXPECT_EQ(s["height"], 15);
        EXPECT_EQ(s["phase"], "collecte");
        EXPECT_EQ(s["remaining_secs"], 420);
        EXPECT_TRUE(s["players"].empty());
        EXPECT_TRUE(s["stations"].empty());
        EXPECT_TRUE(s["winner_seat"].is_null());
        EXPECT_EQ(s["finished"], false);
        EXPECT_EQ(s["my_seat"], -1);
    }
    // The host's input needs a live match, whereas a member's input before the start is simply
    // stored.
    EXPECT_EQ(err_on(host(), "rush_input", alice, {{"roomId", id}, {"dir", "up"}}), kNoMatch);
    ok_on(host(), "rush_start", alice, {{"roomId", id}});
    // A picture that is no state record fails every reader until the next save.
    conn->exec("UPDATE rush_gamestate SET snapshot = '' WHERE room_id = ?", id);
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // parser's own text open.
    EXPECT_EQ(err_on(member(), "rush_state", bob, {{"roomId", id}}).rfind("parse gamestate: ", 0), 0u);
    // The clock has not moved, yet this poll saves a new picture over the broken one, and bob can
    // read again.
    host_state(alice, id);
    EXPECT_EQ(state_of(member(), bob, id)["players"].size(), 2u);
    // A host process that lost its match answers idle states and saves none.
    host().runtime.states.find<rush::RushMatches>()->rooms.clear();
    // Kept to show below that polls without a match leave the last good picture in place for the
    // readers.
    const auto before = text("SELECT snapshot FROM rush_gamestate WHERE room_id = ?", id);
    EXPECT_EQ(host_state(alice, id)["finished"], false);
    EXPECT_EQ(err_on(host(), "rush_input", alice, {{"roomId", id}, {"dir", "up"}}), kNoMatch);
    conn->exec("UPDATE rush_rooms SET status = 'done' WHERE id = ?", id);
    // With no match to ask, finished follows the room's status: false while it is playing, true
    // once the row says done.
    EXPECT_EQ(host_state(alice, id)["finished"], true);
    EXPECT_EQ(text("SELECT snapshot FROM rush_gamestate WHERE room_id = ?", id), before);
}

TEST_F(RushMatchTest, TheEndClosesTheRoomAndPaysByRankOnce) {
    const auto dave = user("dave");
    const auto id = started(alice, {bob, carol, dave});
    // Alice and carol tie at 7, and carol's 3 carried against 0 decide it. Dave's 4 carried do not
    // count as score, so he comes last with 0.
    set_results(id, {{7, 0}, {2, 1}, {7, 3}, {0, 4}});
    // Stops at 419 s, one second short; the next second reaches exactly 420 s, which already
    // counts as the end.
    advance(kMatchMs - 1000);
    EXPECT_EQ(host_state(alice, id)["finished"], false);
    EXPECT_TRUE(rush_rows(carol).empty());
    advance(1000);
    const auto end = host_state(alice, id);
    EXPECT_EQ(end["finished"], true);
    EXPECT_EQ(end["winner_seat"], 2);
    EXPECT_EQ(end["remaining_secs"], 0);
    EXPECT_EQ(text("SELECT status FROM rush_rooms WHERE id = ?", id), "done");
    // Checked after the end and again after later polls. The rows are compared as whole lists, so
    // a second payment would fail even if it were small.
    const auto paid = [&] {
        EXPECT_EQ(rush_rows(carol), std::vector<std::string>{"rush_win:8"});
        EXPECT_EQ(rush_rows(alice), std::vector<std::string>{"rush_reward:4"});
        EXPECT_EQ(rush_rows(bob), std::vector<std::string>{"rush_reward:2"});
        EXPECT_TRUE(rush_rows(dave).empty());
        EXPECT_EQ(gems(carol), 8);
        EXPECT_EQ(gems(alice), 4);
        EXPECT_EQ(text("SELECT ref_id FROM gems_ledger WHERE user_id = ? AND reason = 'rush_win'", carol),
                  "rush:" + std::to_string(id) + ":" + std::to_string(carol));
    };
    paid();
    // Later polls and inputs of the host answer the end and pay nothing more.
    advance(5000);
    const auto again = host_state(alice, id);
    EXPECT_EQ(again["finished"], true);
    EXPECT_EQ(again["room"]["status"], "done");
    // An input after the end is accepted without an error and has no effect, unlike one to a host
    // that has no match.
    EXPECT_TRUE(ok_on(host(), "rush_input", alice, {{"roomId", id}, {"dir", "down"}}).is_null());
    EXPECT_EQ(state_of(member(), bob, id)["winner_seat"], 2);
    paid();
}

TEST_F(RushMatchTest, SmallRoomsAndTheDaysCap) {
    // Two players: the room closes, nobody is paid.
    const auto pair = started(alice, {bob});
    set_results(pair, {{5, 0}, {3, 0}});
    advance(kMatchMs);
    host_state(alice, pair);
    EXPECT_EQ(text("SELECT status FROM rush_rooms WHERE id = ?", pair), "done");
    EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger WHERE reason LIKE 'rush%'"), 0);
    // 38 rush gems today leave 2 for the winner's 8; 40 leave nothing.
    const auto dave = user("dave");
    seed_today(bob, 38);
    seed_today(carol, 40);
    const auto id = started(alice, {bob, carol, dave});
    // Bob, carol, dave and alice rank in that order. The cap cuts what is paid, not the rank:
    // carol stays second with nothing left to earn, and dave is still paid as third.
    set_results(id, {{1, 0}, {9, 0}, {4, 0}, {3, 0}});
    advance(kMatchMs);
    EXPECT_EQ(host_state(alice, id)["winner_seat"], 1);
    EXPECT_EQ(rush_rows(bob), (std::vector<std::string>{"rush_reward:38", "rush_win:2"}));
    // A reward cut to 0 writes no ledger row at all.
    EXPECT_EQ(rush_rows(carol), std::vector<std::string>{"rush_reward:40"});
    EXPECT_EQ(rush_rows(dave), std::vector<std::string>{"rush_reward:3"});  // 2, +1 for a score of 3
    EXPECT_TRUE(rush_rows(alice).empty());                                  // rank 4 with a score of 1
    // A payee whose account is gone, or whose balance cannot grow, is passed
    // over; the others are paid and the room closes.
    const auto erin = user("erin");
    const auto last = started(alice, {dave, erin});
    // This is the largest signed 32-bit value, so any reward would overflow the balance.
    conn->exec("UPDATE users SET gems = 2147483647 WHERE id = ?", dave);
    // Erin is removed only after the start, so she still holds seat 2 and takes part in the
    // ranking.
    conn->exec("DELETE FROM users WHERE id = ?", erin);
    set_results(last, {{1, 0}, {9, 0}, {4, 0}});
    advance(kMatchMs);
    EXPECT_EQ(host_state(alice, last)["finished"], true);
    EXPECT_EQ(text("SELECT status FROM rush_rooms WHERE id = ?", last), "done");
    // This is dave's row from the room before; his win here added none.
    EXPECT_EQ(rush_rows(dave), std::vector<std::string>{"rush_reward:3"});
    EXPECT_TRUE(rush_rows(erin).empty());
    // Alice gets the 2 of third place, so players who are passed over keep their ranks and nobody
    // moves up.
    EXPECT_EQ(rush_rows(alice), std::vector<std::string>{"rush_reward:2"});
}

TEST_F(RushMatchTest, TwoPayoutsOfOneRoomPayOnce) {
    const auto id = started(alice, {bob, carol});
    set_results(id, {{1, 0}, {9, 0}, {4, 0}});
    advance(kMatchMs);
    // Both polls find the match over and unpaid when they are released. The one that comes second
    // must also answer normally, not with an error.
    auto results = race(2, [&](int) { return on(host(), "rush_state", alice, {{"roomId", id}}); });
    for (const auto& r : results) {
        ASSERT_TRUE(r.ok) << r.error();
        EXPECT_EQ(r.value["finished"], true);
    }
    EXPECT_EQ(rush_rows(bob), std::vector<std::string>{"rush_win:8"});  // 5 + 1 + 1 + 3, cut to 8
    EXPECT_EQ(rush_rows(carol), std::vector<std::string>{"rush_reward:4"});
    EXPECT_EQ(rush_rows(alice), std::vector<std::string>{"rush_reward:2"});
    // The balance is checked besides the ledger: 16 here would mean that the gems were added
    // twice.
    EXPECT_EQ(gems(bob), 8);
}

TEST_F(RushMatchTest, TwoRoomsEndingTogetherKeepTheDaysCap) {
    const auto dave = user("dave");
    const auto erin = user("erin");
    // With 36 earned, 4 are left under the day's 40, while each of the two rooms would pay carol 8
    // for winning.
    seed_today(carol, 36);
    const auto first = started(alice, {carol, dave});
    const auto second = started(bob, {carol, erin});
    set_results(first, {{1, 0}, {9, 0}, {2, 0}});
    set_results(second, {{1, 0}, {9, 0}, {2, 0}});
    advance(kMatchMs);
    const std::pair<std::int32_t, std::int64_t> hosts[] = {{alice, first}, {bob, second}};
    // The racing payouts are of different rooms and share only carol, so guarding each room by
    // itself would not keep her total at 40.
    auto results = race(2, [&](int i) {
        return on(host(), "rush_state", hosts[i].first, {{"roomId", hosts[i].second}});
    });
    for (const auto& r : results) ASSERT_TRUE(r.ok) << r.error();
    EXPECT_EQ(count("SELECT COALESCE(SUM(delta), 0) FROM gems_ledger WHERE user_id = ? AND reason LIKE 'rush%'", carol),
              40);
    // One room paid her the 4 left; the other found the day spent.
    EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger WHERE user_id = ? AND reason = 'rush_win'", carol), 1);
    EXPECT_EQ(gems(carol), 4);
    // Carol's cap affects her alone: the second of each room, with a score of 2, gets the full 3.
    EXPECT_EQ(rush_rows(dave), std::vector<std::string>{"rush_reward:3"});
    EXPECT_EQ(rush_rows(erin), std::vector<std::string>{"rush_reward:3"});
}

TEST_F(RushMatchTest, AFailedPayoutIsPaidByALaterPoll) {
    const auto id = started(alice, {bob, carol});
    set_results(id, {{1, 0}, {9, 0}, {4, 0}});
    advance(kMatchMs);
    // Taking the ledger away makes the payout fail midway. It is put back right after the one
    // poll, before anything else reads it.
    conn->exec_text("RENAME TABLE gems_ledger TO gems_ledger_away");
    const auto failed = err_on(host(), "rush_state", alice, {{"roomId", id}});
    conn->exec_text("RENAME TABLE gems_ledger_away TO gems_ledger");
    EXPECT_NE(failed.find("gems_ledger"), std::string::npos) << failed;
    // Nothing of it stayed: the room still plays, nobody was paid.
    EXPECT_EQ(text("SELECT status FROM rush_rooms WHERE id = ?", id), "playing");
    EXPECT_EQ(gems(bob), 0);
    // The clock has not moved since the failure, so this poll succeeds only because the match
    // still counts as unpaid.
    EXPECT_EQ(host_state(alice, id)["finished"], true);
    EXPECT_EQ(text("SELECT status FROM rush_rooms WHERE id = ?", id), "done");
    EXPECT_EQ(rush_rows(bob), std::vector<std::string>{"rush_win:8"});
    host_state(alice, id);
    EXPECT_EQ(rush_rows(bob), std::vector<std::string>{"rush_win:8"});
}

TEST_F(RushMatchTest, CarriersAreShownToTheirOwnerUntilTheReveal) {
    const auto id = started(alice, {bob, carol});
    set_results(id, {{0, 2}, {0, 1}, {0, 0}});
    const auto revealed = [](const json& state) {
        std::vector<bool> out;
        for (const auto& p : state["players"]) out.push_back(p["revealed"].get<bool>());
        return out;
    };
    // Leaves 31 s on the clock, one second before the reveal begins at 30 s.
    advance(389'000);
    EXPECT_EQ(revealed(host_state(alice, id)), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(revealed(state_of(member(), bob, id)), (std::vector<bool>{false, true, false}));
    // Carol carries nothing, so she is not marked even in her own view.
    EXPECT_EQ(revealed(state_of(member(), carol, id)), (std::vector<bool>{false, false, false}));
    advance(1000);
    // Carol's client reads the saved picture, so the host has to poll after the clock moves or she
    // would still see the state at 389 s.
    host_state(alice, id);
    const auto seen = state_of(member(), carol, id);
    EXPECT_EQ(seen["reveal_active"], true);
    EXPECT_EQ(revealed(seen), (std::vector<bool>{true, true, false}));
}

}  // namespace
}  // namespace qzn::test
