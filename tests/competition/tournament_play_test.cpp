// Tournaments played to their end through their team matches: each match is
// reported and finalised as the report sweep does, the hand-over moves its
// parties on, and the last result ranks the parties, gives the bonuses and
// writes the players' results, once. Also the slot placement, the team
// match of a bracket match, the replay of a disputed match and the parties
// that the clean-up keeps for a tournament.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "competition/mm_finalize.hpp"
#include "competition/tournament_advance.hpp"
#include "parties/party_cleanup.hpp"
#include "tournament_support.hpp"

namespace qzn {
namespace {

class TournamentPlayTest : public test::TournamentTest {
protected:
    std::int64_t seed_of(std::int64_t t, std::int64_t party) {
        return count("SELECT COALESCE(seed, 0) FROM tournament_participants WHERE tournament_id = ? AND party_id = ?",
                     t, party);
    }
    // Plays every ready match, the winner chosen by `pick` (better seed by
    // default), until none is left; answers the matches in the order played.
    std::vector<std::string> play_out(std::int64_t t,
                                      std::function<bool(const std::string&)> slot1_wins_if_better_seed = nullptr) {
        std::vector<std::string> played;
        for (int guard = 0; guard < 100; ++guard) {
            const auto ready = ready_matches(t);
            if (ready.empty()) break;
            const auto& id = ready.front();
            const auto a = slot(t, id, 1);
            const auto b = slot(t, id, 2);
            const bool a_better = seed_of(t, a) < seed_of(t, b);
            const bool upset = slot1_wins_if_better_seed && !slot1_wins_if_better_seed(id);
            play(t, id, a_better != upset ? a : b);
            played.push_back(id);
        }
        return played;
    }
    // Party ids by seed, 1 first.
    std::map<std::int64_t, std::int64_t> by_seed(std::int64_t t) {
        std::map<std::int64_t, std::int64_t> out;
        for (const auto& row :
             conn->query("SELECT seed, party_id FROM tournament_participants WHERE tournament_id = ? AND seed IS NOT "
                         "NULL",
                         t))
            out[row.i64(0)] = row.i64(1);
        return out;
    }
    std::vector<std::int64_t> ranks_by_seed(std::int64_t t) {
        std::vector<std::int64_t> out;
        for (const auto& [seed, party] : by_seed(t)) out.push_back(rank_of(t, party));
        return out;
    }
    std::int64_t rating_of(std::int32_t user) {
        return count("SELECT rating FROM matchmaking_ratings WHERE user_id = ? AND game_slug = 'cs2'", user);
    }
};

TEST_F(TournamentPlayTest, FourPartySingleElimination) {
    const auto t = tournament("single_elimination", 4);
    const auto p = parties(4);
    for (std::size_t i = 0; i < p.size(); ++i) rate(host_of(p[i]), "cs2", 2000 - 100 * static_cast<int>(i));
    start_with(t, p);
    EXPECT_EQ(play_out(t), (std::vector<std::string>{"WB-R1-M1", "WB-R1-M2", "WB-R2-M1"}));
    EXPECT_EQ(tournament_state(t), "finished");
    EXPECT_EQ(count("SELECT champion_party_id FROM tournaments WHERE id = ? AND finished_at IS NOT NULL", t), p[0]);
    EXPECT_EQ(rank_of(t, p[0]), 1);
    EXPECT_EQ(rank_of(t, p[1]), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tournament_participants WHERE tournament_id = ? AND final_rank IN (3, 4)", t),
              2);
    // The semi-final losers played nothing after: their ratings moved by the
    // bonus alone.
    const auto semi_rating = [&](std::int64_t party) {
        return count(
            "SELECT mm.rating_after FROM mm_team_match_members mm JOIN tournament_matches tm ON "
            "tm.mm_match_id = mm.match_id WHERE tm.tournament_id = ? AND tm.round = 1 AND mm.user_id = ?",
            t, host_of(party));
    };
    EXPECT_EQ(rating_of(host_of(p[2])), semi_rating(p[2]) + 10);
    EXPECT_EQ(rating_of(host_of(p[3])), semi_rating(p[3]) + 10);
    const auto final_rating = [&](std::int64_t party) {
        return count(
            "SELECT mm.rating_after FROM mm_team_match_members mm JOIN tournament_matches tm ON "
            "tm.mm_match_id = mm.match_id WHERE tm.tournament_id = ? AND tm.id = 'WB-R2-M1' AND mm.user_id = ?",
            t, host_of(party));
    };
    EXPECT_EQ(rating_of(host_of(p[0])), final_rating(p[0]) + 50);
    EXPECT_EQ(rating_of(host_of(p[1])), final_rating(p[1]) + 25);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tournament_results_user WHERE tournament_id = ? AND game = 'cs2'", t), 4);
    EXPECT_EQ(count("SELECT final_rank FROM tournament_results_user WHERE tournament_id = ? AND user_id = ?", t,
                    host_of(p[0])),
              1);
    // A tournament match keeps its parties open for the next round.
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_parties WHERE id IN (?, ?, ?, ?) AND status = 'ended'", p[0], p[1],
                    p[2], p[3]),
              0);
}

TEST_F(TournamentPlayTest, DoubleEliminationOfEightWithFiveParties) {
    const struct {
        const char* label;
        bool finalist_wins_first_final;
        std::vector<std::string> last_played;
        std::vector<std::int64_t> ranks;  // by seed 1..5
    } cases[] = {
        {"winners' finalist wins", true, {"LB-R4-M1", "GF-M1"}, {1, 2, 3, 4, 5}},
        {"losers' champion forces a second final", false, {"GF-M1", "GF-M2"}, {2, 1, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto t = tournament("double_elimination", 8);
        const auto p = parties(5);
        for (std::size_t i = 0; i < p.size(); ++i) rate(host_of(p[i]), "cs2", 2000 - 100 * static_cast<int>(i));
        start_with(t, p);
        // Seeds 1, 2 and 3 pass the first round; the empty losers' match closes.
        EXPECT_EQ(match_state(t, "LB-R1-M2"), "finished");
        EXPECT_EQ(count("SELECT COUNT(*) FROM tournament_matches WHERE tournament_id = ? AND id = 'LB-R1-M2' AND "
                        "winner_party_id IS NULL",
                        t),
                  1);
        const auto played = play_out(t, [&](const std::string& id) {
            // The grand finals go to the losers' champion in the second case.
            return !(id.rfind("GF-", 0) == 0 && !c.finalist_wins_first_final);
        });
        ASSERT_GE(played.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(played.end() - 2, played.end()), c.last_played);
        EXPECT_EQ(tournament_state(t), "finished");
        EXPECT_EQ(ranks_by_seed(t), c.ranks);
        EXPECT_EQ(count("SELECT COUNT(*) FROM tournament_matches WHERE tournament_id = ? AND state <> 'finished'", t),
                  0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM tournament_results_user WHERE tournament_id = ?", t), 4);
        EXPECT_EQ(count("SELECT champion_party_id FROM tournaments WHERE id = ?", t),
                  by_seed(t).at(c.finalist_wins_first_final ? 1 : 2));
    }
}

TEST_F(TournamentPlayTest, SixPartiesRankByHowFarTheyWent) {
    const auto t = tournament("single_elimination", 8);
    const auto p = parties(6);
    for (std::size_t i = 0; i < p.size(); ++i) rate(host_of(p[i]), "cs2", 2000 - 100 * static_cast<int>(i));
    start_with(t, p);
    // Seeds 1 and 2 pass the first round. Seed 4 loses its semi-final before
    // seed 6 loses the other half's quarter-final: it still ranks above.
    play(t, "WB-R1-M2", p[3]);
    play(t, "WB-R2-M1", p[0]);
    // Played an hour and two hours ago.
    exec(
        "UPDATE tournament_participants SET eliminated_at = NOW() - INTERVAL IF(party_id = ?, 1, 2) HOUR WHERE "
        "tournament_id = ? AND party_id IN (?, ?)",
        p[3], t, p[3], p[4]);
    play(t, "WB-R1-M4", p[2]);
    play(t, "WB-R2-M2", p[1]);
    // A lineup that is empty or not a list of ids gives a rank and nothing else.
    exec("UPDATE tournament_participants SET lineup_json = '[]' WHERE tournament_id = ? AND party_id = ?", t, p[1]);
    exec("UPDATE tournament_participants SET lineup_json = '\"x\"' WHERE tournament_id = ? AND party_id = ?", t, p[2]);
    const auto before = rating_of(host_of(p[2]));
    play(t, "WB-R3-M1", p[0]);
    ASSERT_EQ(tournament_state(t), "finished");
    EXPECT_EQ(ranks_by_seed(t), (std::vector<std::int64_t>{1, 2, 3, 4, 6, 5}));
    EXPECT_EQ(rating_of(host_of(p[2])), before);
    std::vector<std::int64_t> rewarded;
    for (const auto& row :
         conn->query("SELECT party_id FROM tournament_results_user WHERE tournament_id = ? ORDER BY final_rank", t))
        rewarded.push_back(row.i64(0));
    EXPECT_EQ(rewarded, (std::vector<std::int64_t>{p[0], p[3]}));
}

TEST_F(TournamentPlayTest, RoundRobinRanksByStandings) {
    const auto t = tournament("round_robin", 4);
    const auto p = parties(4);
    for (std::size_t i = 0; i < p.size(); ++i) rate(host_of(p[i]), "cs2", 2000 - 100 * static_cast<int>(i));
    start_with(t, p);
    // Seed 4 beats seed 1 in the first round and seed 2 beats seed 1 in the
    // last: seed 2 wins all three, the others one each.
    EXPECT_EQ(play_out(t, [](const std::string& id) { return id != "RR-R1-M1" && id != "RR-R3-M1"; }).size(), 6u);
    EXPECT_EQ(tournament_state(t), "finished");
    // Equal on points, wins and losses, the others keep their seed order.
    EXPECT_EQ(ranks_by_seed(t), (std::vector<std::int64_t>{2, 1, 3, 4}));
    EXPECT_EQ(count("SELECT champion_party_id FROM tournaments WHERE id = ?", t), by_seed(t).at(2));
}

TEST_F(TournamentPlayTest, TwoLastMatchesEndingTogetherFinishOnce) {
    const auto t = tournament("round_robin", 4);
    const auto p = parties(4);
    for (auto party : p) rate(host_of(party), "cs2", 1500);
    start_with(t, p);
    const auto ready = ready_matches(t);
    ASSERT_EQ(ready.size(), 6u);
    for (std::size_t i = 0; i < 4; ++i) play(t, ready[i], slot(t, ready[i], 1));
    const auto last_a = team_match_of(t, ready[4]);
    const auto last_b = team_match_of(t, ready[5]);
    report_aged(last_a, slot(t, ready[4], 1));
    report_aged(last_b, slot(t, ready[5], 1));
    std::vector<std::thread> finalisations;
    for (auto mm : {last_a, last_b})
        finalisations.emplace_back([&, mm] {
            auto ctx = test::routine_ctx(*backend_);
            finalize_team_match(ctx, mm);
        });
    for (auto& f : finalisations) f.join();
    EXPECT_EQ(tournament_state(t), "finished");
    EXPECT_EQ(count("SELECT COUNT(*) FROM tournament_results_user WHERE tournament_id = ?", t), 4);
    // Every rating: the matches' Elo changes plus one bonus.
    std::int64_t total = 0;
    for (auto party : p) total += rating_of(host_of(party));
    std::int64_t elo_total = 0;
    for (auto party : p)
        elo_total += 1500 + count(
                                "SELECT COALESCE(SUM(rating_after - rating_before), 0) FROM mm_team_match_members "
                                "WHERE user_id = ?",
                                host_of(party));
    EXPECT_EQ(total, elo_total + 50 + 25 + 10 + 10);
}

TEST_F(TournamentPlayTest, DisputedMatchIsPlayedAgain) {
    const auto t = tournament("single_elimination", 4);
    start_with(t, parties(4));
    const auto first = team_match_of(t, "WB-R1-M1");
    exec("UPDATE mm_team_match SET status = 'ended_disputed' WHERE id = ?", first);
    const auto abandoned = team_match_of(t, "WB-R1-M2");
    exec("UPDATE mm_team_match SET status = 'abandoned' WHERE id = ?", abandoned);
    tick();
    EXPECT_EQ(match_state(t, "WB-R1-M1"), "ready");
    EXPECT_NE(team_match_of(t, "WB-R1-M1"), first);
    EXPECT_NE(team_match_of(t, "WB-R1-M2"), abandoned);
    EXPECT_EQ(count("SELECT COUNT(*) FROM mm_team_match WHERE is_tournament = 1 AND status = 'pending'"), 2);
    // A hand-over lost after its finalisation is made by the tick.
    const auto mm = team_match_of(t, "WB-R1-M1");
    const auto winner = slot(t, "WB-R1-M1", 2);
    exec("UPDATE mm_team_match SET status = 'ended', winner_team = 'B' WHERE id = ?", mm);
    tick();
    EXPECT_EQ(match_state(t, "WB-R1-M1"), "finished");
    EXPECT_EQ(slot(t, "WB-R2-M1", 1), winner);
    // Handing the same team match over again changes nothing.
    auto ctx = test::routine_ctx(*backend_);
    on_match_finished(ctx, mm, slot(t, "WB-R1-M1", 1));
    EXPECT_EQ(count("SELECT winner_party_id FROM tournament_matches WHERE tournament_id = ? AND id = 'WB-R1-M1'", t),
              winner);
    EXPECT_EQ(slot(t, "WB-R2-M1", 2), 0);
    on_match_finished(ctx, 987654321, winner);  // no bracket match: nothing
}

TEST_F(TournamentPlayTest, TheTickFinishesATournamentLeftRunning) {
    const auto t = tournament("single_elimination", 4);
    const auto p = parties(4);
    start_with(t, p);
    // Every match decided while nothing handed the results over.
    exec(
        "UPDATE tournament_matches SET state = 'finished', winner_party_id = COALESCE(slot1_party_id, ?) WHERE "
        "tournament_id = ?",
        p[0], t);
    tick();
    EXPECT_EQ(tournament_state(t), "finished");
    EXPECT_EQ(count("SELECT champion_party_id FROM tournaments WHERE id = ?", t), p[0]);
    EXPECT_EQ(rank_of(t, p[0]), 1);
}

TEST_F(TournamentPlayTest, RacingAdvancesAndHandOvers) {
    const auto t = tournament("single_elimination", 4);
    const auto p = parties(4);
    start_with(t, p);
    const auto together = [&](const std::function<void(Ctx&)>& run) {
        std::vector<std::thread> runs;
        for (int i = 0; i < 3; ++i)
            runs.emplace_back([&] {
                auto ctx = test::routine_ctx(*backend_);
                run(ctx);
            });
        for (auto& r : runs) r.join();
    };
    // A bracket match back to waiting for its team match: one advance of
    // three opens it.
    const auto first = team_match_of(t, "WB-R1-M1");
    exec(
        "UPDATE tournament_matches SET state = 'pending', mm_match_id = NULL WHERE tournament_id = ? AND id = "
        "'WB-R1-M1'",
        t);
    exec("DELETE FROM mm_team_match WHERE id = ?", first);
    together([&](Ctx& ctx) { advance_tournament(ctx, t); });
    EXPECT_EQ(count("SELECT COUNT(*) FROM mm_team_match WHERE is_tournament = 1"), 2);
    EXPECT_EQ(match_state(t, "WB-R1-M1"), "ready");
    // Three hand-overs of one finished team match: its winner is placed once.
    const auto mm = team_match_of(t, "WB-R1-M1");
    const auto winner = slot(t, "WB-R1-M1", 1);
    exec("UPDATE mm_team_match SET status = 'ended', winner_team = 'A' WHERE id = ?", mm);
    together([&](Ctx& ctx) { on_match_finished(ctx, mm, winner); });
    EXPECT_EQ(slot(t, "WB-R2-M1", 1), winner);
    EXPECT_EQ(slot(t, "WB-R2-M1", 2), 0);
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM tournament_participants WHERE tournament_id = ? AND eliminated_at IS NOT NULL", t),
        1);
}

TEST_F(TournamentPlayTest, SlotPlacement) {
    const auto t = tournament("single_elimination", 4);
    const auto other = tournament("single_elimination", 4);
    start_with(t, parties(4));
    start_with(other, parties(4));
    const auto placed = [&](std::int64_t tid, const char* id, std::int64_t party) {
        auto c = database().connect();
        tournament_match_slots(*c, tid, id, party);
        return fmt::format("{},{}", slot(tid, id, 1), slot(tid, id, 2));
    };
    EXPECT_EQ(placed(t, "WB-R2-M1", 501), "501,0");
    EXPECT_EQ(placed(t, "WB-R2-M1", 501), "501,0");  // already there
    EXPECT_EQ(placed(t, "WB-R2-M1", 502), "501,502");
    EXPECT_EQ(placed(t, "WB-R2-M1", 503), "501,502");  // full
    EXPECT_EQ(placed(t, "XX-R9-M9", 503), "0,0");      // no such match
    EXPECT_EQ(slot(other, "WB-R2-M1", 1), 0);          // the same id elsewhere is untouched
    exec("UPDATE tournament_matches SET slot1_party_id = NULL WHERE tournament_id = ? AND id = 'WB-R2-M1'", t);
    EXPECT_EQ(placed(t, "WB-R2-M1", 504), "504,502");
}

TEST_F(TournamentPlayTest, TeamMatchOfABracketMatch) {
    const auto t = tournament("single_elimination", 4, 2);
    const auto p = parties(4, 2);
    const auto shared = user("partage");
    join(p[0], shared);
    join(p[3], shared);
    // Every party averages 1600, so the seeds follow the registration order
    // and p0 meets p3 first.
    rate(shared, "cs2", 1800);
    rate(host_of(p[1]), "cs2", 1700);
    rate(host_of(p[2]), "cs2", 1700);
    enter(t, p);
    exec("UPDATE tournaments SET team_size = 4 WHERE id = ?", t);
    starts_in(t, -1);
    tick();
    const auto mm = team_match_of(t, "WB-R1-M1");
    EXPECT_EQ(text("SELECT mode FROM mm_team_match WHERE id = ?", mm), "5v5");
    EXPECT_EQ(text("SELECT team FROM mm_team_match_members WHERE match_id = ? AND user_id = ?", mm, shared), "A");
    EXPECT_EQ(count("SELECT rating_before FROM mm_team_match_members WHERE match_id = ? AND user_id = ?", mm, shared),
              1800);
    EXPECT_EQ(count("SELECT COUNT(*) FROM mm_team_match_members WHERE match_id = ?", mm), 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tournament_matches WHERE tournament_id = ? AND id = 'WB-R1-M1' AND "
                    "started_at IS NOT NULL AND mm_match_id = ?",
                    t, mm),
              1);
    // A second advance creates nothing.
    const auto before = count("SELECT COUNT(*) FROM mm_team_match");
    auto ctx = test::routine_ctx(*backend_);
    advance_tournament(ctx, t);
    EXPECT_EQ(count("SELECT COUNT(*) FROM mm_team_match"), before);
}

TEST_F(TournamentPlayTest, CleanUpKeepsPartiesOfOpenTournaments) {
    const auto t = tournament("single_elimination", 4);
    const auto p = parties(2);
    ok("tournament_v1_register_party", entry_args(t, p[0]));
    exec("UPDATE group_parties SET created_at = NOW() - INTERVAL 2 DAY WHERE id IN (?, ?)", p[0], p[1]);
    auto ctx = test::routine_ctx(*backend_);
    cleanup_stale_parties(ctx);
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_parties WHERE id = ?", p[0]), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_parties WHERE id = ?", p[1]), 0);
    set_state(t, "cancelled");
    cleanup_stale_parties(ctx);
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_parties WHERE id = ?", p[0]), 0);
}

}  // namespace
}  // namespace qzn
