// The two-player relay at size: 100,000 players, 50,000 sessions (each
// player in one, one in ten ended), both players' latest states, and
// 150,000 queue entries (every player's cancelled request, every host's
// matched one).
// - `minigame_net_push` and `minigame_net_pull`, which a pong duel calls
//   every 90 ms on each side, and `minigame_net_status`, which a waiting
//   player polls every 2 s, through the dispatcher against their raw
//   statements.
// - One call of each traced through the server's general log: statements
//   per call and per second of one client at those paces, and plans, none of
//   which may read a whole table.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log). QZN_BENCH_QUICK=1 seeds a tenth
// of the size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

#include "bench_support.hpp"
#include "core/session.hpp"
#include "games/relay_store.hpp"

namespace relay_bench {

using qzn::json;
using qzn::bench::bench_url;

bool quick() {
    const char* v = std::getenv("QZN_BENCH_QUICK");
    return v && std::string(v) == "1";
}
int users_count() {
    return quick() ? 10'000 : 100'000;
}

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t first = 0;
    std::int32_t host = 0;     // host of a matched session
    std::int32_t waiting = 0;  // a player whose newest entry waits
    std::int64_t session = 0;  // the host's session
    std::string host_token;
    std::string waiting_token;
};

// A pong side's state; every push carries the next sequence number, as the
// game's do.
std::string pong_state(int seq) {
    return fmt::format(
        R"({{"ball":{{"x":0.512,"y":0.25,"vx":-0.011,"vy":0.007}},"paddle":0.43,"score":[3,2],"seq":{}}})", seq);
}
int next_seq() {
    static int seq = 0;
    return ++seq;
}

void seed(qzn::db::Connection& conn, std::int32_t first, int users) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto sessions = users / 2;
    conn.exec_text(fmt::format(
        "INSERT INTO minigame_sessions (code, game_slug, host_user, guest_user, source, status, created_at) SELECT "
        "CONCAT('B', seq), IF(seq % 3 = 0, 'pong', 'reversi'), {0} + 2 * seq, {0} + 2 * seq + 1, 'matchmaking', "
        "IF(seq % 10 = 0, 'ended', 'active'), NOW() - INTERVAL seq SECOND FROM seq_0_to_{1}",
        first, sessions - 1));
    conn.exec_text(
        "INSERT INTO minigame_netstate (session_id, user_id, payload) SELECT id, host_user, REPEAT('h', 100) FROM "
        "minigame_sessions");
    conn.exec_text(
        "INSERT INTO minigame_netstate (session_id, user_id, payload) SELECT id, guest_user, REPEAT('g', 100) FROM "
        "minigame_sessions");
    conn.exec_text(fmt::format(
        "INSERT INTO minigame_mm_queue (user_id, game_slug, status, joined_at) SELECT {} + seq, 'pong', 'cancelled', "
        "NOW() - INTERVAL 1 DAY FROM seq_0_to_{}",
        first, users - 1));
    conn.exec_text(
        "INSERT INTO minigame_mm_queue (user_id, game_slug, status, session_id, joined_at) SELECT host_user, "
        "game_slug, 'matched', id, created_at FROM minigame_sessions");
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_minigame_net_tables(ctx);
        const auto users = users_count();
        if (conn->query_one("SELECT COUNT(*) FROM users")->i64(0) < users) {
            conn->exec_text(
                fmt::format("INSERT INTO users (username, email, password) SELECT CONCAT('rl', seq), CONCAT('rl', seq, "
                            "'@bench.test'), 'x' FROM seq_0_to_{}",
                            users - 1));
        }
        out.first = conn->query_one("SELECT MIN(id) FROM users")->i32(0);
        if (conn->query_one("SELECT COUNT(*) FROM minigame_sessions")->i64(0) < users / 2)
            seed(*conn, out.first, users);
        conn->exec_text("ANALYZE TABLE users, minigame_sessions, minigame_netstate, minigame_mm_queue");
        out.host = out.first + 2 * 777;
        out.session = conn->query_one("SELECT id FROM minigame_sessions WHERE host_user = ?", out.host)->i64(0);
        out.waiting = out.first + 2 * 778 + 1;
        conn->exec("DELETE FROM minigame_mm_queue WHERE user_id = ? AND status = 'waiting'", out.waiting);
        conn->exec("INSERT INTO minigame_mm_queue (user_id, game_slug, status) VALUES (?, 'chess', 'waiting')",
                   out.waiting);
        out.host_token = qzn::generate_session_token();
        out.waiting_token = qzn::generate_session_token();
        auto& sessions = *out.backend->runtime.states.find<qzn::SessionState>();
        qzn::insert_session(sessions, out.host_token, out.host, "host");
        qzn::insert_session(sessions, out.waiting_token, out.waiting, "waiting");
        return out;
    }();
    return w;
}

json push_args(const World& w) {
    return json{{"token", w.host_token}, {"sessionId", w.session}, {"payload", pong_state(next_seq())}};
}
json pull_args(const World& w) {
    return json{{"token", w.host_token}, {"sessionId", w.session}};
}
json matched_args(const World& w) {
    return json{{"token", w.host_token}};
}
json waiting_args(const World& w) {
    return json{{"token", w.waiting_token}};
}

// The raw write: the upsert alone, on the guest's row.
std::string raw_push(const World& w) {
    return fmt::format(
        "INSERT INTO minigame_netstate (session_id, user_id, payload) VALUES ({}, {}, '{}') ON DUPLICATE KEY UPDATE "
        "payload = VALUES(payload), updated_at = NOW()",
        w.session, w.host + 1, pong_state(next_seq()));
}
std::string raw_pull(const World& w) {
    return fmt::format(
        "SELECT payload, DATE_FORMAT(updated_at, '%Y-%m-%dT%H:%i:%sZ') AS ts FROM minigame_netstate WHERE session_id "
        "= {} AND user_id = {} LIMIT 1",
        w.session, w.host + 1);
}
std::string raw_status(std::int32_t user) {
    return fmt::format(
        "SELECT status, session_id FROM minigame_mm_queue WHERE user_id = {} AND status IN ('waiting','matched') "
        "ORDER BY joined_at DESC LIMIT 1",
        user);
}

#define REQUIRE_DB() \
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set")

// Each push carries a new state, the command's and the raw one alike.
void BM_Push(benchmark::State& state) {
    REQUIRE_DB();
    auto& w = world();
    state.SetLabel("minigame_net_push");
    auto pool = w.backend->runtime.pool.get();
    qzn::bench::dispatch(*w.backend, "minigame_net_push", push_args(w));
    std::vector<double> command_times, raw_times;
    for (auto _ : state) {
        auto args = push_args(w);
        auto raw = raw_push(w);
        auto start = qzn::bench::Clock::now();
        benchmark::DoNotOptimize(qzn::bench::dispatch(*w.backend, "minigame_net_push", std::move(args)));
        command_times.push_back(qzn::bench::micros_since(start));
        start = qzn::bench::Clock::now();
        pool->acquire()->exec_text(raw);
        raw_times.push_back(qzn::bench::micros_since(start));
    }
    qzn::bench::report_times(state, command_times, raw_times);
}
BENCHMARK(BM_Push)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_Pull(benchmark::State& state) {
    REQUIRE_DB();
    auto& w = world();
    state.SetLabel("minigame_net_pull");
    qzn::bench::time_against_raw(state, *w.backend, "minigame_net_pull", pull_args(w), raw_pull(w));
}
BENCHMARK(BM_Pull)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_StatusMatched(benchmark::State& state) {
    REQUIRE_DB();
    auto& w = world();
    state.SetLabel("minigame_net_status (matched)");
    qzn::bench::time_against_raw(state, *w.backend, "minigame_net_status", matched_args(w), raw_status(w.host));
}
BENCHMARK(BM_StatusMatched)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_StatusWaiting(benchmark::State& state) {
    REQUIRE_DB();
    auto& w = world();
    state.SetLabel("minigame_net_status (waiting)");
    qzn::bench::time_against_raw(state, *w.backend, "minigame_net_status", waiting_args(w), raw_status(w.waiting));
}
BENCHMARK(BM_StatusWaiting)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

struct TracedCase {
    const char* label;
    const char* command;
    json (*args)(const World&);
    std::int64_t max_rows;  // the most rows one call may read of a table
};
const TracedCase kTraced[] = {
    {"push_same_state", "minigame_net_push", push_args, 1000},
    {"pull", "minigame_net_pull", pull_args, 1000},
    {"status_waiting", "minigame_net_status", waiting_args, 1000},
    {"status_matched", "minigame_net_status", matched_args, 1000},
};

// Not a timing: one call of each with the general log on; their statements
// and plans, none of which may read a whole table, and the statements per
// second of one client: a pong duel pushes and pulls every 90 ms, the
// waiting screen polls every 2 s.
void BM_RelayStatementsAndPlans(benchmark::State& state) {
    REQUIRE_DB();
    auto& w = world();
    const auto sign_in = [&](qzn::SessionState& sessions) {
        qzn::insert_session(sessions, w.host_token, w.host, "host");
        qzn::insert_session(sessions, w.waiting_token, w.waiting, "waiting");
    };
    qzn::bench::trace_statements(state, *w.backend, sign_in, [&](qzn::db::Connection& conn, qzn::Backend& traced) {
        int scans = 0;
        // The cases' second call repeats the first: the push row shows a
        // state pushed again within the second (the membership is then read).
        for (const auto& c : kTraced) {
            scans += qzn::bench::trace_call(conn, traced, state, c.label, c.command, c.args(w));
            scans += qzn::bench::check_rows_read(conn, traced, state, c.label, c.command, c.args(w), c.max_rows);
        }
        // A game's push: a new state each time.
        const auto fresh = qzn::bench::trace_once(
            conn, "push_new_state", [&] { qzn::bench::dispatch(traced, "minigame_net_push", push_args(w)); });
        state.counters["push_new_state_statements"] = static_cast<double>(fresh.statements);
        return scans + fresh.full_scans;
    });
    state.counters["duel_statements_per_s"] =
        (state.counters["push_new_state_statements"] + state.counters["pull_statements"]) / 0.09;
    state.counters["waiting_statements_per_s"] = state.counters["status_waiting_statements"] / 2.0;
}
BENCHMARK(BM_RelayStatementsAndPlans)->Iterations(1);

}  // namespace relay_bench
