// The map-ban and mode vote at size: 1,000,000 team matches (finished ones,
// nothing removes them) of which 1,000 wait in 'vote_in_progress' with an
// idle first turn.
// - The sweep's selection: one pass traced through the server's general log
//   (statements, plans: the voting matches are read through the index that
//   leads with `status`, never the whole table).
// - One sweep pass over the 1,000 due matches: wall time and statements.
// - `mm_vote_state` on a match in its bans through the dispatcher against
//   its two raw reads (the match's columns and its steps).
// - 1,000 simulated clients tick the sweep (5 s) for three periods, each at
//   its own phase: one pass per period is the goal.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log). The first run seeds for a few
// minutes.
#include <benchmark/benchmark.h>

#include <iostream>

#include "app/tasks.hpp"
#include "bench_support.hpp"
#include "competition/mm_team_tables.hpp"
#include "competition/mm_vote_engine.hpp"
#include "core/session.hpp"

namespace matchmaking_votes_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kMatches = 1'000'000;
constexpr int kDue = 1'000;

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t user = 0;
    std::string token;
    std::int64_t first_due = 0;  // the due matches are the kDue highest ids
    std::int64_t polled = 0;     // the match whose state is read
};

void seed(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding (once)…\n";
    conn.exec_text(fmt::format(
        "INSERT INTO mm_team_match (game_slug, mode, team_a_party_id, team_b_party_id, team_a_avg_rating, "
        "team_b_avg_rating, status, winner_team, selected_map, selected_mode, started_at, ended_at) SELECT 'cs2', "
        "'5v5', 2 * seq + 1, 2 * seq + 2, 1500, 1510, ELT(1 + seq % 4, 'ended', 'ended', 'ended_disputed', "
        "'abandoned'), IF(seq % 2 = 0, 'A', 'B'), 'de_nuke', 'competitive', NOW() - INTERVAL ({0} - seq) MINUTE, NOW() "
        "- INTERVAL ({0} - seq) MINUTE + INTERVAL 30 MINUTE FROM seq_0_to_{1}",
        kMatches - kDue, kMatches - kDue - 1));
    conn.exec_text(
        fmt::format("INSERT INTO mm_team_match (game_slug, mode, team_a_party_id, team_b_party_id, team_a_avg_rating, "
                    "team_b_avg_rating, status) SELECT 'cs2', '5v5', 3000000 + 2 * seq, 3000001 + 2 * seq, 1500, 1500, "
                    "'vote_in_progress' FROM seq_0_to_{}",
                    kDue - 1));
    conn.exec_text("ANALYZE TABLE mm_team_match");
}

// The due matches' logs: each opened 40 s ago, nothing banned yet; the polled
// match (the first of them) opened now with three bans.
void reset_votes(qzn::db::Connection& conn, const World& w) {
    conn.exec("DELETE FROM mm_vote_actions WHERE match_id >= ?", w.first_due);
    conn.exec(
        "UPDATE mm_team_match SET selected_map = NULL, selected_mode = NULL, status = 'vote_in_progress' WHERE "
        "id >= ?",
        w.first_due);
    conn.exec(
        "INSERT INTO mm_vote_actions (match_id, step, team, action, target, by_user_id, acted_at) SELECT id, 0, "
        "'A', 'init', CONCAT(?, '|', ?), ?, NOW() - INTERVAL 40 SECOND FROM mm_team_match WHERE id > ?",
        std::int64_t{w.user}, std::int64_t{w.user} + 1, std::int64_t{w.user}, w.polled);
    conn.exec(
        "INSERT INTO mm_vote_actions (match_id, step, team, action, target, by_user_id) VALUES (?, 0, 'A', "
        "'init', '1|2', 1), (?, 1, 'A', 'ban_map', 'de_dust2', 1), (?, 2, 'B', 'ban_map', 'de_mirage', 2), (?, "
        "3, 'A', 'ban_map', 'de_inferno', 1)",
        w.polled, w.polled, w.polled, w.polled);
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_mm_team_tables(ctx);
        qzn::ensure_vote_sweep_index(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM users WHERE username = 'votes-bench'")->i64(0) == 0)
            conn->exec_text(
                "INSERT INTO users (username, email, password) VALUES ('votes-bench', 'votes-bench@bench.test', 'x')");
        out.user = conn->query_one("SELECT id FROM users WHERE username = 'votes-bench'")->i32(0);
        if (conn->query_one("SELECT COUNT(*) FROM mm_team_match")->i64(0) == 0) seed(*conn);
        out.first_due = conn->query_one("SELECT MIN(id) FROM mm_team_match WHERE team_a_party_id >= 3000000")->i64(0);
        out.polled = out.first_due;
        out.token = qzn::generate_session_token();
        qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), out.token, out.user, "client");
        return out;
    }();
    return w;
}

std::int64_t bans_of_due(qzn::db::Connection& conn, const World& w) {
    return conn.query_one("SELECT COUNT(*) FROM mm_vote_actions WHERE match_id > ? AND action = 'ban_map'", w.polled)
        ->i64(0);
}

// One pass over the due matches (the polled one is not due): each plays one
// ban.
void BM_SweepPass(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    auto conn = w.backend->runtime.pool.get()->acquire();
    std::int64_t bans = 0;
    for (auto _ : state) {
        state.PauseTiming();
        reset_votes(*conn, w);
        state.ResumeTiming();
        qzn::Ctx ctx(w.backend->runtime, "bench");
        qzn::sweep_vote_timeouts(ctx);
        state.PauseTiming();
        bans = bans_of_due(*conn, w);
        state.ResumeTiming();
    }
    state.counters["due"] = kDue - 1;
    state.counters["bans"] = static_cast<double>(bans);
}
BENCHMARK(BM_SweepPass)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// Not a timing: one pass with the general log on; its statements and the
// plans of its reads (the selection must use the status index).
void BM_SweepPassStatements(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    qzn::bench::trace_statements(
        state, *w.backend, [](qzn::SessionState&) {},
        [&](qzn::db::Connection& conn, qzn::Backend& traced) {
            reset_votes(conn, w);
            qzn::Ctx warm(traced.runtime, "bench");
            qzn::ensure_mm_team_tables(warm);
            qzn::ensure_vote_sweep_index(warm);
            const auto trace = qzn::bench::trace_once(conn, "sweep_pass", [&] {
                qzn::Ctx ctx(traced.runtime, "bench");
                qzn::sweep_vote_timeouts(ctx);
            });
            const auto plan = conn.query_text(
                "EXPLAIN SELECT id FROM mm_team_match WHERE status = 'vote_in_progress' AND selected_mode IS NULL");
            const auto key = plan.empty() ? std::string() : plan.front().opt_str("key").value_or("");
            std::cerr << "[plan] sweep selection key=" << key << "\n";
            if (key != "idx_mm_team_match_vote") state.SkipWithError("the sweep's selection misses its index");
            state.counters["pass_statements"] = static_cast<double>(trace.statements);
            state.counters["statements_per_match"] = static_cast<double>(trace.statements) / kDue;
            state.counters["bans"] = static_cast<double>(bans_of_due(conn, w));
            return trace.full_scans;
        });
}
BENCHMARK(BM_SweepPassStatements)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The state a screen polls during the bans, through the dispatcher, against
// the two reads it is made of.
void BM_VoteState(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("mm_vote_state");
    auto pool = w.backend->runtime.pool.get();
    reset_votes(*pool->acquire(), w);
    const json args{{"token", w.token}, {"matchId", w.polled}};
    const auto header = fmt::format(
        "SELECT game_slug, status, team_a_party_id, team_b_party_id, selected_map, selected_mode, UNIX_TIMESTAMP() "
        "FROM mm_team_match WHERE id = {} LIMIT 1",
        w.polled);
    const auto steps = fmt::format(
        "SELECT match_id, step, team, action, target, by_user_id, DATE_FORMAT(acted_at, '%Y-%m-%dT%H:%i:%sZ') FROM "
        "mm_vote_actions WHERE match_id = {} ORDER BY step ASC",
        w.polled);
    qzn::bench::dispatch(*w.backend, "mm_vote_state", args);
    std::vector<double> command_times, raw_times;
    for (auto _ : state) {
        auto start = qzn::bench::Clock::now();
        benchmark::DoNotOptimize(qzn::bench::dispatch(*w.backend, "mm_vote_state", args));
        command_times.push_back(qzn::bench::micros_since(start));
        start = qzn::bench::Clock::now();
        auto conn = pool->acquire();
        benchmark::DoNotOptimize(conn->query_text(header));
        benchmark::DoNotOptimize(conn->query_text(steps));
        raw_times.push_back(qzn::bench::micros_since(start));
    }
    qzn::bench::report_times(state, command_times, raw_times);
}
BENCHMARK(BM_VoteState)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Not a timing: one `mm_vote_state` call with the general log on.
void BM_VoteStateStatements(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    reset_votes(*w.backend->runtime.pool.get()->acquire(), w);
    const auto sign_in = [&](qzn::SessionState& sessions) { qzn::insert_session(sessions, w.token, w.user, "client"); };
    qzn::bench::trace_statements(state, *w.backend, sign_in, [&](qzn::db::Connection& conn, qzn::Backend& traced) {
        return qzn::bench::trace_call(conn, traced, state, "vote_state", "mm_vote_state",
                                      json{{"token", w.token}, {"matchId", w.polled}});
    });
}
BENCHMARK(BM_VoteStateStatements)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// 1,000 clients tick the sweep for three 5 s periods, each at its own phase;
// the one that gets the turn runs the pass. One pass per period is the goal.
void BM_SingleRunner(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    reset_votes(*w.backend->runtime.pool.get()->acquire(), w);
    qzn::bench::time_single_runner(state, *w.backend, bench_url(), "sweep_vote_timeouts", qzn::sweep_vote_timeouts);
}
BENCHMARK(BM_SingleRunner)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace matchmaking_votes_bench
