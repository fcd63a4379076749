// The kart race's state roads at size: 100,000 finished rooms of sixteen
// members each, with their last pictures and inputs, beside one live race of
// sixteen cars (QZN_BENCH_QUICK=1: 10,000 rooms).
// - `nitro_state` on the host's road (the other seats' controls read, the
//   race stepped, the picture stored) and on a reader's (the picture read),
//   and a reader's `nitro_input`, through the dispatcher against the raw
//   statements they need.
// - The live race at the screens' paces for 3 s: sixteen drivers polling
//   `nitro_state` every 110 ms and sending `nitro_input` every 90 ms, the
//   host on its own client, the others on another; calls per second of the
//   room and p50/p99 of each road.
// - One call of each traced through the server's general log: statements per
//   call and per second of the room at those paces, and plans (the input,
//   snapshot and random-join queries included), none of which may read a
//   whole table.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <mutex>

#include "bench_support.hpp"
#include "core/session.hpp"
#include "games/nitro_store.hpp"

namespace {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kPlayers = 16;
constexpr auto kStatePeriod = std::chrono::milliseconds(110);
constexpr auto kInputPeriod = std::chrono::milliseconds(90);

bool quick() {
    const char* v = std::getenv("QZN_BENCH_QUICK");
    return v && std::string(v) == "1";
}
int rooms_count() {
    return quick() ? 10'000 : 100'000;
}

struct World {
    std::unique_ptr<qzn::Backend> host;    // the host's client: runs the race
    std::unique_ptr<qzn::Backend> member;  // the other players' client
    std::int32_t first = 0;
    std::int64_t room = 0;
    std::vector<std::int32_t> players;  // seat order, the host first
    std::vector<std::string> tokens;
};

void seed(qzn::db::Connection& conn, std::int32_t first, int rooms) {
    std::cerr << "[bench] seeding (once)…\n";
    conn.exec_text(
        fmt::format("INSERT INTO nitro_rooms (code, host_user, status, created_at) SELECT CONCAT('D', seq), {} + seq % "
                    "1000, 'done', NOW() - INTERVAL seq SECOND FROM seq_0_to_{}",
                    first, rooms - 1));
    conn.exec_text(fmt::format(
        "INSERT INTO nitro_members (room_id, user_id, seat) SELECT r.id, {} + (r.id * 16 + s.seq) % 1000, s.seq FROM "
        "nitro_rooms r JOIN seq_0_to_15 s",
        first));
    conn.exec_text(
        "INSERT INTO nitro_gamestate (room_id, snapshot, seq) SELECT id, REPEAT('x', 2000), 500 FROM nitro_rooms");
    conn.exec_text(
        "INSERT INTO nitro_inputs (room_id, seat, accel, steer, seq) SELECT r.id, s.seq, 1, 0, 40 FROM "
        "nitro_rooms r JOIN seq_1_to_15 s");
}

World& world() {
    static World w = [] {
        World out;
        out.host = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        out.member = std::make_unique<qzn::Backend>([] { return bench_url(); }, 16);
        auto conn = out.host->runtime.pool.get()->acquire();
        if (!qzn::bench::has_base_tables(*conn)) qzn::bench::prepare_database(out.host->runtime);
        qzn::Ctx ctx(out.host->runtime, "bench");
        qzn::nitro::ensure_nitro_tables(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM users")->i64(0) < 1000) {
            conn->exec_text(
                "INSERT INTO users (username, email, password) SELECT CONCAT('nt', seq), CONCAT('nt', seq, "
                "'@bench.test'), 'x' FROM seq_0_to_999");
        }
        out.first = conn->query_one("SELECT MIN(id) FROM users")->i32(0);
        if (conn->query_one("SELECT COUNT(*) FROM nitro_rooms")->i64(0) < rooms_count())
            seed(*conn, out.first, rooms_count());
        conn->exec_text("ANALYZE TABLE nitro_rooms, nitro_members, nitro_gamestate, nitro_inputs");
        for (int i = 0; i < kPlayers; ++i) {
            out.players.push_back(out.first + 2000 + i);
            conn->exec(
                "INSERT IGNORE INTO users (id, username, email, password) VALUES (?, CONCAT('live', ?), CONCAT('live', "
                "?, '@bench.test'), 'x')",
                out.players.back(), i, i);
            out.tokens.push_back(qzn::generate_session_token());
            for (auto* b : {out.host.get(), out.member.get()})
                qzn::insert_session(*b->runtime.states.find<qzn::SessionState>(), out.tokens.back(), out.players.back(),
                                    "live");
        }
        const auto created = qzn::bench::dispatch(*out.host, "nitro_create", json{{"token", out.tokens[0]}});
        out.room = created["id"].get<std::int64_t>();
        for (int i = 1; i < kPlayers; ++i)
            qzn::bench::dispatch(*out.member, "nitro_join", json{{"token", out.tokens[i]}, {"code", created["code"]}});
        qzn::bench::dispatch(*out.host, "nitro_start", json{{"token", out.tokens[0]}, {"roomId", out.room}});
        return out;
    }();
    return w;
}

json state_args(const World& w, int seat) {
    return json{{"token", w.tokens[seat]}, {"roomId", w.room}};
}
json input_args(const World& w, int seat, int n) {
    return json{{"token", w.tokens[seat]}, {"roomId", w.room}, {"accel", 1}, {"steer", n % 3 - 1}};
}

std::string raw_host(const World& w) {
    return fmt::format("SELECT seat, accel, steer FROM nitro_inputs WHERE room_id = {} AND seat <> 0", w.room);
}
std::string raw_member(const World& w) {
    return fmt::format("SELECT snapshot FROM nitro_gamestate WHERE room_id = {} LIMIT 1", w.room);
}
std::string raw_input(const World& w) {
    return fmt::format(
        "INSERT INTO nitro_inputs (room_id, seat, accel, steer, seq) VALUES ({}, 1, 1, 0, 1) ON DUPLICATE KEY "
        "UPDATE accel = VALUES(accel), steer = VALUES(steer), seq = seq + 1",
        w.room);
}

void BM_HostState(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("nitro_state, host's road vs its input read");
    qzn::bench::time_against_raw(state, *w.host, "nitro_state", state_args(w, 0), raw_host(w));
}
BENCHMARK(BM_HostState)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_MemberState(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("nitro_state, reader's road vs its snapshot read");
    qzn::bench::time_against_raw(state, *w.member, "nitro_state", state_args(w, 1), raw_member(w));
}
BENCHMARK(BM_MemberState)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_MemberInput(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("nitro_input, reader vs its upsert");
    qzn::bench::time_against_raw(state, *w.member, "nitro_input", input_args(w, 1, 0), raw_input(w));
}
BENCHMARK(BM_MemberInput)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// Sixteen drivers for 3 s at the screens' paces, each loop on its own thread.
void BM_RoomAtScreenRates(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    constexpr auto kRun = std::chrono::seconds(3);
    for (auto _ : state) {
        std::mutex mutex;
        std::vector<double> host_times, member_times, input_times;
        std::atomic<int> calls{0}, failures{0};
        const auto start = qzn::bench::Clock::now();
        {
            std::vector<std::jthread> loops;
            for (int seat = 0; seat < kPlayers; ++seat) {
                auto& client = seat == 0 ? *w.host : *w.member;
                loops.emplace_back([&, seat] {
                    for (auto at = start + seat * std::chrono::milliseconds(11); at < start + kRun;
                         at += kStatePeriod) {
                        std::this_thread::sleep_until(at);
                        const auto t = qzn::bench::Clock::now();
                        try {
                            qzn::bench::dispatch(client, "nitro_state", state_args(w, seat));
                        } catch (const std::exception&) {
                            ++failures;
                        }
                        const auto us = qzn::bench::micros_since(t);
                        std::lock_guard lock(mutex);
                        (seat == 0 ? host_times : member_times).push_back(us);
                        ++calls;
                    }
                });
                loops.emplace_back([&, seat] {
                    int n = 0;
                    for (auto at = start + seat * std::chrono::milliseconds(7); at < start + kRun; at += kInputPeriod) {
                        std::this_thread::sleep_until(at);
                        const auto t = qzn::bench::Clock::now();
                        try {
                            qzn::bench::dispatch(client, "nitro_input", input_args(w, seat, n++));
                        } catch (const std::exception&) {
                            ++failures;
                        }
                        const auto us = qzn::bench::micros_since(t);
                        std::lock_guard lock(mutex);
                        input_times.push_back(us);
                        ++calls;
                    }
                });
            }
        }
        const auto seconds = qzn::bench::micros_since(start) / 1e6;
        state.counters["room_calls_per_s"] = calls.load() / seconds;
        state.counters["failures"] = failures.load();
        state.counters["host_state_p50_us"] = qzn::bench::percentile(host_times, 0.5);
        state.counters["host_state_p99_us"] = qzn::bench::percentile(host_times, 0.99);
        state.counters["member_state_p50_us"] = qzn::bench::percentile(member_times, 0.5);
        state.counters["member_state_p99_us"] = qzn::bench::percentile(member_times, 0.99);
        state.counters["input_p50_us"] = qzn::bench::percentile(input_times, 0.5);
        state.counters["input_p99_us"] = qzn::bench::percentile(input_times, 0.99);
    }
}
BENCHMARK(BM_RoomAtScreenRates)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

struct TracedCase {
    const char* label;
    const char* command;
    json (*args)(const World&);
    double period_seconds;  // how often one client calls it
};
json host_state_args(const World& w) {
    return state_args(w, 0);
}
json member_state_args(const World& w) {
    return state_args(w, 1);
}
json member_input_args(const World& w) {
    return input_args(w, 1, 0);
}

// Not a timing: one call of each with the general log on; their statements
// (and per second of the whole room: the host, fifteen readers) and plans,
// none of which may read a whole table.
void BM_StatementsAndPlans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const TracedCase host_cases[] = {{"host_state", "nitro_state", host_state_args, 0.110},
                                     {"host_input", "nitro_input", host_state_args, 0.090}};
    const TracedCase member_cases[] = {{"member_state", "nitro_state", member_state_args, 0.110},
                                       {"member_input", "nitro_input", member_input_args, 0.090}};
    // The traced client signs the players in; the host's road needs the
    // traced client to run the race, so it is traced through a fresh start
    // of a second live room on it.
    const auto sign_in = [&](qzn::SessionState& sessions) {
        for (int i = 0; i < kPlayers; ++i) qzn::insert_session(sessions, w.tokens[i], w.players[i], "live");
    };
    qzn::bench::trace_statements(state, *w.host, sign_in, [&](qzn::db::Connection& conn, qzn::Backend& traced) {
        int scans = 0;
        for (const auto& c : member_cases)
            scans += qzn::bench::trace_call(conn, traced, state, c.label, c.command, c.args(w));
        // The host's road on the traced client: a room of its own.
        const auto created = qzn::bench::dispatch(traced, "nitro_create", json{{"token", w.tokens[0]}});
        for (int i = 1; i < kPlayers; ++i)
            qzn::bench::dispatch(traced, "nitro_join", json{{"token", w.tokens[i]}, {"code", created["code"]}});
        qzn::bench::dispatch(traced, "nitro_start", json{{"token", w.tokens[0]}, {"roomId", created["id"]}});
        for (int i = 1; i < kPlayers; ++i)
            qzn::bench::dispatch(traced, "nitro_input",
                                 json{{"token", w.tokens[i]}, {"roomId", created["id"]}, {"accel", 1}, {"steer", 0}});
        const json host_args{{"token", w.tokens[0]}, {"roomId", created["id"]}};
        scans += qzn::bench::trace_call(conn, traced, state, "host_state", "nitro_state", host_args);
        scans +=
            qzn::bench::trace_call(conn, traced, state, "host_input", "nitro_input",
                                   json{{"token", w.tokens[0]}, {"roomId", created["id"]}, {"accel", 1}, {"steer", 1}});
        return scans;
    });
    double per_second = 0;
    for (const auto& c : host_cases)
        per_second += state.counters[std::string(c.label) + "_statements"] / c.period_seconds;
    for (const auto& c : member_cases)
        per_second += (kPlayers - 1) * state.counters[std::string(c.label) + "_statements"] / c.period_seconds;
    state.counters["room_statements_per_s"] = per_second;
}
BENCHMARK(BM_StatementsAndPlans)->Iterations(1);

// Not a timing: the plans of the polled and searched queries among the
// finished rooms (the input read, the snapshot read, the quick join's
// search), none of which may read a whole table.
void BM_Plans(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const std::pair<const char*, std::string> queries[] = {
        {"inputs", raw_host(w)},
        {"snapshot", raw_member(w)},
        {"random join",
         fmt::format("SELECT r.id FROM nitro_rooms r WHERE r.status = 'open' AND (SELECT COUNT(*) FROM nitro_members m "
                     "WHERE m.room_id = r.id) < 16 AND NOT EXISTS (SELECT 1 FROM nitro_members m2 WHERE m2.room_id = "
                     "r.id AND m2.user_id = {}) ORDER BY RAND() LIMIT 1",
                     w.players[0])},
    };
    auto conn = w.host->runtime.pool.get()->acquire();
    int scans = 0;
    for (auto _ : state) {
        for (const auto& [label, query] : queries) {
            std::cerr << "[plan] " << label << "\n";
            for (const auto& plan : conn->query_text("EXPLAIN " + query)) {
                const auto type = plan.opt_str("type").value_or("-");
                std::cerr << "    " << plan.opt_str("select_type").value_or("") << " "
                          << plan.opt_str("table").value_or("") << " " << type
                          << " key=" << plan.opt_str("key").value_or("-")
                          << " rows=" << plan.opt_str("rows").value_or("-") << " " << plan.opt_str("Extra").value_or("")
                          << "\n";
                if (type == "ALL") ++scans;
            }
        }
    }
    state.counters["full_scans"] = scans;
    state.counters["finished_rooms"] = rooms_count();
    if (scans) state.SkipWithError("a query reads a whole table");
}
BENCHMARK(BM_Plans)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
