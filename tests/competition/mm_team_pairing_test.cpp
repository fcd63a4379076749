// The team pairing pass called directly: who is paired with whom, the match
// and member rows it writes, a pair given up as a whole, and runners racing.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "competition/mm_team_pairing.hpp"
#include "competition/mm_team_ratings.hpp"
#include "mm_team_support.hpp"

namespace qzn::test {
namespace {

// Fills the team queue, runs the pairing pass and reads the queue, match and member tables to see
// what it did. `duo` gives each entry members of its own, so players are shared only where a test
// builds that on purpose. Two tests add a second connection or a second runner to show that an
// entry is claimed once and a withdrawn one is left alone. The rating window and the party
// average, which decide who fits whom, are also checked by direct calls.
class MmTeamPairing : public MmTeamTest {
protected:
    // A party of two new members; its id.
    std::int64_t duo() {
        // The counter goes up once per party and both names use it, giving h1 with m1, then h2
        // with m2, so names never collide within a test.
        const auto host = user("h" + std::to_string(++made_));
        return team(host, {user("m" + std::to_string(made_))});
    }
    std::int64_t matches() { return count("SELECT COUNT(*) FROM mm_team_match"); }
    int made_ = 0;
};

TEST_F(MmTeamPairing, WindowGrowsWithTheWait) {
    struct Case {
        std::int64_t waited;
        std::int32_t window;
    };
    // The window starts at 100 and gains 50 for each full 30 seconds: 29 s still gives 100, 30 s
    // gives 150 and 60 s gives 200. A joining time 40 s in the future counts as no wait.
    const Case cases[] = {{0, 100}, {29, 100}, {30, 150}, {59, 150}, {60, 200}, {-40, 100}};
    for (const auto& c : cases) EXPECT_EQ(team_rating_window(1'000'000, 1'000'000 - c.waited), c.window) << c.waited;
}

TEST_F(MmTeamPairing, WhoFitsWhom) {
    struct Case {
        const char* what;
        std::int32_t rating_b;
        int aged;  // seconds the second entry has waited
        const char* mode_b;
        std::int32_t size_b;
        const char* game_b;
        const char* group_b;
        bool paired;
    };
    // The window's edge is included: a gap of 100 pairs and 101 does not. Only the second entry is
    // aged, so one long wait is enough to widen the window for both. Using 28 s and not 29 leaves
    // the clock room to tick before the pass runs. The last four cases have equal ratings, so only
    // the named difference can keep them apart.
    const Case cases[] = {
        {"1500 and 1600, fresh", 1600, 0, "2v2", 2, "cs2", "G1", true},
        {"1500 and 1601, fresh", 1601, 0, "2v2", 2, "cs2", "G1", false},
        {"1500 and 1601, 28 s", 1601, 28, "2v2", 2, "cs2", "G1", false},
        {"1500 and 1601, 30 s", 1601, 30, "2v2", 2, "cs2", "G1", true},
        {"other format", 1500, 0, "3v3", 2, "cs2", "G1", false},
        {"other size", 1500, 0, "2v2", 3, "cs2", "G1", false},
        {"other game", 1500, 0, "2v2", 2, "valorant", "G1", false},
        {"other group", 1500, 0, "2v2", 2, "cs2", "G2", false},
    };
    for (const auto& c : cases) {
        // Entries left waiting by an earlier case could pair with the new ones, so each case
        // starts with an empty queue.
        sql("DELETE FROM mm_team_queue");
        sql("DELETE FROM mm_team_match");
        const auto a = waiting(duo(), 1500);
        const auto b = waiting(duo(), c.rating_b, c.mode_b, c.size_b, c.game_b, c.group_b);
        if (c.aged) age(b, c.aged);
        run_pairing();
        EXPECT_EQ(matches(), c.paired ? 1 : 0) << c.what;
        EXPECT_EQ(status_of(a), c.paired ? "matched" : "waiting") << c.what;
        EXPECT_EQ(status_of(b), c.paired ? "matched" : "waiting") << c.what;
    }
    // A single entry gives nothing, and no error.
    sql("DELETE FROM mm_team_queue");
    waiting(duo(), 1500);
    sql("DELETE FROM mm_team_match");
    run_pairing();
    EXPECT_EQ(matches(), 0);
}

TEST_F(MmTeamPairing, TheMatchAndItsMembers) {
    const auto shared = user("commun");
    const auto host_a = user("hote_a");
    const auto host_b = user("hote_b");
    const auto party_low = team(host_a, {shared});
    const auto party_high = team(host_b, {shared});
    // The host's own rating differs from his entry's 1500 on purpose, to tell the stored average
    // from a recomputed one.
    rate(host_a, "cs2", 1700);
    // Three fitting entries: the first two play, the higher one waits on.
    const auto high = waiting(party_high, 1540);
    const auto low = waiting(party_low, 1500);
    const auto mid = waiting(duo(), 1520);
    run_pairing();
    ASSERT_EQ(matches(), 1);
    EXPECT_EQ(status_of(low), "matched");
    EXPECT_EQ(status_of(mid), "matched");
    EXPECT_EQ(status_of(high), "waiting");
    // The table holds a single match at this point, so the query needs no filter.
    auto match = conn->query_one(
        "SELECT id, game_slug, mode, team_a_party_id, team_a_avg_rating, team_b_avg_rating, status, team_a_group_id, "
        "team_b_group_id, is_tournament FROM mm_team_match");
    EXPECT_EQ(match->i64("team_a_party_id"), party_low);  // the lower average plays as A
    EXPECT_EQ(match->i32("team_a_avg_rating"), 1500);     // the averages at join, not recomputed
    EXPECT_EQ(match->i32("team_b_avg_rating"), 1520);
    EXPECT_EQ(match->str("status"), "pending");
    EXPECT_EQ(match->str("team_a_group_id"), "G1");
    EXPECT_EQ(match->str("team_b_group_id"), "G1");
    EXPECT_EQ(match->i64("is_tournament"), 0);
    const auto match_id = match->i64("id");
    EXPECT_EQ(count("SELECT COUNT(*) FROM mm_team_queue WHERE match_id = ?", match_id), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM mm_team_match_members WHERE match_id = ?", match_id), 4);
    // Member rows keep each player's own rating, not the party's average: 1700 for the rated host
    // and 1500 for a player without a rating.
    EXPECT_EQ(count("SELECT rating_before FROM mm_team_match_members WHERE user_id = ?", host_a), 1700);
    EXPECT_EQ(count("SELECT rating_before FROM mm_team_match_members WHERE user_id = ?", shared), 1500);

    // The shared member plays once, in team A.
    sql("DELETE FROM mm_team_queue");
    const auto a = waiting(party_low, 1500);
    const auto b = waiting(party_high, 1500);
    run_pairing();
    // The first match and its members are still in the tables, so the checks from here on go by
    // match id.
    const auto second = count("SELECT match_id FROM mm_team_queue WHERE id = ?", a);
    EXPECT_EQ(count("SELECT match_id FROM mm_team_queue WHERE id = ?", b), second);
    EXPECT_EQ(text("SELECT team FROM mm_team_match_members WHERE match_id = ? AND user_id = ?", second, shared), "A");
    // Two parties of two with one player in common make three rows: the two hosts and the shared
    // member once.
    EXPECT_EQ(count("SELECT COUNT(*) FROM mm_team_match_members WHERE match_id = ?", second), 3);

    // A party without members is still paired, without member rows.
    sql("DELETE FROM mm_team_queue");
    const auto empty = duo();
    sql(fmt::format("DELETE FROM group_party_members WHERE party_id = {}", empty));
    waiting(empty, 1500);
    const auto full = waiting(duo(), 1500);
    run_pairing();
    const auto third = count("SELECT match_id FROM mm_team_queue WHERE id = ?", full);
    // `count` turns a NULL match id into 0, so a positive number means the entry was paired.
    EXPECT_GT(third, 0);
    // The two sides are added up because either party may have become team A; the two rows are the
    // full party's.
    EXPECT_EQ(count("SELECT COUNT(*) FROM mm_team_match_members WHERE match_id = ? AND team = 'A'", third) +
                  count("SELECT COUNT(*) FROM mm_team_match_members WHERE match_id = ? AND team = 'B'", third),
              2);
}

TEST_F(MmTeamPairing, AFailingMemberInsertLeavesNothing) {
    const auto a = waiting(duo(), 1500);
    const auto b = waiting(duo(), 1500);
    // The trigger makes every member insert fail, so the pass breaks while it is writing a pair.
    // The match row and both claims must then be undone together.
    sql("CREATE TRIGGER refuse_members BEFORE INSERT ON mm_team_match_members FOR EACH ROW SIGNAL SQLSTATE '45000' "
        "SET MESSAGE_TEXT = 'refus'");
    run_pairing();
    EXPECT_EQ(matches(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM mm_team_match_members"), 0);
    EXPECT_EQ(status_of(a), "waiting");
    EXPECT_EQ(status_of(b), "waiting");
    EXPECT_EQ(count("SELECT COUNT(*) FROM mm_team_queue WHERE match_id IS NOT NULL"), 0);
    // The trigger belongs to the schema and would outlive any clearing of rows. With it gone the
    // same two entries pair, which shows that the failure left them usable.
    sql("DROP TRIGGER refuse_members");
    run_pairing();
    EXPECT_EQ(matches(), 1);
}

TEST_F(MmTeamPairing, AnEntryWithdrawnAfterTheReadStaysWithdrawn) {
    const auto a = waiting(duo(), 1500);
    const auto b = waiting(duo(), 1500);
    const auto c = waiting(duo(), 1500);
    // The withdrawal holds the row while the pass reads the queue; the pass's
    // claim then waits for it and finds the entry cancelled.
    auto other = database().connect();
    // The update stays uncommitted, so the row is locked while a plain read elsewhere still sees
    // it as waiting.
    other->exec_text("START TRANSACTION");
    other->exec("UPDATE mm_team_queue SET status = 'cancelled' WHERE id = ?", a);
    auto pass = std::async(std::launch::async, [&] { run_pairing(); });
    // Gives the pass time to read the queue and reach the locked row. If the commit came first,
    // the pass would read the entry as cancelled already and never have to wait for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    other->exec_text("COMMIT");
    // Waits for the pass to finish and rethrows anything it threw, before the tables are read.
    pass.get();
    EXPECT_EQ(status_of(a), "cancelled");
    EXPECT_EQ(count("SELECT COUNT(*) FROM mm_team_queue WHERE id = ? AND match_id IS NULL", a), 1);
    // The two others still play each other in that pass.
    EXPECT_EQ(status_of(b), "matched");
    EXPECT_EQ(status_of(c), "matched");
    EXPECT_EQ(matches(), 1);
}

TEST_F(MmTeamPairing, TwoRunnersMakeOneMatch) {
    for (int round = 0; round < 5; ++round) {
        sql("DELETE FROM mm_team_queue");
        sql("DELETE FROM mm_team_match");
        waiting(duo(), 1500);
        waiting(duo(), 1550);
        std::promise<void> go;
        // A shared future lets both runners wait on the same promise, so they start as close
        // together as possible.
        auto start = go.get_future().share();
        auto runner = [&] {
            start.wait();
            run_pairing();
        };
        auto first = std::async(std::launch::async, runner);
        auto second = std::async(std::launch::async, runner);
        go.set_value();
        first.get();
        second.get();
        // If both passes claimed the pair there would be two matches and eight member rows instead
        // of one and four.
        EXPECT_EQ(matches(), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM mm_team_match_members"), 4);
        // The count above covers the whole table, so the rows must go before the next round.
        sql("DELETE FROM mm_team_match_members");
    }
}

TEST_F(MmTeamPairing, PartyAverageLeavesUnratedMembersOut) {
    auto ctx = routine_ctx(*backend_);
    const auto nobody = duo();
    sql(fmt::format("DELETE FROM group_party_members WHERE party_id = {}", nobody));
    // A party without members falls back to 1500 instead of dividing by zero.
    EXPECT_EQ(party_avg_rating(ctx, nobody, "cs2"), 1500);
    const auto host = user("hote");
    const auto guest = user("invite");
    const auto party_id = team(host, {guest});
    EXPECT_EQ(party_avg_rating(ctx, party_id, "cs2"), 1500);
    rate(host, "cs2", 1600);
    // The unrated guest is left out. Counting him at 1500 would give (1600 + 1500) / 2 = 1550.
    EXPECT_EQ(party_avg_rating(ctx, party_id, "cs2"), 1600);
    rate(guest, "cs2", 1501);
    // (1600 + 1501) / 2 is 1550.5, and the half is dropped.
    EXPECT_EQ(party_avg_rating(ctx, party_id, "cs2"), 1550);
    // Ratings are kept per game, so the cs2 ones do not count for another game.
    EXPECT_EQ(party_avg_rating(ctx, party_id, "valorant"), 1500);
}

}  // namespace
}  // namespace qzn::test
