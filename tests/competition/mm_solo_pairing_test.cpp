// The solo pairing pass called directly: who pairs with whom (a table of
// queues), what one pair writes, a pair that fails half-way leaving nothing,
// an entry cancelled while the pass claims it, and runners racing over the
// same entries.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "app/modules.hpp"
#include "app/tasks.hpp"
#include "competition/mm_solo_pairing.hpp"
#include "mm_solo_support.hpp"
#include "support/loop_turns.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

using namespace std::chrono_literals;

class MmSoloPairingTest : public test::MmSoloTest {
protected:
    void SetUp() override {
        MmSoloTest::SetUp();
        for (int i = 0; i < 10; ++i) players.push_back(user("p" + std::to_string(i)));
    }
    // The matches as (player A, player B) pairs.
    std::set<std::pair<std::int32_t, std::int32_t>> matches() {
        // A set, so the order of rows does not matter. Two rows with the same pair would show as
        // one, which is why the racing test counts rows instead.
        std::set<std::pair<std::int32_t, std::int32_t>> out;
        for (const auto& row : conn->query("SELECT player_a, player_b FROM matchmaking_matches"))
            out.emplace(row.i32(0), row.i32(1));
        return out;
    }
    std::vector<std::int32_t> players;
};

TEST(MmSoloWindow, WidensEveryThirtySecondsOnTheDatabaseClock) {
    // The window starts at 100 and grows by 50 for each full 30 s: 95 s hold three steps, 100 + 3
    // × 50 = 250, and 3000 s hold a hundred, giving 5100. A negative wait, from a join time ahead
    // of the pass, counts as none.
    const std::pair<std::int64_t, std::int32_t> windows[] = {{-60, 100}, {0, 100},  {29, 100}, {30, 150},
                                                             {59, 150},  {60, 200}, {95, 250}, {3000, 5100}};
    for (const auto& [waited, window] : windows) EXPECT_EQ(rating_window(waited), window) << waited;
    // A huge wait must stop at the largest 32-bit value; an overflow could make the window
    // negative and let nobody fit.
    EXPECT_EQ(rating_window(std::int64_t{1} << 60), std::numeric_limits<std::int32_t>::max());

    struct Case {
        const char* name;
        WaitingEntry b;
        std::int64_t a_waited;
        bool fit;
    };
    const WaitingEntry a{1, 10, "g1", "chess", "solo", 1500, 0};
    // The wider of the two windows decides. In the 1350 case A has just joined with a window of
    // 100, but B waited 60 s and has 200, so a difference of 150 fits. The group is compared with
    // regard to case: "G1" is not "g1".
    const Case cases[] = {
        {"difference 100 at windows 100", {2, 11, "g1", "chess", "solo", 1600, 0}, 0, true},
        {"difference 101 at windows 100", {2, 11, "g1", "chess", "solo", 1601, 0}, 0, false},
        {"150 after 29 s", {2, 11, "g1", "chess", "solo", 1650, 0}, 29, false},
        {"150 after 30 s", {2, 11, "g1", "chess", "solo", 1650, 0}, 30, true},
        {"the other's wider window counts", {2, 11, "g1", "chess", "solo", 1350, -60}, 0, true},
        {"same player", {2, 10, "g1", "chess", "solo", 1500, 0}, 0, false},
        {"other group", {2, 11, "G1", "chess", "solo", 1500, 0}, 0, false},
        {"other game", {2, 11, "g1", "go", "solo", 1500, 0}, 0, false},
        {"other mode", {2, 11, "g1", "chess", "duo", 1500, 0}, 0, false},
    };
    for (const auto& c : cases) {
        // The pass time is `now`; A joined `a_waited` seconds before it.
        const std::int64_t now = 1'000'000;
        auto first = a;
        first.joined_ts = now - c.a_waited;
        auto second = c.b;
        second.joined_ts = now + c.b.joined_ts;  // b.joined_ts holds minus its wait
        EXPECT_EQ(solo_entries_fit(first, second, now), c.fit) << c.name;
    }
}

TEST_F(MmSoloPairingTest, PairsTheFirstFittingLaterEntryOfTheSameKeys) {
    // The defaults let a case name only the key in which it differs from the rest.
    struct Seeded {
        int who;
        std::int32_t rating;
        int age;
        std::string group = "g1";
        std::string game = "chess";
        std::string mode = "solo";
    };
    struct Case {
        const char* name;
        std::vector<Seeded> queue;
        std::set<std::pair<int, int>> pairs;  // indexes into `players`
    };
    // Entries of one key are taken by rating, then by join time, not in the order they were
    // queued. In the three-entry case 1500 takes 1510 and 1520 is left over. The waits of 65 s and
    // 45 s lie inside a 30 s step, so a second or two lost on a slow machine does not change the
    // window.
    const Case cases[] = {
        {"nobody waits", {}, {}},
        {"one entry", {{0, 1500, 0}}, {}},
        {"1500 and 1600 just joined; the lower rated is A", {{1, 1600, 0}, {0, 1500, 0}}, {{0, 1}}},
        {"1500 and 1650 just joined", {{0, 1500, 0}, {1, 1650, 0}}, {}},
        {"1650 after the older waited 60 s", {{0, 1500, 65}, {1, 1650, 0}}, {{0, 1}}},
        {"1650 when the newer waited 45 s", {{0, 1500, 0}, {1, 1650, 45}}, {{0, 1}}},
        {"1500 and 1601", {{0, 1500, 0}, {1, 1601, 0}}, {}},
        {"three entries: the first two", {{2, 1520, 0}, {0, 1500, 0}, {1, 1510, 0}}, {{0, 1}}},
        {"one player twice", {{0, 1500, 0}, {0, 1500, 0}}, {}},
        {"other group", {{0, 1500, 200}, {1, 1500, 200, "g2"}}, {}},
        {"other game", {{0, 1500, 200}, {1, 1500, 200, "g1", "go"}}, {}},
        {"other mode", {{0, 1500, 200}, {1, 1500, 200, "g1", "chess", "duo"}}, {}},
        {"each key pairs on its own",
         {{0, 1500, 0}, {1, 1500, 0, "g2"}, {2, 1550, 0}, {3, 1540, 0, "g2"}},
         {{0, 2}, {1, 3}}},
        {"equal ratings: the earliest joined first", {{0, 1500, 0}, {1, 1500, 10}, {2, 1500, 5}}, {{1, 2}}},
    };
    for (const auto& c : cases) {
        // Both tables are emptied, so entries left waiting by one case cannot pair with those of
        // the next.
        exec("DELETE FROM matchmaking_queue");
        exec("DELETE FROM matchmaking_matches");
        std::vector<std::int64_t> ids;
        // The ids keep the order of the queue, so the status check below can match ids[i] with its
        // seeded entry.
        for (const auto& s : c.queue) ids.push_back(entry(players[s.who], s.rating, s.age, s.group, s.game, s.mode));
        pass();
        std::set<std::pair<std::int32_t, std::int32_t>> expected;
        std::set<int> paired;
        for (const auto& [a, b] : c.pairs) {
            expected.emplace(players[a], players[b]);
            paired.insert(a);
            paired.insert(b);
        }
        EXPECT_EQ(matches(), expected) << c.name;
        for (std::size_t i = 0; i < c.queue.size(); ++i) {
            // Entries left over must still be 'waiting', so the next pass can take them up. Going
            // by player works because no case pairs a player who has two entries.
            EXPECT_EQ(status_of(ids[i]), paired.count(c.queue[i].who) ? "matched" : "waiting")
                << c.name << " entry " << i;
        }
    }
}

TEST_F(MmSoloPairingTest, APairWritesTheMatchAndAFullPartyOfTwo) {
    EXPECT_EQ(mm_solo_pairing_module().loops[0].name, "pair_solo_queue");
    const auto a = players[0];
    const auto b = players[1];
    // B is queued first and has waited longer, yet must come out as player B: the lower rating,
    // 1490, makes player A. The difference of 90 fits the starting window of 100.
    const auto entry_b = entry(b, 1580, 3, "g1", "chess", "duo");
    const auto entry_a = entry(a, 1490, 1, "g1", "chess", "duo");
    pass();
    const auto m = conn->query_one(
        "SELECT id, group_id, game_slug, mode, party_id, player_a, player_b, rating_a_before, rating_b_before, "
        "rating_a_after, winner_user_id, ended_at FROM matchmaking_matches");
    ASSERT_TRUE(m);
    const auto match_id = m->i64("id");
    const auto party_id = m->i64("party_id");
    EXPECT_EQ(m->str("group_id") + m->str("game_slug") + m->str("mode"), "g1chessduo");
    EXPECT_EQ(m->i32("player_a"), a);
    EXPECT_EQ(m->i32("player_b"), b);
    EXPECT_EQ(m->i32("rating_a_before"), 1490);
    EXPECT_EQ(m->i32("rating_b_before"), 1580);
    // The pass only opens the match; the result columns stay NULL until it is played.
    EXPECT_TRUE(m->is_null("rating_a_after") && m->is_null("winner_user_id") && m->is_null("ended_at"));
    for (auto id : {entry_a, entry_b}) {
        // Both entries must point to the same match and the same party, not merely be marked as
        // matched.
        EXPECT_EQ(text("SELECT CONCAT(status, ' ', match_id, ' ', party_id) FROM matchmaking_queue WHERE id = ?", id),
                  fmt::format("matched {} {}", match_id, party_id));
    }
    const auto p = conn->query_one(
        "SELECT group_id, party_type, host_user_id, title, game_slug, capacity, status, public_code FROM "
        "group_parties WHERE id = ?",
        party_id);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->str("group_id"), "g1");
    EXPECT_EQ(p->str("party_type"), "matchmaking");
    EXPECT_EQ(p->i32("host_user_id"), a);
    EXPECT_EQ(p->str("title"), fmt::format("Match · chess · {} vs {}", a, b));
    EXPECT_EQ(p->str("game_slug"), "chess");
    EXPECT_EQ(p->i32("capacity"), 2);
    EXPECT_EQ(p->str("status"), "open");
    EXPECT_EQ(p->str("public_code").size(), 8u);
    // GROUP_CONCAT sorts by id, so the expected text puts the smaller id first, whichever of the
    // two is the host.
    EXPECT_EQ(
        text("SELECT GROUP_CONCAT(user_id ORDER BY user_id) FROM group_party_members WHERE party_id = ?", party_id),
        fmt::format("{},{}", std::min(a, b), std::max(a, b)));
    // What every party is given: its default channel, roles, the host as owner.
    EXPECT_EQ(text("SELECT name FROM party_channels WHERE party_id = ?", party_id), "général");
    EXPECT_GE(count("SELECT COUNT(*) FROM party_roles WHERE party_id = ?", party_id), 2);
    EXPECT_EQ(text("SELECT r.name FROM party_role_members m JOIN party_roles r ON r.id = m.role_id WHERE m.party_id "
                   "= ? AND m.user_id = ?",
                   party_id, a),
              "owner");
    // A later pass finds nothing more to do.
    pass();
    EXPECT_EQ(count("SELECT COUNT(*) FROM matchmaking_matches"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_parties"), 1);
}

TEST_F(MmSoloPairingTest, AFailingPartyInsertLeavesNothingAndTheFirstTriesItsNextCandidate) {
    const auto a = players[0];
    const auto b = players[1];
    const auto c = players[2];
    // The party's title ends in the two player ids, "… a vs b", so this refuses only a party with
    // b in second place. The insert then fails in the middle of a pair, and all that the attempt
    // had written must be taken back.
    conn->exec_text(fmt::format(
        "CREATE TRIGGER mm_refuse_party BEFORE INSERT ON group_parties FOR EACH ROW BEGIN IF NEW.title LIKE '% vs "
        "{}' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'party refused'; END IF; END",
        b));
    // With 1500, 1510 and 1520 all within 100 of each other, a tries b first, fails on the
    // trigger, and must go on to c in the same pass.
    const auto entry_a = entry(a, 1500);
    const auto entry_b = entry(b, 1510);
    const auto entry_c = entry(c, 1520);
    pass();
    // The trigger belongs to the table, not to the test, so it is removed before it can refuse a
    // party in a later one.
    conn->exec_text("DROP TRIGGER mm_refuse_party");
    EXPECT_EQ(matches(), (std::set<std::pair<std::int32_t, std::int32_t>>{{a, c}}));
    EXPECT_EQ(status_of(entry_a), "matched");
    EXPECT_EQ(status_of(entry_c), "matched");
    EXPECT_EQ(status_of(entry_b), "waiting");
    // The claim on b went back with the failed party: his entry waits again and names no match.
    EXPECT_EQ(count("SELECT COUNT(*) FROM matchmaking_queue WHERE id = ? AND match_id IS NULL", entry_b), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_parties"), 1);
    // Two members are those of the one party that was made; a leftover from the failed attempt
    // would raise the count.
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_party_members"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_party_members WHERE user_id = ?", b), 0);
}

TEST_F(MmSoloPairingTest, AnEntryCancelledWhileThePassClaimsItStaysCancelled) {
    const auto entry_a = entry(players[0], 1500);
    const auto entry_b = entry(players[1], 1510);
    const auto entry_c = entry(players[2], 1520);
    // B's player leaves while the pass is about to claim B: his row is held
    // until the pass waits on it, then cancelled.
    auto leaver = database().connect();
    leaver->exec_text("START TRANSACTION");
    // The lock lasts until the COMMIT. It stops updates by others but not their plain reads, so
    // the pass can see B as waiting and then block when it tries to claim him.
    leaver->query("SELECT id FROM matchmaking_queue WHERE id = ? FOR UPDATE", entry_b);
    // Runs on its own thread, since the pass blocks on the held row until this thread commits.
    auto running = std::async(std::launch::async, [&] { pass(); });
    // The pass has read B as waiting once its claim runs (and waits on B).
    const auto claiming = [&] {
        // Looks in the server's process list for the claim statement by its opening words, within
        // this test's database. The query itself begins with SELECT, so it does not find itself.
        return conn
            ->query_text(
                "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = DATABASE() AND INFO LIKE 'UPDATE "
                "matchmaking_queue SET status = ''matched''%'")
            .front()
            .i64(0);
    };
    // A busy server may not show the claim in time: then the leave commits
    // first and the pass reads B as cancelled, which must end the same way.
    const auto deadline = std::chrono::steady_clock::now() + test::scaled(20s);
    while (claiming() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    leaver->exec("UPDATE matchmaking_queue SET status = 'cancelled' WHERE id = ?", entry_b);
    leaver->exec_text("COMMIT");
    // Has to come after the COMMIT, or it would wait for a pass that waits on the lock held here.
    // It also rethrows whatever the pass threw.
    running.get();
    // Once the lock is gone the claim must look at the status again and leave the cancelled row
    // alone. A is not lost with it: he goes on to C, 20 points away.
    EXPECT_EQ(status_of(entry_b), "cancelled");
    EXPECT_EQ(count("SELECT COUNT(*) FROM matchmaking_queue WHERE id = ? AND match_id IS NULL", entry_b), 1);
    EXPECT_EQ(status_of(entry_a), "matched");
    EXPECT_EQ(status_of(entry_c), "matched");
    EXPECT_EQ(matches(), (std::set<std::pair<std::int32_t, std::int32_t>>{{players[0], players[2]}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_parties"), 1);
}

TEST_F(MmSoloPairingTest, RunnersRacingOverTheSameEntriesMakeEachMatchOnce) {
    std::vector<std::int64_t> ids;
    // Equal ratings let each player fit any other, so the runners compete for the same entries and
    // ten players must give five matches.
    for (auto p : players) ids.push_back(entry(p, 1500));
    constexpr int kRunners = 4;
    std::atomic<int> ready{0};
    std::vector<std::future<void>> runners;
    for (int i = 0; i < kRunners; ++i) {
        runners.push_back(std::async(std::launch::async, [&] {
            ++ready;
            while (ready < kRunners) std::this_thread::yield();
            pass();
        }));
    }
    for (auto& r : runners) r.get();
    // A pair a runner gave up on (a deadlock victim) is made by the next pass.
    pass();
    // The exact totals would show both a pair made twice and rows left behind by an attempt that
    // was given up.
    EXPECT_EQ(count("SELECT COUNT(*) FROM matchmaking_matches"), 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_parties"), 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_party_members"), 10);
    EXPECT_EQ(count("SELECT COUNT(*) FROM matchmaking_queue WHERE status = 'matched' AND match_id IS NOT NULL"), 10);
    // Each player in exactly one match, on the side his entry says.
    EXPECT_EQ(count("SELECT COUNT(DISTINCT u) FROM (SELECT player_a AS u FROM matchmaking_matches UNION ALL SELECT "
                    "player_b FROM matchmaking_matches) s"),
              10);
    EXPECT_EQ(count("SELECT COUNT(*) FROM matchmaking_queue q JOIN matchmaking_matches m ON m.id = q.match_id AND "
                    "(m.player_a = q.user_id OR m.player_b = q.user_id) AND m.party_id = q.party_id"),
              10);
}

TEST_F(MmSoloPairingTest, TheBoundLoopFirstPairsFiveSecondsAfterStart) {
    using test::SkippingClock;
    const BackgroundLoop* loop = nullptr;
    for (const auto& l : background_loops())
        if (l.name == "pair_solo_queue") loop = &l;
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->tag, "matchmaking tick");
    std::vector<LoopPassFn> bound;
    for (const auto* module : all_modules())
        for (const auto& binding : module->loops)
            if (binding.name == "pair_solo_queue") bound.push_back(binding.pass);
    // Exactly one binding under this name is accepted, so a second module running the same pass
    // would fail here.
    EXPECT_EQ(bound, (std::vector<LoopPassFn>{pair_solo_queue}));

    entry(players[0], 1500);
    entry(players[1], 1500);
    SkippingClock clock(2);
    std::vector<std::pair<long, std::int64_t>> passes;  // seconds after start, entries waiting before
    std::stop_source stop;
    run_periodic(
        loop->period,
        [&] {
            // Measured on the clock handed to run_periodic, not on real time, so the expected
            // seconds can be exact.
            const auto at = std::chrono::duration_cast<std::chrono::seconds>(clock.now() - clock.start).count();
            // Counted before the pass, so the first entry shows who was waiting and the second
            // what the first pass left.
            passes.emplace_back(at, count("SELECT COUNT(*) FROM matchmaking_queue WHERE status = 'waiting'"));
            pass();
        },
        clock, stop.get_token(), loop->first);
    // The first pass comes after one full period of 5 s, not at the start, and finds both players.
    // The one at 10 s finds the queue empty.
    EXPECT_EQ(passes, (std::vector<std::pair<long, std::int64_t>>{{5, 2}, {10, 0}}));
}

TEST_F(MmSoloPairingTest, ClientsTickingTogetherRunOnePassPerTurn) {
    const std::string url = database().url();
    std::vector<std::unique_ptr<Backend>> clients;
    // Three backends on one database act as three clients whose loops tick together.
    for (int i = 0; i < 3; ++i) clients.push_back(std::make_unique<Backend>([url] { return url; }, 2));
    {
        auto ctx = test::routine_ctx(*backend_);
        // A first claim records the loop's turn, so that the UPDATE below can make it due without
        // waiting 5 s.
        claim_loop_turn(ctx, "pair_solo_queue", 5s);
    }
    for (int turn = 0; turn < 2; ++turn) {
        exec("UPDATE background_task_turns SET next_due_at = NOW(3) WHERE name = 'pair_solo_queue'");
        // Each turn brings two new players, 0 and 1, then 2 and 3, so its single pass has exactly
        // one pair to make.
        entry(players[2 * turn], 1500);
        entry(players[2 * turn + 1], 1500);
        const auto passes = test::passes_of_ticks_together(clients, "pair_solo_queue", 5s, 2, pair_solo_queue);
        EXPECT_EQ(passes, 1) << "turn " << turn;
        // One match after the first turn and two after the second: the one pass did its work, and
        // the other clients added nothing.
        EXPECT_EQ(count("SELECT COUNT(*) FROM matchmaking_matches"), turn + 1);
    }
}

}  // namespace
}  // namespace qzn
