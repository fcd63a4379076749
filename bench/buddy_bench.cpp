// The buddy finder at size: 50,000 users and 100,000 queue rows (the history
// of ended and cancelled entries that nothing removes).
// - `buddy_finder_status`, which a waiting player's screen polls every 2 s,
//   through the dispatcher against its raw statement; one call traced through
//   the server's general log (statements, plans without a whole-table read).
// - One pairing pass over 10,000 waiting entries of mixed games and
//   languages: wall time, pairs written and statements sent.
// - 1,000 simulated clients tick the pairing loop (5 s) for three periods,
//   each at its own phase: one pass per period is the goal.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log).
#include <benchmark/benchmark.h>

#include <iostream>

#include "app/tasks.hpp"
#include "bench_support.hpp"
#include "core/session.hpp"
#include "social/buddy_finder.hpp"
#include "social/buddy_pairing.hpp"

namespace buddy_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kUsers = 50'000;
constexpr int kHistoryRows = 100'000;
constexpr int kWaiting = 10'000;

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t client = 0;  // a matched player whose partner has a profile
    std::string token;
};

void seed(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(fmt::format(
        "INSERT INTO users (username, email, password) SELECT CONCAT('bf', seq), CONCAT('bf', seq, '@bench.test'), "
        "'x' FROM seq_0_to_{}",
        kUsers - 1));
    run("INSERT INTO user_profiles (user_id, avatar, updated_at) SELECT id, CONCAT('a', id, '.png'), NOW() - "
        "INTERVAL id % 100 DAY FROM users");
    run("INSERT INTO user_profiles (user_id, avatar) SELECT id, CONCAT('b', id, '.png') FROM users WHERE id % 3 = 0");
    // Two entries per user over time, each over (ended or cancelled).
    run(fmt::format(
        "INSERT INTO buddy_finder_queue (user_id, game_slug, language, status, paired_user_id, joined_at, paired_at) "
        "SELECT (SELECT MIN(id) FROM users) + seq % {}, ELT(1 + seq % 4, 'lol', 'valorant', 'cs2', NULL), "
        "ELT(1 + seq % 3, 'fr', 'en', NULL), IF(seq % 2 = 0, 'ended', 'cancelled'), IF(seq % 2 = 0, (SELECT MIN(id) "
        "FROM users) + (seq + 1) % {}, NULL), NOW() - INTERVAL seq MINUTE, IF(seq % 2 = 0, NOW() - INTERVAL seq "
        "MINUTE, NULL) FROM seq_0_to_{}",
        kUsers, kUsers, kHistoryRows - 1));
    run("ANALYZE TABLE users, user_profiles, buddy_finder_queue");
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_buddy_finder_table(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM buddy_finder_queue")->i64(0) == 0) seed(*conn);
        out.client = conn->query_one("SELECT MIN(id) FROM users")->i32(0) + 12'345;
        const auto partner = out.client + 1;
        conn->exec("DELETE FROM buddy_finder_queue WHERE status IN ('waiting', 'matched')");
        conn->exec(
            "INSERT INTO buddy_finder_queue (user_id, game_slug, language, status, paired_user_id, paired_at) VALUES "
            "(?, 'lol', 'fr', 'matched', ?, NOW()), (?, 'lol', 'fr', 'matched', ?, NOW())",
            out.client, partner, partner, out.client);
        out.token = qzn::generate_session_token();
        qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), out.token, out.client, "client");
        return out;
    }();
    return w;
}

std::string raw_status(const World& w) {
    return fmt::format(
        "SELECT q.id, q.user_id, q.game_slug, q.language, q.status, q.paired_user_id, DATE_FORMAT(q.joined_at, "
        "'%Y-%m-%dT%H:%i:%sZ'), DATE_FORMAT(q.paired_at, '%Y-%m-%dT%H:%i:%sZ'), u.pseudo, (SELECT p.avatar_url FROM "
        "user_profiles p WHERE p.user_id = u.id ORDER BY p.updated_at DESC, p.id DESC LIMIT 1) FROM "
        "buddy_finder_queue q LEFT JOIN users u ON u.id = q.paired_user_id WHERE q.user_id = {} ORDER BY q.id DESC "
        "LIMIT 1",
        w.client);
}

void BM_Status(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("buddy_finder_status");
    qzn::bench::time_against_raw(state, *w.backend, "buddy_finder_status", json{{"token", w.token}}, raw_status(w));
}
BENCHMARK(BM_Status)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Not a timing: one status call with the general log on; its statements and
// plans, none of which may read a whole table, and the rows it reads of each
// table, which must stay within the page it answers.
void BM_StatusStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto sign_in = [&](qzn::SessionState& sessions) {
        qzn::insert_session(sessions, w.token, w.client, "client");
    };
    qzn::bench::trace_statements(state, *w.backend, sign_in, [&](qzn::db::Connection& conn, qzn::Backend& traced) {
        const json args{{"token", w.token}};
        return qzn::bench::trace_call(conn, traced, state, "status", "buddy_finder_status", args) +
               qzn::bench::check_rows_read(conn, traced, state, "status", "buddy_finder_status", args, 1000);
    });
    // The buddy finder's dialog polls it every 2 s while waiting.
    state.counters["client_statements_per_s"] = state.counters["status_statements"] / 2.0;
}
BENCHMARK(BM_StatusStatementsAndPlans)->Iterations(1);

// 10,000 waiting entries of other players: games among 20 (one in five
// without), languages among 5 (one in four without).
void seed_waiting(qzn::db::Connection& conn) {
    conn.exec("DELETE FROM buddy_finder_queue WHERE status IN ('waiting', 'matched') AND user_id >= ?",
              world().client + 100);
    conn.exec_text(fmt::format(
        "INSERT INTO buddy_finder_queue (user_id, game_slug, language, joined_at) SELECT (SELECT MIN(id) FROM users) + "
        "20000 + seq, IF(seq % 5 = 0, NULL, CONCAT('game-', seq % 20)), IF(seq % 4 = 0, NULL, ELT(1 + seq % 5, 'fr', "
        "'en', 'de', 'es', 'pt-br')), NOW() - INTERVAL {} - seq SECOND FROM seq_0_to_{}",
        kWaiting, kWaiting - 1));
}

void BM_PairingPass(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    auto conn = w.backend->runtime.pool.get()->acquire();
    std::int64_t pairs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        seed_waiting(*conn);
        state.ResumeTiming();
        qzn::Ctx ctx(w.backend->runtime, "bench");
        qzn::pair_buddy_queue(ctx);
        state.PauseTiming();
        pairs = conn->query_one("SELECT COUNT(*) FROM buddy_finder_queue WHERE status = 'matched' AND user_id >= ?",
                                w.client + 100)
                    ->i64(0) /
                2;
        state.ResumeTiming();
    }
    state.counters["waiting"] = kWaiting;
    state.counters["pairs"] = static_cast<double>(pairs);
}
BENCHMARK(BM_PairingPass)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// Not a timing: one pass over the 10,000 entries with the general log on;
// its statements (one read, then three per pair: begin, update, commit) and
// the plan of its read.
void BM_PairingPassStatements(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    qzn::bench::trace_statements(
        state, *w.backend, [](qzn::SessionState&) {},
        [&](qzn::db::Connection& conn, qzn::Backend& traced) {
            seed_waiting(conn);
            qzn::Ctx warm(traced.runtime, "bench");
            qzn::ensure_buddy_finder_table(warm);
            const auto trace = qzn::bench::trace_once(conn, "pairing_pass", [&] {
                qzn::Ctx ctx(traced.runtime, "bench");
                qzn::pair_buddy_queue(ctx);
            });
            state.counters["pass_statements"] = static_cast<double>(trace.statements);
            return trace.full_scans;
        });
}
BENCHMARK(BM_PairingPassStatements)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// 1,000 clients tick the pairing loop for three 5 s periods, each at its own
// phase (simulated on a few back ends: a client's claim keeps no state of its
// own); the one that gets the turn runs the pass. One pass per period is the
// goal.
void BM_SingleRunner(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    qzn::bench::time_single_runner(state, *world().backend, bench_url(), "pair_buddy_queue", qzn::pair_buddy_queue);
}
BENCHMARK(BM_SingleRunner)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace buddy_bench
