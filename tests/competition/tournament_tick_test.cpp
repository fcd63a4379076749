// The tournament tick: the check-in opened 30 minutes ahead, the start with
// its seeds, lineups, bracket and walk-overs, the cancellation of a
// tournament short of parties, the round robin opened at once, two clients
// starting one tournament, and one pass per period across clients.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/modules.hpp"
#include "app/tasks.hpp"
#include "competition/tournament_tick.hpp"
#include "support/loop_turns.hpp"
#include "tournament_support.hpp"

namespace qzn {
namespace {

using namespace std::chrono_literals;

// Reads brackets by seed rather than by party id, so the expected draws can be written down
// without knowing which ids the database handed out.
class TournamentTickTest : public test::TournamentTest {
protected:
    // "slot1-slot2 state" of every first-round winners' match, as seeds.
    std::vector<std::string> first_round(std::int64_t t) {
        std::vector<std::string> out;
        // The left joins keep matches with an empty slot or no winner, and those read as seed 0.
        // The last number is the winner's seed: "1-0 finished 1" is seed 1 passing without an
        // opponent, "8-9 ready 0" is a full match still to be played.
        for (const auto& row : conn->query(
                 "SELECT m.id, m.state, COALESCE(a.seed, 0) AS s1, COALESCE(b.seed, 0) AS s2, COALESCE(w.seed, 0) AS "
                 "sw FROM tournament_matches m LEFT JOIN tournament_participants a ON a.tournament_id = "
                 "m.tournament_id "
                 "AND a.party_id = m.slot1_party_id LEFT JOIN tournament_participants b ON b.tournament_id = "
                 "m.tournament_id AND b.party_id = m.slot2_party_id LEFT JOIN tournament_participants w ON "
                 "w.tournament_id = m.tournament_id AND w.party_id = m.winner_party_id WHERE m.tournament_id = ? AND "
                 "m.bracket = 'winners' AND m.round = 1 ORDER BY m.position",
                 t))
            out.push_back(fmt::format("{}-{} {} {}", row.i64("s1"), row.i64("s2"), row.str("state"), row.i64("sw")));
        return out;
    }
    std::int64_t seed_of(std::int64_t t, std::int64_t party) {
        // A party that was never seeded gives 0, which no seeded party has since seeds start at 1.
        return count("SELECT COALESCE(seed, 0) FROM tournament_participants WHERE tournament_id = ? AND party_id = ?",
                     t, party);
    }
};

TEST_F(TournamentTickTest, CheckInOpensThirtyMinutesAhead) {
    const auto soon = tournament();
    const auto later = tournament();
    const auto ahead = tournament();
    starts_in(soon, 20);
    starts_in(later, 40);
    starts_in(ahead, 10);
    // Already in check-in with ten minutes left: the state alone must not start it, the start time
    // has to be reached too.
    set_state(ahead, "check_in");
    tick();
    EXPECT_EQ(tournament_state(soon), "check_in");
    EXPECT_EQ(tournament_state(later), "registration");
    EXPECT_EQ(tournament_state(ahead), "check_in");  // not started before its time
    // Counts across all three tournaments, so a bracket drawn for any of them would show.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tournament_matches"), 0);
}

TEST_F(TournamentTickTest, StartsOrCancelsByCheckedInParties) {
    // The pairs sit on both sides of the minimum: with 8 places, 3 parties cancel and 4 start;
    // with 4 places, 1 cancels and 2 start. An elimination bracket is drawn for its places, so 4
    // parties in 8 places still give 4 + 2 + 1 = 7 matches. A round robin is drawn for the parties
    // present: 5 of them give 5 * 4 / 2 = 10.
    const struct {
        const char* format;
        int places;
        int checked_in;
        const char* state;
        int matches;
    } cases[] = {
        {"single_elimination", 8, 3, "cancelled", 0},  {"single_elimination", 8, 4, "running", 7},
        {"double_elimination", 4, 1, "cancelled", 0},  {"double_elimination", 4, 2, "running", 7},
        {"single_elimination", 16, 7, "cancelled", 0}, {"round_robin", 8, 5, "running", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {} {}", c.format, c.places, c.checked_in));
        const auto t = tournament(c.format, c.places);
        const auto entered = parties(c.checked_in);
        const auto idle = parties(1);
        // Registered before enter() moves the state to check-in. The extra party shows that
        // registrations do not count towards the minimum: 3 checked in plus this one makes 4
        // registered, and the 8-place tournament is still cancelled.
        ok("tournament_v1_register_party", entry_args(t, idle[0]));  // never checks in
        enter(t, entered);
        starts_in(t, -1);
        tick();
        EXPECT_EQ(tournament_state(t), c.state);
        EXPECT_EQ(count("SELECT COUNT(*) FROM tournament_matches WHERE tournament_id = ?", t), c.matches);
        // The comparison in SQL is 1 or 0 and has to equal the bound flag: a running tournament
        // must have no finishing time, a cancelled one must have it.
        EXPECT_EQ(count("SELECT COUNT(*) FROM tournaments WHERE id = ? AND (finished_at IS NULL) = ?", t,
                        std::string(c.state) == "running"),
                  1);
    }
}

TEST_F(TournamentTickTest, SeedsByAverageRatingAndLeavesOutTheAbsent) {
    const auto t = tournament("single_elimination", 8, 2);
    const auto p = parties(5, 2);
    // Ordered by user id, the order the stored lineup is expected in. It returns nothing for a
    // party without members, so p[1] must not be indexed once it is emptied below.
    const auto members = [&](std::int64_t party) {
        std::vector<std::int32_t> out;
        for (const auto& row :
             conn->query("SELECT user_id FROM group_party_members WHERE party_id = ? ORDER BY user_id", party))
            out.push_back(row.i32(0));
        return out;
    };
    // p0: 1500 and 1501 average 1500; p1 equals it and registered later; p2
    // has one unrated member (1500) beside 1700; p3 is strongest; p4 registers
    // without checking in.
    rate(members(p[0])[0], "cs2", 1500);
    // Makes p0's true average 1500.5, which has to be stored as 1500 and so tie with p1.
    rate(members(p[0])[1], "cs2", 1501);
    rate(members(p[2])[0], "cs2", 1700);
    rate(members(p[3])[0], "cs2", 2000);
    rate(members(p[3])[1], "cs2", 1800);
    // A rating in another game must be ignored. Were it used in place of 1800, p3 would average
    // (2000 + 100) / 2 = 1050 and lose the first seed.
    rate(members(p[3])[1], "rust", 100);
    enter(t, {p[0], p[1], p[2], p[3]});
    // Emptied only after its check-in, so the party stays in the draw with nobody to average or to
    // list in its lineup.
    exec("DELETE FROM group_party_members WHERE party_id = ?", p[1]);  // an empty party counts 1500
    // The state steps back to let p4 register, then forward again without a check-in for it. The
    // four earlier parties keep theirs, as their seeds show.
    set_state(t, "registration");
    ok("tournament_v1_register_party", entry_args(t, p[4]));
    set_state(t, "check_in");
    starts_in(t, -1);
    tick();
    ASSERT_EQ(tournament_state(t), "running");
    EXPECT_EQ(seed_of(t, p[3]), 1);
    // (1700 + 1500) / 2 = 1600 puts p2 between p3 at 1900 and the two parties at 1500.
    EXPECT_EQ(seed_of(t, p[2]), 2);
    // p0 and p1 tie at 1500, and the earlier registration takes the better seed.
    EXPECT_EQ(seed_of(t, p[0]), 3);
    EXPECT_EQ(seed_of(t, p[1]), 4);
    EXPECT_EQ(seed_of(t, p[4]), 0);
    EXPECT_EQ(
        count("SELECT avg_elo_at_seed FROM tournament_participants WHERE tournament_id = ? AND party_id = ?", t, p[3]),
        1900);
    EXPECT_EQ(
        count("SELECT avg_elo_at_seed FROM tournament_participants WHERE tournament_id = ? AND party_id = ?", t, p[0]),
        1500);
    const auto m = members(p[2]);
    // Compared as text, so the lineup has to be stored without spaces as well as in user id order.
    EXPECT_EQ(text("SELECT lineup_json FROM tournament_participants WHERE tournament_id = ? AND party_id = ?", t, p[2]),
              fmt::format("[{},{}]", m[0], m[1]));
    EXPECT_EQ(text("SELECT lineup_json FROM tournament_participants WHERE tournament_id = ? AND party_id = ?", t, p[1]),
              "[]");
    EXPECT_EQ(count("SELECT COUNT(*) FROM tournament_matches WHERE tournament_id = ? AND (slot1_party_id = ? OR "
                    "slot2_party_id = ?)",
                    t, p[4], p[4]),
              0);
    // Eight places, four parties: 1 and 2 pass, 4-5 and 3-6 short a party.
    EXPECT_EQ(first_round(t),
              (std::vector<std::string>{"1-0 finished 1", "4-0 finished 4", "2-0 finished 2", "3-0 finished 3"}));
    // The walk-overs are settled in the same tick as the start, so the second round already has
    // its parties: 1 meets 4, and 2 meets 3.
    EXPECT_EQ(ready_matches(t), (std::vector<std::string>{"WB-R2-M1", "WB-R2-M2"}));
    const auto doc = json::parse(text("SELECT bracket_json FROM tournaments WHERE id = ?", t));
    // The stored bracket holds the tournament's id as text, not as a number.
    EXPECT_EQ(doc.at("tournament_id"), std::to_string(t));
    EXPECT_EQ(doc.at("matches").size(), 7u);
}

TEST_F(TournamentTickTest, NineOfSixteenAndEightOfEight) {
    const auto t16 = tournament("single_elimination", 16);
    start_with(t16, parties(9));
    // Nine parties in sixteen places leave seven without an opponent. Only 8 and 9 have to play in
    // the first round.
    EXPECT_EQ(first_round(t16),
              (std::vector<std::string>{"1-0 finished 1", "8-9 ready 0", "4-0 finished 4", "5-0 finished 5",
                                        "2-0 finished 2", "7-0 finished 7", "3-0 finished 3", "6-0 finished 6"}));
    // The three second-round matches fed by two walk-overs are ready alongside 8-9.
    EXPECT_EQ(ready_matches(t16), (std::vector<std::string>{"WB-R1-M2", "WB-R2-M2", "WB-R2-M3", "WB-R2-M4"}));
    EXPECT_EQ(match_state(t16, "WB-R2-M1"), "pending");
    // Seed 1 has moved up into the first slot, while the second waits for the winner of 8-9, which
    // is why the match is still pending.
    EXPECT_NE(slot(t16, "WB-R2-M1", 1), 0);
    EXPECT_EQ(slot(t16, "WB-R2-M1", 2), 0);

    const auto t8 = tournament("double_elimination", 8);
    start_with(t8, parties(8));
    EXPECT_EQ(first_round(t8), (std::vector<std::string>{"1-8 ready 0", "4-5 ready 0", "2-7 ready 0", "3-6 ready 0"}));
    // With every place taken there is nobody to pass through unopposed.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tournament_matches WHERE tournament_id = ? AND state = 'walkover'", t8), 0);
    // Matches outside the winners' bracket get their parties from results, and none has been
    // played yet.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tournament_matches WHERE tournament_id = ? AND bracket <> 'winners' AND "
                    "state <> 'pending'",
                    t8),
              0);
}

TEST_F(TournamentTickTest, RoundRobinOpensEveryMatchAsATeamMatch) {
    const auto t = tournament("round_robin", 4, 2);
    const auto p = parties(4, 2);
    start_with(t, p);
    ASSERT_EQ(tournament_state(t), "running");
    // No match waits on another's result, so all 4 * 3 / 2 = 6 are ready after a single tick, two
    // per round.
    EXPECT_EQ(ready_matches(t),
              (std::vector<std::string>{"RR-R1-M1", "RR-R1-M2", "RR-R2-M1", "RR-R2-M2", "RR-R3-M1", "RR-R3-M2"}));
    const auto mm = team_match_of(t, "RR-R1-M1");
    const auto row = conn->query_one(
        "SELECT game_slug, mode, status, is_tournament, tournament_match_id, team_a_group_id, team_b_group_id, "
        "team_a_avg_rating FROM mm_team_match WHERE id = ?",
        mm);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->str("game_slug"), "cs2");
    // Taken from the tournament's team size of 2.
    EXPECT_EQ(row->str("mode"), "2v2");
    EXPECT_EQ(row->str("status"), "pending");
    EXPECT_EQ(row->i64("is_tournament"), 1);
    EXPECT_EQ(row->str("tournament_match_id"), "RR-R1-M1");
    // Both sides carry the same group, since the tournament is played inside G1.
    EXPECT_EQ(row->str("team_a_group_id"), "G1");
    EXPECT_EQ(row->str("team_b_group_id"), "G1");
    // Nobody was rated in this test, so each player, and the team average with them, stands at
    // 1500.
    EXPECT_EQ(row->i64("team_a_avg_rating"), 1500);
    // Two parties of two make four members; the next count checks that they are split evenly and
    // not all put on one side.
    EXPECT_EQ(count("SELECT COUNT(*) FROM mm_team_match_members WHERE match_id = ? AND rating_before = 1500", mm), 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM mm_team_match_members WHERE match_id = ? AND team = 'A'", mm), 2);
    // A second pass opens nothing new.
    const auto before = count("SELECT COUNT(*) FROM mm_team_match");
    tick();
    EXPECT_EQ(count("SELECT COUNT(*) FROM mm_team_match"), before);
}

TEST_F(TournamentTickTest, TwoClientsStartingOneTournament) {
    const auto t = tournament("double_elimination", 8);
    // enter() stops short of the tick, leaving the start itself to the two threads below.
    enter(t, parties(5));
    starts_in(t, -1);
    std::vector<std::thread> starts;
    for (int i = 0; i < 2; ++i)
        starts.emplace_back([&] {
            // Each thread builds its own context over the shared backend, so the two starts run
            // independently and meet in the database.
            auto ctx = test::routine_ctx(*backend_);
            seed_and_start_tournament(ctx, t);
        });
    // Both threads have to end before anything is read; they also hold references to locals of
    // this test.
    for (auto& s : starts) s.join();
    EXPECT_EQ(tournament_state(t), "running");
    // 15 is one full double-elimination draw for eight places, so both starts drawing would show
    // as a higher count.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tournament_matches WHERE tournament_id = ?", t), 15);
    // Each ready match has exactly one team match. A second start that opened its own would push
    // this count above the number of ready matches.
    EXPECT_EQ(count("SELECT COUNT(*) FROM mm_team_match WHERE is_tournament = 1"),
              static_cast<std::int64_t>(ready_matches(t).size()));
    // Running, finished or cancelled tournaments are left alone.
    auto ctx = test::routine_ctx(*backend_);
    seed_and_start_tournament(ctx, t);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tournament_matches WHERE tournament_id = ?", t), 15);
}

TEST_F(TournamentTickTest, OnePassPerPeriodAcrossClients) {
    // Gives null when no loop has this name, and the assertion below then ends the test before the
    // pointer is used.
    const auto* loop = [] {
        for (const auto& l : background_loops())
            if (l.name == "tournaments_tick") return &l;
        return static_cast<const BackgroundLoop*>(nullptr);
    }();
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->period, 30s);
    EXPECT_EQ(loop->first, FirstTick::AfterOnePeriod);
    // Collects every binding of the name, so a missing one and a doubled one both fail the
    // comparison.
    std::vector<LoopPassFn> bound;
    for (const auto* module : all_modules())
        for (const auto& binding : module->loops)
            if (binding.name == "tournaments_tick") bound.push_back(binding.pass);
    EXPECT_EQ(bound, (std::vector<LoopPassFn>{tournaments_tick}));

    const std::string url = database().url();
    std::vector<std::unique_ptr<Backend>> clients;
    // Separate backends on one database stand for separate clients: what they share is the stored
    // turn, not memory.
    for (int i = 0; i < 2; ++i) clients.push_back(std::make_unique<Backend>([url] { return url; }, 2));
    {
        auto ctx = test::routine_ctx(*backend_);
        // Takes the current turn, so the next is not due for 30 seconds and the first joint tick
        // below has to run no pass.
        claim_loop_turn(ctx, "tournaments_tick", 30s);
    }
    const auto t = tournament();
    // Ten minutes is inside the check-in lead, so a pass that did run would change the state. That
    // makes the unchanged "registration" below meaningful.
    starts_in(t, 10);
    EXPECT_EQ(test::passes_of_ticks_together(clients, "tournaments_tick", 30s, 2, tournaments_tick), 0);
    EXPECT_EQ(tournament_state(t), "registration");
    // Makes the turn due without waiting out the period. Both clients then find it due, and
    // exactly one may take it.
    exec("UPDATE background_task_turns SET next_due_at = NOW(3) WHERE name = 'tournaments_tick'");
    EXPECT_EQ(test::passes_of_ticks_together(clients, "tournaments_tick", 30s, 2, tournaments_tick), 1);
    EXPECT_EQ(tournament_state(t), "check_in");
}

}  // namespace
}  // namespace qzn
