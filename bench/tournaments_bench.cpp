// Group tournaments at size: 100,000 tournaments (almost all finished, some
// in registration, 20 running with their matches out on the team queue),
// four parties, three bracket matches and four results each.
// - An idle tick (nothing to open, start, replay or finish): wall time and
//   statements, none of which may read a whole table.
// - The detail screen's 10 s poll (`tournament_v1_get`,
//   `tournament_v1_matches_list`) and the lists through the dispatcher
//   against their raw reads, and their statements traced for whole-table
//   reads (the palmarès and the participants list too).
// - 1,000 simulated clients tick the loop (30 s) for three periods: one pass
//   per period is the goal.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log). The first run seeds for a
// minute.
#include <benchmark/benchmark.h>

#include <iostream>

#include "bench_support.hpp"
#include "competition/mm_solo_tables.hpp"
#include "competition/mm_team_tables.hpp"
#include "competition/tournament_tables.hpp"
#include "competition/tournament_tick.hpp"
#include "core/session.hpp"
#include "parties/party_tables.hpp"

namespace tournaments_bench {

using qzn::json;
using qzn::bench::bench_url;

// By seq, 0 to 97,979 are finished, 97,980 to 99,979 in registration and 99,980 to 99,999 running;
// each id is seq + 1. It is also the row count below which world() seeds.
constexpr int kTournaments = 100'000;
// Sets where the running block starts in the seed; the registration block ends just before it, so
// changing this moves both.
constexpr int kRunning = 20;

// Shared by all the benchmarks here. The watched tournament and its group are read from the
// database, the player is a fixed seeded user id.
struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int64_t watched = 0;  // a running tournament a player polls
    std::int32_t player = 0;
    std::string group;
    std::string token;
};

// The order matters: participants, matches and results are selected from the rows inserted before
// them. Tournament t owns party ids 4(t - 1) + 1 to 4t, a rule each statement recomputes, so it
// has to change everywhere at once.
void seed(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    // Ids 1..N; the last 20 run, 2,000 before them are in registration, the
    // rest finished over the past years.
    run(fmt::format(
        "INSERT INTO tournaments (id, group_id, created_by, game, format, max_participants, team_size, state, "
        "starts_at, finished_at, champion_party_id) SELECT seq + 1, CONCAT('bg', seq % 5000), 1, ELT(1 + seq % 3, "
        "'cs2', 'rust', 'minecraft'), 'single_elimination', 4, 1, IF(seq >= {0} - {1}, 'running', IF(seq >= {0} - {1} "
        "- 2000, 'registration', 'finished')), IF(seq >= {0} - {1} - 2000 AND seq < {0} - {1}, '2031-01-01 10:00:00', "
        "NOW() - INTERVAL ({0} - seq) HOUR), IF(seq < {0} - {1} - 2000, NOW() - INTERVAL ({0} - seq) HOUR + INTERVAL "
        "2 HOUR, NULL), IF(seq < {0} - {1} - 2000, 4 * seq + 1, NULL) FROM seq_0_to_{2}",
        kTournaments, kRunning, kTournaments - 1));
    // The join has no condition, so each tournament gets four rows. Tournament 3 has parties 9 to
    // 12 with seeds 1 to 4. Lineup users wrap at 4,000: tournament 1,001 has parties 4,001 to
    // 4,004 but users 1 to 4 again, which gives each user a long history.
    run(fmt::format(
        "INSERT INTO tournament_participants (tournament_id, party_id, checked_in, seed, avg_elo_at_seed, lineup_json, "
        "final_rank) SELECT t.id, 4 * (t.id - 1) + s.seq + 1, 1, s.seq + 1, 1500, CONCAT('[', 4 * (t.id - 1) % 4000 + "
        "s.seq + 1, ']'), IF(t.state = 'finished', s.seq + 1, NULL) FROM tournaments t JOIN seq_0_to_3 s"));
    // First-round pairs are seeds 1 and 4, then 2 and 3, both leading to WB-R2-M1. In a running
    // tournament they are 'ready' and the final 'pending'. Registration gets no bracket, so 98,000
    // tournaments make 294,000 rows. The match ids repeat in every tournament and identify a row
    // only together with it.
    run("INSERT INTO tournament_matches (id, tournament_id, bracket, round, position, slot1_party_id, slot2_party_id, "
        "winner_party_id, next_winner_match_id, state) SELECT ELT(s.seq + 1, 'WB-R1-M1', 'WB-R1-M2', 'WB-R2-M1'), "
        "t.id, "
        "'winners', IF(s.seq = 2, 2, 1), IF(s.seq = 1, 2, 1), 4 * (t.id - 1) + IF(s.seq = 1, 2, 1), 4 * (t.id - 1) + "
        "IF(s.seq = 1, 3, 4), IF(t.state = 'finished', 4 * (t.id - 1) + 1, NULL), IF(s.seq = 2, NULL, 'WB-R2-M1'), "
        "IF(t.state = 'finished', 'finished', IF(s.seq = 2, 'pending', 'ready')) FROM tournaments t JOIN seq_0_to_2 s "
        "WHERE t.state IN ('finished', 'running')");
    // The running tournaments' first-round matches are being played.
    run("INSERT INTO mm_team_match (game_slug, mode, team_a_party_id, team_b_party_id, team_a_avg_rating, "
        "team_b_avg_rating, status, is_tournament, tournament_match_id) SELECT 'cs2', '1v1', slot1_party_id, "
        "slot2_party_id, 1500, 1500, 'running', 1, id FROM tournament_matches WHERE state = 'ready'");
    // Links each bracket match to its queue match, whose id is known only after the insert above.
    // The party is part of the join because 'WB-R1-M1' exists in all 20 running tournaments: in
    // tournament 99,981 it has party 399,921, which no other one has.
    run("UPDATE tournament_matches tm JOIN mm_team_match m ON m.is_tournament = 1 AND m.team_a_party_id = "
        "tm.slot1_party_id AND m.tournament_match_id = tm.id SET tm.mm_match_id = m.id WHERE tm.state = 'ready'");
    // Turns each party into its user with the same wrap as the lineups: party 4,001 belongs to
    // user 1. Only finished tournaments count, giving 391,920 rows.
    run(fmt::format(
        "INSERT INTO tournament_results_user (user_id, tournament_id, party_id, final_rank, game, finished_at) SELECT "
        "(tp.party_id - 1) % 4000 + 1, tp.tournament_id, tp.party_id, tp.final_rank, t.game, t.finished_at FROM "
        "tournament_participants tp JOIN tournaments t ON t.id = tp.tournament_id WHERE t.state = 'finished'"));
    // The tick and query benchmarks look for whole-table reads, so the optimizer needs fresh
    // statistics after a load of this size.
    run("ANALYZE TABLE tournaments, tournament_participants, tournament_matches, tournament_results_user, "
        "mm_team_match");
}

// Built on the first call and kept for the process. Callers check the URL beforehand, as the build
// opens connections.
World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        // The tables come before the count and the seed, which writes to mm_team_match as well as
        // to the tournament tables.
        qzn::ensure_mm_team_tables(ctx);
        qzn::ensure_matchmaking_tables(ctx);
        qzn::ensure_party_tables(ctx);
        qzn::ensure_tournament_tables(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM tournaments")->i64(0) < kTournaments) seed(*conn);
        // On a fresh seed this is 99,981, the first of the running block, with its three bracket
        // matches.
        out.watched = conn->query_one("SELECT MIN(id) FROM tournaments WHERE state = 'running'")->i64(0);
        // The seed deals tournaments to 5,000 groups by seq, 20 to each; 99,981 falls in 'bg4980'.
        out.group = conn->query_one("SELECT group_id FROM tournaments WHERE id = ?", out.watched)->str(0);
        // User 1 plays in tournaments 1, 1,001, 2,001 and so on. The finished ones run up to
        // 97,001, so the palmarès reads 98 seeded results.
        out.player = 1;
        out.token = qzn::generate_session_token();
        qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), out.token, out.player, "client");
        return out;
    }();
    return w;
}

// The period travels with the case to trace_polled_cases; the timed benchmarks use only the
// arguments. As args is a plain function pointer, the lambdas take the world as a parameter and
// capture nothing.
struct Case {
    const char* label;
    const char* command;
    json (*args)(const World&);
    double period_seconds;
};

// Entries 0, 1 and 4 are picked by position in the timed benchmarks, so a new case belongs at the
// end.
const Case kCases[] = {
    {"get", "tournament_v1_get",
     [](const World& w) {
         return json{{"token", w.token}, {"tournamentId", w.watched}};
     },
     10},
    {"matches", "tournament_v1_matches_list",
     [](const World& w) {
         return json{{"token", w.token}, {"tournamentId", w.watched}};
     },
     10},
    {"participants", "tournament_v1_participants_list",
     [](const World& w) {
         return json{{"token", w.token}, {"tournamentId", w.watched}};
     },
     10},
    {"by_group", "tournament_v1_list_by_group",
     [](const World& w) {
         return json{{"token", w.token}, {"groupId", w.group}};
     },
     60},
    {"by_state", "tournament_v1_list_by_state",
     [](const World& w) {
         // The same state as in the raw statement of BM_ListByState; the two must stay equal for
         // the comparison to hold.
         return json{{"token", w.token}, {"state", "registration"}};
     },
     60},
    {"palmares", "tournament_v1_palmares_get",
     [](const World& w) {
         return json{{"token", w.token}};
     },
     60},
};

// Calls the tick directly, not through the dispatcher, with a new Ctx each time. It stays idle as
// long as the seed does: registrations start in 2031 and the running first-round matches have no
// winner.
void BM_IdleTick(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    for (auto _ : state) {
        qzn::Ctx ctx(w.backend->runtime, "bench");
        qzn::tournaments_tick(ctx);
    }
}
BENCHMARK(BM_IdleTick)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Not a timing: the idle tick's statements and their plans.
void BM_IdleTickStatements(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    // The session callback is empty because the tick is called with a Ctx and needs no token.
    qzn::bench::trace_statements(
        state, *w.backend, [](qzn::SessionState&) {},
        [&](qzn::db::Connection& conn, qzn::Backend& traced) {
            // One tick runs before the trace, so that work done only on the traced backend's first
            // pass is not counted as part of an idle one.
            qzn::Ctx warm(traced.runtime, "bench");
            qzn::tournaments_tick(warm);
            const auto trace = qzn::bench::trace_once(conn, "idle_tick", [&] {
                qzn::Ctx ctx(traced.runtime, "bench");
                qzn::tournaments_tick(ctx);
            });
            state.counters["tick_statements"] = static_cast<double>(trace.statements);
            // The scans go back to trace_statements as the callback's result, while the statement
            // count is published here as a counter.
            return trace.full_scans;
        });
}
BENCHMARK(BM_IdleTickStatements)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DetailGet(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("tournament_v1_get");
    // The raw side uses the application's own column list, so a column added there is read on both
    // sides.
    qzn::bench::time_against_raw(
        state, *w.backend, "tournament_v1_get", kCases[0].args(w),
        fmt::format("SELECT {} FROM tournaments WHERE id = {}", qzn::kTournamentColumns, w.watched));
}
BENCHMARK(BM_DetailGet)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_DetailMatches(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("tournament_v1_matches_list");
    // The date formatting is done by the server in the raw statement too and so counts in its
    // time. The watched tournament returns three rows, the two first-round matches before the
    // final.
    qzn::bench::time_against_raw(
        state, *w.backend, "tournament_v1_matches_list", kCases[1].args(w),
        fmt::format("SELECT id, tournament_id, bracket, round, position, slot1_party_id, slot2_party_id, "
                    "winner_party_id, next_winner_match_id, next_loser_match_id, mm_match_id, state, "
                    "DATE_FORMAT(started_at, '%Y-%m-%dT%H:%i:%sZ'), DATE_FORMAT(finished_at, '%Y-%m-%dT%H:%i:%sZ') "
                    "FROM tournament_matches WHERE tournament_id = {} ORDER BY bracket, round, position",
                    w.watched));
}
BENCHMARK(BM_DetailMatches)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_ListByState(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("tournament_v1_list_by_state");
    // The seed leaves 2,000 tournaments in registration, all with the same starts_at, so the LIMIT
    // of 50 applies and the order among them is not fixed by the sort.
    qzn::bench::time_against_raw(
        state, *w.backend, "tournament_v1_list_by_state", kCases[4].args(w),
        fmt::format("SELECT {} FROM tournaments WHERE state = 'registration' ORDER BY starts_at LIMIT 50",
                    qzn::kTournamentColumns));
}
BENCHMARK(BM_ListByState)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Not a timing: every query of the screens, traced for whole-table reads.
void BM_QueryStatements(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    // Takes the whole table, which covers the participants, group and palmarès commands that have
    // no timed benchmark. The player's token is inserted into the session state it is given,
    // because each case sends it.
    qzn::bench::trace_polled_cases(
        state, *w.backend,
        [&](qzn::SessionState& sessions) { qzn::insert_session(sessions, w.token, w.player, "client"); }, kCases, w);
}
BENCHMARK(BM_QueryStatements)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SingleRunner(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    // The tick is passed as a function along with its name, and the URL separately from the
    // backend. world() is called in the argument list, after the URL check, so the tables are
    // seeded before the run starts.
    qzn::bench::time_single_runner(state, *world().backend, bench_url(), "tournaments_tick", qzn::tournaments_tick);
}
// One iteration is one complete simulation, so its length is set by the helper and not by a
// minimum time.
BENCHMARK(BM_SingleRunner)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace tournaments_bench
