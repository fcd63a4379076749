// Team match reports at size: 1,000,000 team matches (almost all ended, some
// disputed, running or reporting), 1,000 of them reported more than 300 s ago.
// - The finalisation sweep's selection: its plan must run on the index that
//   leads with `status` and compares `ended_at` as a column.
// - One sweep pass over the 1,000 due matches (four players each): wall time
//   and statements sent.
// - `mm_match_report_state` through the dispatcher against its raw read.
// - 1,000 simulated clients tick the sweep (30 s) for three periods: one pass
//   per period is the goal.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log). The first run seeds for a
// minute or two.
#include <benchmark/benchmark.h>

#include <iostream>

#include "app/tasks.hpp"
#include "bench_support.hpp"
#include "competition/mm_finalize.hpp"
#include "competition/mm_solo_tables.hpp"
#include "competition/mm_team_tables.hpp"
#include "core/session.hpp"
#include "parties/party_tables.hpp"

namespace matchmaking_reports_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kMatches = 1'000'000;
constexpr int kDue = 1'000;
constexpr int kPlayersPerMatch = 4;
// The due matches are the last ids; their players are users 1..4000 of the
// seeded range.
constexpr std::string_view kDueCondition = "id > (SELECT MAX(id) FROM mm_team_match) - 1000";

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int64_t watched = 0;  // a reported match a player polls
    std::int32_t player = 0;
    std::string token;
};

void seed(qzn::db::Connection& conn, std::int32_t first) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(fmt::format(
        "INSERT INTO mm_team_match (game_slug, mode, team_a_party_id, team_b_party_id, team_a_avg_rating, "
        "team_b_avg_rating, status, winner_team, started_at, ended_at) SELECT 'cs2', '2v2', 2 * seq + 1, 2 * seq + 2, "
        "1500, 1500, ELT(1 + seq % 20, 'ended_disputed', 'running', 'reporting', 'ended', 'ended', 'ended', 'ended', "
        "'ended', 'ended', 'ended', 'ended', 'ended', 'ended', 'ended', 'ended', 'ended', 'ended', 'ended', 'ended', "
        "'ended'), IF(seq % 2 = 0, 'A', 'B'), NOW() - INTERVAL ({0} - seq) MINUTE, IF(seq % 20 = 1, NULL, IF(seq % 20 "
        "= 2, NOW() - INTERVAL seq % 200 SECOND, NOW() - INTERVAL ({0} - seq) MINUTE + INTERVAL 30 MINUTE)) FROM "
        "seq_0_to_{1}",
        kMatches, kMatches - 1));
    run(fmt::format(
        "INSERT INTO mm_team_match_members (match_id, user_id, team, rating_before) SELECT m.id, {0} + ((m.id % {1}) "
        "* {2} + s.seq), IF(s.seq < 2, 'A', 'B'), 1500 FROM mm_team_match m JOIN seq_0_to_{3} s WHERE m.{4}",
        first, kDue, kPlayersPerMatch, kPlayersPerMatch - 1, kDueCondition));
    run("ANALYZE TABLE mm_team_match, mm_team_match_members");
}

// The 1,000 due matches back in 'reporting', reported ten minutes ago.
void reset_due(qzn::db::Connection& conn) {
    conn.exec_text(fmt::format(
        "UPDATE mm_team_match SET status = 'reporting', winner_team = IF(id % 2 = 0, 'A', NULL), ended_at = NOW() - "
        "INTERVAL 10 MINUTE WHERE {}",
        kDueCondition));
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_mm_team_tables(ctx);
        qzn::ensure_matchmaking_tables(ctx);
        qzn::ensure_party_tables(ctx);
        qzn::ensure_report_sweep_index(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM users")->i64(0) < kDue * kPlayersPerMatch) {
            conn->exec_text(
                fmt::format("INSERT INTO users (username, email, password) SELECT CONCAT('mr', seq), CONCAT('mr', seq, "
                            "'@bench.test'), 'x' FROM seq_0_to_{}",
                            kDue * kPlayersPerMatch - 1));
        }
        const auto first = conn->query_one("SELECT MIN(id) FROM users")->i32(0);
        if (conn->query_one("SELECT COUNT(*) FROM mm_team_match")->i64(0) < kMatches) seed(*conn, first);
        out.watched = conn->query_one(
                              "SELECT id FROM mm_team_match WHERE status = 'reporting' AND ended_at > NOW() "
                              "- INTERVAL 200 SECOND ORDER BY id LIMIT 1")
                          ->i64(0);
        out.player = first;
        out.token = qzn::generate_session_token();
        qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), out.token, out.player, "client");
        return out;
    }();
    return w;
}

// Not a timing: the selection's plan on 1,000,000 matches.
void BM_SweepSelectionPlan(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    auto conn = w.backend->runtime.pool.get()->acquire();
    reset_due(*conn);
    std::string key;
    std::int64_t rows = 0;
    for (auto _ : state) {
        const auto plan = conn->query_one(
            "EXPLAIN SELECT id FROM mm_team_match WHERE status = 'reporting' AND ended_at <= NOW() - INTERVAL 300 "
            "SECOND");
        key = plan->str("key");
        rows = plan->i64("rows");
    }
    std::cerr << "[bench] sweep selection: key=" << key << " rows=" << rows << "\n";
    if (key != "idx_mm_team_match_report_due") state.SkipWithError("the sweep's selection does not use its index");
    state.counters["plan_rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_SweepSelectionPlan)->Iterations(1);

void BM_SweepPass(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    auto conn = w.backend->runtime.pool.get()->acquire();
    std::int64_t ended = 0;
    for (auto _ : state) {
        state.PauseTiming();
        reset_due(*conn);
        state.ResumeTiming();
        qzn::Ctx ctx(w.backend->runtime, "bench");
        qzn::finalize_expired_reports(ctx);
        state.PauseTiming();
        ended = conn->query_one(
                        fmt::format("SELECT COUNT(*) FROM mm_team_match WHERE status = 'ended' AND {}", kDueCondition))
                    ->i64(0);
        state.ResumeTiming();
    }
    state.counters["due"] = kDue;
    state.counters["ended"] = static_cast<double>(ended);
}
BENCHMARK(BM_SweepPass)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// Not a timing: one pass over the due matches with the general log on; its
// statements and the plans of its reads.
void BM_SweepPassStatements(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    qzn::bench::trace_statements(
        state, *w.backend, [](qzn::SessionState&) {},
        [&](qzn::db::Connection& conn, qzn::Backend& traced) {
            reset_due(conn);
            qzn::Ctx warm(traced.runtime, "bench");
            qzn::ensure_mm_team_tables(warm);
            qzn::ensure_matchmaking_tables(warm);
            qzn::ensure_report_sweep_index(warm);
            const auto trace = qzn::bench::trace_once(conn, "sweep_pass", [&] {
                qzn::Ctx ctx(traced.runtime, "bench");
                qzn::finalize_expired_reports(ctx);
            });
            state.counters["pass_statements"] = static_cast<double>(trace.statements);
            state.counters["statements_per_match"] = static_cast<double>(trace.statements) / kDue;
            return trace.full_scans;
        });
}
BENCHMARK(BM_SweepPassStatements)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ReportState(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("mm_match_report_state");
    const auto raw = fmt::format(
        "SELECT status, winner_team, DATE_FORMAT(ended_at, '%Y-%m-%dT%H:%i:%sZ'), TIMESTAMPDIFF(SECOND, ended_at, "
        "NOW()) FROM mm_team_match WHERE id = {}",
        w.watched);
    qzn::bench::time_against_raw(state, *w.backend, "mm_match_report_state",
                                 json{{"token", w.token}, {"matchId", w.watched}}, raw);
}
BENCHMARK(BM_ReportState)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_SingleRunner(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    qzn::bench::time_single_runner(state, *world().backend, bench_url(), "finalize_expired_reports",
                                   qzn::finalize_expired_reports);
}
BENCHMARK(BM_SingleRunner)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace matchmaking_reports_bench
