// The shooter's state roads at size: 100,000 finished rooms (two members,
// a snapshot and two input rows each) around one live 5v5 room.
// - `tac2d_state` on the host's road (its poll applies the nine others'
//   inputs, steps the match and stores the snapshot) and on a member's road
//   (one snapshot read), through the dispatcher against the raw statements
//   they need, while the nine members send `tac2d_input` every 60 ms as the
//   match screen does (it polls the state every 70 ms).
// - The input, snapshot and random-join queries explained at that size, and
//   one call of each road traced through the server's general log:
//   statements per call and per second of one room; no plan may read a
//   whole table.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log). QZN_BENCH_QUICK=1 seeds a tenth
// of the size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

#include "bench_support.hpp"
#include "core/session.hpp"
#include "games/common.hpp"
#include "games/tac2d_store.hpp"

namespace tac2d_bench {

using qzn::json;
using qzn::bench::bench_url;

bool quick() {
    const char* v = std::getenv("QZN_BENCH_QUICK");
    return v && std::string(v) == "1";
}
int finished_rooms() {
    return quick() ? 10'000 : 100'000;
}

constexpr int kPlayers = 10;
constexpr double kStatePeriod = 0.07;
constexpr double kInputPeriod = 0.06;

struct World {
    std::shared_ptr<qzn::Backend> host;
    std::shared_ptr<qzn::Backend> member;
    std::vector<std::int32_t> players;  // players[0] hosts
    std::vector<std::string> tokens;
    std::int64_t room = 0;
};

void seed_finished(qzn::db::Connection& conn, int rooms) {
    std::cerr << "[bench] seeding (once)…\n";
    conn.exec_text(fmt::format(
        "INSERT INTO tac2d_rooms (code, host_user, status, team_size, target_rounds, created_at) SELECT CONCAT('F', "
        "seq), 1000000 + seq, 'done', 5, 8, NOW() - INTERVAL seq SECOND FROM seq_0_to_{}",
        rooms - 1));
    conn.exec_text(
        "INSERT INTO tac2d_members (room_id, user_id, team) SELECT id, host_user, 'T' FROM tac2d_rooms WHERE status = "
        "'done'");
    conn.exec_text(
        "INSERT INTO tac2d_members (room_id, user_id, team) SELECT id, host_user + 1, 'CT' FROM tac2d_rooms WHERE "
        "status = 'done'");
    conn.exec_text(
        "INSERT INTO tac2d_gamestate (room_id, snapshot, seq) SELECT id, REPEAT('s', 2000), 1 FROM tac2d_rooms WHERE "
        "status = 'done'");
    conn.exec_text(
        "INSERT INTO tac2d_inputs (room_id, user_id, dx, dy, angle, seq) SELECT room_id, user_id, 1, 0, 0, 5 FROM "
        "tac2d_members");
}

// A 5v5 room of the world's players, started on `backend` (its host's).
std::int64_t live_room(qzn::Backend& backend, qzn::db::Connection& conn, const World& w) {
    const auto room = static_cast<std::int64_t>(
        conn.exec("INSERT INTO tac2d_rooms (code, host_user, status, team_size, target_rounds) VALUES (?, ?, 'open', "
                  "5, 30)",
                  qzn::generate_room_code(), w.players[0])
            .last_insert_id);
    for (int i = 0; i < kPlayers; ++i)
        conn.exec("INSERT INTO tac2d_members (room_id, user_id, team) VALUES (?, ?, ?)", room, w.players[i],
                  i % 2 ? "CT" : "T");
    qzn::bench::dispatch(backend, "tac2d_start", json{{"token", w.tokens[0]}, {"roomId", room}});
    return room;
}

void sign_in_all(qzn::SessionState& sessions, const World& w) {
    for (int i = 0; i < kPlayers; ++i) qzn::insert_session(sessions, w.tokens[i], w.players[i], "p");
}

World& world() {
    static World w = [] {
        World out;
        out.host = std::make_shared<qzn::Backend>([] { return bench_url(); }, 4);
        out.member = std::make_shared<qzn::Backend>([] { return bench_url(); }, 8);
        qzn::bench::prepare_database(out.host->runtime);
        auto conn = out.host->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.host->runtime, "bench");
        qzn::tac2d::ensure_tac2d_tables(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM tac2d_rooms WHERE status = 'done'")->i64(0) < finished_rooms())
            seed_finished(*conn, finished_rooms());
        conn->exec_text("DELETE FROM tac2d_rooms WHERE status <> 'done'");
        for (int i = 0; i < kPlayers; ++i) {
            const auto name = fmt::format("t2p{}", i);
            auto found = conn->query_one("SELECT id FROM users WHERE username = ?", name);
            out.players.push_back(found ? found->i32(0)
                                        : static_cast<std::int32_t>(
                                              conn->exec("INSERT INTO users (username, email, password) VALUES (?, ?, "
                                                         "'x')",
                                                         name, name + "@bench.test")
                                                  .last_insert_id));
            out.tokens.push_back(qzn::generate_session_token());
        }
        conn->exec_text("ANALYZE TABLE tac2d_rooms, tac2d_members, tac2d_gamestate, tac2d_inputs");
        sign_in_all(*out.host->runtime.states.find<qzn::SessionState>(), out);
        sign_in_all(*out.member->runtime.states.find<qzn::SessionState>(), out);
        out.room = live_room(*out.host, *conn, out);
        return out;
    }();
    return w;
}

json state_args(const World& w, int player) {
    return json{{"token", w.tokens[player]}, {"roomId", w.room}};
}
json input_args(const World& w, int player, float angle) {
    return json{{"token", w.tokens[player]}, {"roomId", w.room}, {"dx", 1}, {"dy", 0.5}, {"angle", angle},
                {"shoot", player % 3 == 0}};
}

// The nine members' inputs, each every 60 ms, while a road is timed.
class InputStream {
public:
    explicit InputStream(World& w) {
        for (int p = 1; p < kPlayers; ++p) {
            threads_.emplace_back([this, &w, p] {
                float angle = 0;
                auto next = qzn::bench::Clock::now();
                while (!stop_) {
                    qzn::bench::dispatch(*w.member, "tac2d_input", input_args(w, p, angle += 0.05f));
                    ++sent_;
                    next += std::chrono::milliseconds(60);
                    std::this_thread::sleep_until(next);
                }
            });
        }
    }
    ~InputStream() {
        stop_ = true;
        for (auto& t : threads_) t.join();
    }
    int sent() const { return sent_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> sent_{0};
    std::vector<std::thread> threads_;
};

std::string raw_host(const World& w) {
    return fmt::format(
        "SELECT user_id, dx, dy, angle, shoot, plant, defuse, buy_weapon, seq FROM tac2d_inputs WHERE room_id = {} AND "
        "user_id <> {}",
        w.room, w.players[0]);
}
std::string raw_store(const World& w, std::int64_t seq) {
    return fmt::format(
        "INSERT INTO tac2d_gamestate (room_id, snapshot, seq) VALUES ({}, REPEAT('s', 2000), {}) ON DUPLICATE KEY "
        "UPDATE snapshot = IF(VALUES(seq) > seq, VALUES(snapshot), snapshot), seq = GREATEST(seq, VALUES(seq))",
        w.room + 1'000'000'000, seq);
}
std::string raw_member(const World& w) {
    return fmt::format("SELECT snapshot FROM tac2d_gamestate WHERE room_id = {} LIMIT 1", w.room);
}

#define REQUIRE_DB() \
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set")

// The host's poll, 70 ms of match time apart; the raw side is the input read
// and the snapshot upsert it needs.
void BM_HostState(benchmark::State& state) {
    REQUIRE_DB();
    auto& w = world();
    state.SetLabel("tac2d_state host, 9 inputs every 60 ms");
    auto pool = w.host->runtime.pool.get();
    InputStream inputs(w);
    std::vector<double> command_times, raw_times;
    std::int64_t seq = 0;
    const auto started = qzn::bench::Clock::now();
    for (auto _ : state) {
        auto start = qzn::bench::Clock::now();
        benchmark::DoNotOptimize(qzn::bench::dispatch(*w.host, "tac2d_state", state_args(w, 0)));
        command_times.push_back(qzn::bench::micros_since(start));
        start = qzn::bench::Clock::now();
        auto conn = pool->acquire();
        benchmark::DoNotOptimize(conn->query_text(raw_host(w)));
        conn->exec_text(raw_store(w, ++seq));
        raw_times.push_back(qzn::bench::micros_since(start));
    }
    const auto seconds = qzn::bench::micros_since(started) / 1e6;
    qzn::bench::report_times(state, command_times, raw_times);
    state.counters["inputs_per_s"] = inputs.sent() / std::max(seconds, 1e-9);
    state.counters["host_calls_per_s_needed"] = 1 / kStatePeriod;
}
BENCHMARK(BM_HostState)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_MemberState(benchmark::State& state) {
    REQUIRE_DB();
    auto& w = world();
    state.SetLabel("tac2d_state member, 9 inputs every 60 ms");
    InputStream inputs(w);
    qzn::bench::time_against_raw(state, *w.member, "tac2d_state", state_args(w, 1), raw_member(w));
}
BENCHMARK(BM_MemberState)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The polled and listed queries at size: none may read a whole table.
void BM_Plans(benchmark::State& state) {
    REQUIRE_DB();
    auto& w = world();
    auto conn = w.host->runtime.pool.get()->acquire();
    const std::pair<const char*, std::string> queries[] = {
        {"inputs", raw_host(w)},
        {"snapshot", raw_member(w)},
        {"random_join",
         fmt::format("SELECT r.id FROM tac2d_rooms r WHERE r.status = 'open' AND (SELECT COUNT(*) FROM tac2d_members m "
                     "WHERE m.room_id = r.id) < r.team_size * 2 AND NOT EXISTS ( SELECT 1 FROM tac2d_members m2 WHERE "
                     "m2.room_id = r.id AND m2.user_id = {}) ORDER BY RAND() LIMIT 1",
                     w.players[3])},
    };
    int scans = 0;
    for (auto _ : state) {
        for (const auto& [label, query] : queries) {
            for (const auto& plan : conn->query_text("EXPLAIN " + query)) {
                const auto type = plan.opt_str("type").value_or("-");
                std::cerr << "[plan] " << label << " " << plan.opt_str("table").value_or("") << " " << type
                          << " key=" << plan.opt_str("key").value_or("-")
                          << " rows=" << plan.opt_str("rows").value_or("-") << "\n";
                if (type == "ALL") ++scans;
            }
        }
    }
    state.counters["full_scans"] = scans;
    if (scans) state.SkipWithError("a query reads a whole table");
}
BENCHMARK(BM_Plans)->Iterations(1);

// One call of each road traced, in a room started by the traced client;
// the statements per second of one room: the host's and nine members'
// polls every 70 ms, nine inputs every 60 ms.
void BM_Tac2dStatementsAndPlans(benchmark::State& state) {
    REQUIRE_DB();
    auto& w = world();
    qzn::bench::trace_statements(
        state, *w.host, [&](qzn::SessionState& sessions) { sign_in_all(sessions, w); },
        [&](qzn::db::Connection& conn, qzn::Backend& traced) {
            auto traced_world = w;  // the room the traced client hosts
            auto setup = traced.runtime.pool.get()->acquire();
            traced_world.room = live_room(traced, *setup, w);
            int scans = 0;
            scans +=
                qzn::bench::trace_call(conn, traced, state, "input", "tac2d_input", input_args(traced_world, 1, 0.5f));
            scans +=
                qzn::bench::trace_call(conn, traced, state, "host_state", "tac2d_state", state_args(traced_world, 0));
            scans +=
                qzn::bench::trace_call(conn, traced, state, "member_state", "tac2d_state", state_args(traced_world, 1));
            return scans;
        });
    state.counters["room_calls_per_s"] = (1 + 9) / kStatePeriod + 9 / kInputPeriod;
    state.counters["room_statements_per_s"] = state.counters["host_state_statements"] / kStatePeriod +
                                              9 * state.counters["member_state_statements"] / kStatePeriod +
                                              9 * state.counters["input_statements"] / kInputPeriod;
}
BENCHMARK(BM_Tac2dStatementsAndPlans)->Iterations(1);

}  // namespace tac2d_bench
