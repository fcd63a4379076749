// The quiz lobby at size: 100,000 players and 50,000 lobbies of four players
// each (200,000 player rows, 100,000 questions), of which 500 are open and
// younger than half an hour, the rest finished or running.
// - `quiz_lobby_list_open` (20 and 100 lobbies) and `quiz_lobby_state` (a
//   player's poll of a running lobby) through the dispatcher against their
//   raw statements.
// - The listing read the naive way, one query for the ids then two per lobby,
//   to compare with the one statement the command sends.
// - One call of each traced through the server's general log: statements and
//   plans, none of which may read a whole table.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log).
#include <benchmark/benchmark.h>

#include <iostream>

#include "bench_support.hpp"
#include "core/session.hpp"
#include "games/quiz_lobby_store.hpp"

namespace quiz_lobby_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kUsers = 100'000;
constexpr int kLobbies = 50'000;
constexpr int kOpen = 500;
constexpr int kPlayersPerLobby = 4;

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t first = 0;
    std::int32_t client = 0;
    std::int64_t running = 0;
    std::string token;
};

// Lobby n: host first + n % users, open and n seconds old for the last kOpen,
// else finished a day or more ago (one in ten running); players the host and
// the next three users; two questions.
void seed(qzn::db::Connection& conn, std::int32_t first) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(fmt::format(
        "INSERT INTO quiz_lobbies (code, host_id, theme_title, max_players, question_count, status, current_q, "
        "deadline_ms, created_at) SELECT CONCAT('Q', LPAD(seq, 5, '0')), {0} + seq % {1}, CONCAT('Thème ', seq), 6, "
        "2, IF(seq >= {2}, 'open', IF(seq % 10 = 0, 'running', 'finished')), 0, NULL, IF(seq >= {2}, NOW() - "
        "INTERVAL ({3} - seq) SECOND, NOW() - INTERVAL (1 + seq % 365) DAY) FROM seq_0_to_{3}",
        first, kUsers, kLobbies - kOpen, kLobbies - 1));
    run(fmt::format(
        "INSERT INTO quiz_lobby_players (lobby_id, user_id, score) SELECT l.id, {0} + (l.host_id - {0} + s.seq) % "
        "{1}, s.seq FROM quiz_lobbies l JOIN seq_0_to_{2} s",
        first, kUsers, kPlayersPerLobby - 1));
    run("INSERT INTO quiz_lobby_questions (lobby_id, idx, q, choices, answer) SELECT l.id, s.seq, 'Question ?', "
        "'[\"a\",\"b\",\"c\"]', 1 FROM quiz_lobbies l JOIN seq_0_to_1 s");
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_quiz_lobby_tables(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM users")->i64(0) < kUsers) {
            conn->exec_text(
                fmt::format("INSERT INTO users (username, email, password) SELECT CONCAT('ql', seq), CONCAT('ql', seq, "
                            "'@bench.test'), 'x' FROM seq_0_to_{}",
                            kUsers - 1));
        }
        out.first = conn->query_one("SELECT MIN(id) FROM users")->i32(0);
        if (conn->query_one("SELECT COUNT(*) FROM quiz_lobbies")->i64(0) < kLobbies) seed(*conn, out.first);
        // The open lobbies stay within the listing's half hour on a later run.
        conn->exec_text(fmt::format(
            "UPDATE quiz_lobbies SET created_at = NOW() - INTERVAL ({} - id % {}) SECOND WHERE status = 'open'", kOpen,
            kOpen));
        conn->exec_text("ANALYZE TABLE users, quiz_lobbies, quiz_lobby_players, quiz_lobby_questions");
        out.running = conn->query_one("SELECT MIN(id) FROM quiz_lobbies WHERE status = 'running'")->i64(0);
        out.client = conn->query_one("SELECT host_id FROM quiz_lobbies WHERE id = ?", out.running)->i32(0);
        conn->exec("UPDATE quiz_lobbies SET deadline_ms = ? WHERE id = ?", std::int64_t{4'000'000'000'000},
                   out.running);
        out.token = qzn::generate_session_token();
        qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), out.token, out.client, "client");
        return out;
    }();
    return w;
}

json list_args(const World&) {
    return json::object();
}
json list_100_args(const World&) {
    return json{{"limit", 100}};
}
json state_args(const World& w) {
    return json{{"token", w.token}, {"lobbyId", w.running}};
}

std::string raw_list(int limit) {
    return fmt::format(
        "SELECT l.id, l.code, l.host_id, l.theme_title, l.max_players, l.question_count, l.status, l.current_q, "
        "l.deadline_ms, p.user_id, u.username AS pseudo, u.nickname AS nickname, p.score FROM (SELECT id, code, "
        "host_id, theme_title, max_players, question_count, status, current_q, deadline_ms, created_at FROM "
        "quiz_lobbies WHERE status = 'open' AND created_at > NOW() - INTERVAL 30 MINUTE ORDER BY created_at DESC, id "
        "DESC LIMIT {}) l LEFT JOIN (quiz_lobby_players p JOIN users u ON u.id = p.user_id) ON p.lobby_id = l.id "
        "ORDER BY l.created_at DESC, l.id DESC, p.score DESC, p.joined_at ASC, p.user_id ASC",
        limit);
}

void BM_ListOpen(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto limit = static_cast<int>(state.range(0));
    state.SetLabel(fmt::format("quiz_lobby_list_open limit {}", limit));
    qzn::bench::time_against_raw(state, *w.backend, "quiz_lobby_list_open", json{{"limit", limit}}, raw_list(limit));
}
BENCHMARK(BM_ListOpen)->Arg(20)->Arg(100)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_State(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("quiz_lobby_state");
    qzn::bench::time_against_raw(
        state, *w.backend, "quiz_lobby_state", state_args(w),
        fmt::format("SELECT q.idx, q.q, q.choices, q.answer, a.choice FROM quiz_lobby_questions q LEFT JOIN "
                    "quiz_lobby_answers a ON a.lobby_id = q.lobby_id AND a.user_id = {} AND a.question_idx = q.idx "
                    "WHERE q.lobby_id = {} AND q.idx = 0",
                    w.client, w.running));
}
BENCHMARK(BM_State)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The listing as one query for the ids and two more per lobby (its row, its
// players), on one pooled connection.
void BM_ListOpenPerLobby(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto limit = static_cast<int>(state.range(0));
    auto pool = w.backend->runtime.pool.get();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = qzn::bench::Clock::now();
        auto conn = pool->acquire();
        const auto ids = conn->query(
            "SELECT id FROM quiz_lobbies WHERE status = 'open' AND created_at > DATE_SUB(NOW(), INTERVAL ? MINUTE) "
            "ORDER BY created_at DESC LIMIT ?",
            30, limit);
        for (const auto& row : ids) {
            const auto id = row.i64(0);
            benchmark::DoNotOptimize(conn->query(
                "SELECT id, code, host_id, theme_title, max_players, question_count, status, current_q, deadline_ms "
                "FROM quiz_lobbies WHERE id = ?",
                id));
            benchmark::DoNotOptimize(conn->query(
                "SELECT p.user_id, u.username AS pseudo, u.nickname AS nickname, p.score FROM quiz_lobby_players p "
                "JOIN users u ON u.id = p.user_id WHERE p.lobby_id = ? ORDER BY p.score DESC, p.joined_at ASC",
                id));
        }
        times.push_back(qzn::bench::micros_since(start));
    }
    state.SetLabel(fmt::format("ids then two queries per lobby, limit {}", limit));
    state.counters["p50_us"] = qzn::bench::percentile(times, 0.5);
    state.counters["p95_us"] = qzn::bench::percentile(times, 0.95);
    state.counters["statements"] = 1 + 2 * limit;
}
BENCHMARK(BM_ListOpenPerLobby)->Arg(20)->Arg(100)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

struct TracedCase {
    const char* label;
    const char* command;
    json (*args)(const World&);
    std::int64_t max_rows;  // the most rows one call may read of a table
};
const TracedCase kTraced[] = {
    {"list_open", "quiz_lobby_list_open", list_args, 1000},
    {"list_open_100", "quiz_lobby_list_open", list_100_args, 2000},
    {"state", "quiz_lobby_state", state_args, 1000},
};

// Not a timing: one call of each with the general log on; their statements and
// plans, none of which may read a whole table, and the rows each call reads of
// a table, which must stay within its bound.
void BM_QuizLobbyStatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto sign_in = [&](qzn::SessionState& sessions) {
        qzn::insert_session(sessions, w.token, w.client, "client");
    };
    qzn::bench::trace_cases(state, *w.backend, sign_in, kTraced, w);
}
BENCHMARK(BM_QuizLobbyStatementsAndPlans)->Iterations(1);

}  // namespace quiz_lobby_bench
