#pragma once
// What the host-run room games' state benchmarks share: the world of many
// finished rooms beside one live room (QZN_BENCH_QUICK=1: 10,000 rooms
// instead of 100,000), the live room at the screens' paces, the traced
// statements of one call of each road and the plans of the polled and
// searched queries. A game names its tables and commands by one prefix
// ("<prefix>_rooms", "<prefix>_state", …) and brings its seeding and inputs.
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

#include "bench_support.hpp"
#include "core/session.hpp"

namespace qzn::bench::room_state {

constexpr auto kStatePeriod = std::chrono::milliseconds(110);
constexpr auto kInputPeriod = std::chrono::milliseconds(90);

inline bool quick() {
    const char* v = std::getenv("QZN_BENCH_QUICK");
    return v && std::string(v) == "1";
}
inline int rooms_count() {
    return quick() ? 10'000 : 100'000;
}

struct World {
    std::unique_ptr<Backend> host;    // the host's client: runs the match
    std::unique_ptr<Backend> member;  // the other players' client
    std::int32_t first = 0;
    std::int64_t room = 0;
    std::vector<std::int32_t> players;  // seat order, the host first
    std::vector<std::string> tokens;
};

struct Game {
    std::string prefix;
    int players;              // in the live room, and members of each finished room
    unsigned member_workers;  // of the members' client
    std::string user_prefix;  // of the thousand seeded users' names
    void (*ensure_tables)(Ctx&);
    // Fills the four tables with `rooms` finished rooms of the thousand users
    // from id `first`.
    void (*seed)(db::Connection& conn, std::int32_t first, int rooms);
    json (*input_fields)(int n);                  // an input's own fields, the n-th of a player
    json traced_member_input;                     // the traced members' input before the host's road
    json traced_host_input;                       // the traced host's input
    std::string (*raw_host)(std::int64_t room);   // the host's input read
    std::string (*raw_input)(std::int64_t room);  // a member's input upsert
    std::string reader;                           // what the timings' labels call a member
};

inline std::string command(const Game& game, std::string_view road) {
    return fmt::format("{}_{}", game.prefix, road);
}

inline World make_world(const Game& game) {
    World out;
    out.host = std::make_unique<Backend>([] { return bench_url(); }, 4);
    out.member = std::make_unique<Backend>([] { return bench_url(); }, game.member_workers);
    prepare_database(out.host->runtime);
    auto conn = out.host->runtime.pool.get()->acquire();
    Ctx ctx(out.host->runtime, "bench");
    game.ensure_tables(ctx);
    if (conn->query_one("SELECT COUNT(*) FROM users")->i64(0) < 1000) {
        conn->exec_text(
            fmt::format("INSERT INTO users (username, email, password) SELECT CONCAT('{0}', seq), "
                        "CONCAT('{0}', seq, '@bench.test'), 'x' FROM seq_0_to_999",
                        game.user_prefix));
    }
    out.first = conn->query_one("SELECT MIN(id) FROM users")->i32(0);
    if (conn->query_one(fmt::format("SELECT COUNT(*) FROM {}_rooms", game.prefix))->i64(0) < rooms_count()) {
        std::cerr << "[bench] seeding (once)…\n";
        game.seed(*conn, out.first, rooms_count());
    }
    conn->exec_text(fmt::format("ANALYZE TABLE {0}_rooms, {0}_members, {0}_gamestate, {0}_inputs", game.prefix));
    for (int i = 0; i < game.players; ++i) {
        out.players.push_back(out.first + 2000 + i);
        conn->exec(
            "INSERT IGNORE INTO users (id, username, email, password) VALUES (?, CONCAT('live', ?), CONCAT('live', "
            "?, '@bench.test'), 'x')",
            out.players.back(), i, i);
        out.tokens.push_back(generate_session_token());
        for (auto* b : {out.host.get(), out.member.get()})
            insert_session(*b->runtime.states.find<SessionState>(), out.tokens.back(), out.players.back(), "live");
    }
    const auto created = dispatch(*out.host, command(game, "create"), json{{"token", out.tokens[0]}});
    out.room = created["id"].get<std::int64_t>();
    for (int i = 1; i < game.players; ++i)
        dispatch(*out.member, command(game, "join"), json{{"token", out.tokens[i]}, {"code", created["code"]}});
    dispatch(*out.host, command(game, "start"), json{{"token", out.tokens[0]}, {"roomId", out.room}});
    return out;
}

// The benchmark's one world, built at its first use.
inline World& world(const Game& game) {
    static World w = make_world(game);
    return w;
}

inline json state_args(const World& w, int seat) {
    return json{{"token", w.tokens[seat]}, {"roomId", w.room}};
}
inline json with_fields(json args, const json& fields) {
    for (const auto& [key, value] : fields.items()) args[key] = value;
    return args;
}
inline json input_args(const Game& game, const World& w, int seat, int n) {
    return with_fields(state_args(w, seat), game.input_fields(n));
}

inline std::string raw_member(const World& w, const Game& game) {
    return fmt::format("SELECT snapshot FROM {}_gamestate WHERE room_id = {} LIMIT 1", game.prefix, w.room);
}

// Every player for 3 s at the screens' paces, each loop on its own thread.
inline void run_at_screen_rates(benchmark::State& state, const Game& game) {
    auto& w = world(game);
    const auto state_command = command(game, "state");
    const auto input_command = command(game, "input");
    constexpr auto kRun = std::chrono::seconds(3);
    for (auto _ : state) {
        std::mutex mutex;
        std::vector<double> host_times, member_times, input_times;
        std::atomic<int> calls{0}, failures{0};
        const auto start = Clock::now();
        {
            std::vector<std::jthread> loops;
            for (int seat = 0; seat < game.players; ++seat) {
                auto& client = seat == 0 ? *w.host : *w.member;
                loops.emplace_back([&, seat] {
                    for (auto at = start + seat * std::chrono::milliseconds(11); at < start + kRun;
                         at += kStatePeriod) {
                        std::this_thread::sleep_until(at);
                        const auto t = Clock::now();
                        try {
                            dispatch(client, state_command, state_args(w, seat));
                        } catch (const std::exception&) {
                            ++failures;
                        }
                        const auto us = micros_since(t);
                        std::lock_guard lock(mutex);
                        (seat == 0 ? host_times : member_times).push_back(us);
                        ++calls;
                    }
                });
                loops.emplace_back([&, seat] {
                    int n = 0;
                    for (auto at = start + seat * std::chrono::milliseconds(7); at < start + kRun; at += kInputPeriod) {
                        std::this_thread::sleep_until(at);
                        const auto t = Clock::now();
                        try {
                            dispatch(client, input_command, input_args(game, w, seat, n++));
                        } catch (const std::exception&) {
                            ++failures;
                        }
                        const auto us = micros_since(t);
                        std::lock_guard lock(mutex);
                        input_times.push_back(us);
                        ++calls;
                    }
                });
            }
        }
        const auto seconds = micros_since(start) / 1e6;
        state.counters["room_calls_per_s"] = calls.load() / seconds;
        state.counters["failures"] = failures.load();
        state.counters["host_state_p50_us"] = percentile(host_times, 0.5);
        state.counters["host_state_p99_us"] = percentile(host_times, 0.99);
        state.counters["member_state_p50_us"] = percentile(member_times, 0.5);
        state.counters["member_state_p99_us"] = percentile(member_times, 0.99);
        state.counters["input_p50_us"] = percentile(input_times, 0.5);
        state.counters["input_p99_us"] = percentile(input_times, 0.99);
    }
}

// Not a timing: one call of each road (and of the lobby) with the general
// log on; their statements (and per second of the whole room: the host and
// the other players at the screens' paces) and plans, none of which may read
// a whole table, and the rows each reads of a table, no more than a room's.
inline void trace_roads(benchmark::State& state, const Game& game) {
    auto& w = world(game);
    const auto state_command = command(game, "state");
    const auto input_command = command(game, "input");
    // The traced client signs the players in; the host's road needs the
    // traced client to run the match, so it is traced through a fresh start
    // of a second live room on it.
    const auto sign_in = [&](SessionState& sessions) {
        for (int i = 0; i < game.players; ++i) insert_session(sessions, w.tokens[i], w.players[i], "live");
    };
    trace_statements(state, *w.host, sign_in, [&](db::Connection& conn, Backend& traced) {
        // Each road, and the lobby the players' screens poll, reads no more
        // rows of a table than one room holds, among the finished rooms.
        constexpr std::int64_t kRoomRows = 1000;
        const auto lobby_command = command(game, "lobby");
        int scans = 0;
        scans += trace_call(conn, traced, state, "member_state", state_command, state_args(w, 1));
        scans += check_rows_read(conn, traced, state, "member_state", state_command, state_args(w, 1), kRoomRows);
        scans += trace_call(conn, traced, state, "member_input", input_command, input_args(game, w, 1, 0));
        scans +=
            check_rows_read(conn, traced, state, "member_input", input_command, input_args(game, w, 1, 0), kRoomRows);
        scans += trace_call(conn, traced, state, "lobby", lobby_command, state_args(w, 1));
        scans += check_rows_read(conn, traced, state, "lobby", lobby_command, state_args(w, 1), kRoomRows);
        // The host's road on the traced client: a room of its own.
        const auto created = dispatch(traced, command(game, "create"), json{{"token", w.tokens[0]}});
        for (int i = 1; i < game.players; ++i)
            dispatch(traced, command(game, "join"), json{{"token", w.tokens[i]}, {"code", created["code"]}});
        dispatch(traced, command(game, "start"), json{{"token", w.tokens[0]}, {"roomId", created["id"]}});
        for (int i = 1; i < game.players; ++i)
            dispatch(traced, input_command,
                     with_fields(json{{"token", w.tokens[i]}, {"roomId", created["id"]}}, game.traced_member_input));
        const json host_args{{"token", w.tokens[0]}, {"roomId", created["id"]}};
        scans += trace_call(conn, traced, state, "host_state", state_command, host_args);
        scans += check_rows_read(conn, traced, state, "host_state", state_command, host_args, kRoomRows);
        const auto host_input = with_fields(host_args, game.traced_host_input);
        scans += trace_call(conn, traced, state, "host_input", input_command, host_input);
        scans += check_rows_read(conn, traced, state, "host_input", input_command, host_input, kRoomRows);
        return scans;
    });
    const std::pair<const char*, double> host_cases[] = {{"host_state", 0.110}, {"host_input", 0.090}};
    const std::pair<const char*, double> member_cases[] = {{"member_state", 0.110}, {"member_input", 0.090}};
    double per_second = 0;
    for (const auto& [label, period] : host_cases)
        per_second += state.counters[std::string(label) + "_statements"] / period;
    for (const auto& [label, period] : member_cases)
        per_second += (game.players - 1) * state.counters[std::string(label) + "_statements"] / period;
    state.counters["room_statements_per_s"] = per_second;
}

// Not a timing: the plans of the polled and searched queries among the
// finished rooms (the input read, the snapshot read, the quick join's
// search), none of which may read a whole table.
inline void explain_plans(benchmark::State& state, const Game& game) {
    auto& w = world(game);
    const std::pair<const char*, std::string> queries[] = {
        {"inputs", game.raw_host(w.room)},
        {"snapshot", raw_member(w, game)},
        {"random join",
         fmt::format("SELECT r.id FROM {0}_rooms r WHERE r.status = 'open' AND (SELECT COUNT(*) FROM {0}_members m "
                     "WHERE m.room_id = r.id) < {1} AND NOT EXISTS (SELECT 1 FROM {0}_members m2 WHERE m2.room_id = "
                     "r.id AND m2.user_id = {2}) ORDER BY RAND() LIMIT 1",
                     game.prefix, game.players, w.players[0])},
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

// The name of one of the game's benchmarks: "BM_" and the game's prefix,
// capitalised, before `what`, so that every game's can be run alone (e.g.
// `BM_NitroHostState`).
inline std::string benchmark_name(const Game& game, std::string_view what) {
    auto name = fmt::format("BM_{}{}", game.prefix, what);
    name[3] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[3])));
    return name;
}

// Registers the game's benchmarks, in this order: `BM_{Game}HostState`,
// `BM_{Game}MemberState` and `BM_{Game}MemberInput` (each road through the
// dispatcher against the raw statements it needs), `BM_{Game}RoomAtScreenRates`,
// `BM_{Game}StatementsAndPlans` and `BM_{Game}Plans`. Each is skipped without
// QZN_DB_URL.
inline bool register_benchmarks(const Game& game) {
    using Body = std::function<void(benchmark::State&)>;
    const auto guarded = [](Body body) {
        return [body = std::move(body)](benchmark::State& state) {
            if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
            body(state);
        };
    };
    const auto state_command = command(game, "state");
    const auto input_command = command(game, "input");
    benchmark::RegisterBenchmark(
        benchmark_name(game, "HostState").c_str(), guarded([&game, state_command](benchmark::State& state) {
            auto& w = world(game);
            state.SetLabel(state_command + ", host's road vs its input read");
            time_against_raw(state, *w.host, state_command, state_args(w, 0), game.raw_host(w.room));
        }))
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(1.0);
    benchmark::RegisterBenchmark(
        benchmark_name(game, "MemberState").c_str(), guarded([&game, state_command](benchmark::State& state) {
            auto& w = world(game);
            state.SetLabel(state_command + ", " + game.reader + "'s road vs its snapshot read");
            time_against_raw(state, *w.member, state_command, state_args(w, 1), raw_member(w, game));
        }))
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(1.0);
    benchmark::RegisterBenchmark(
        benchmark_name(game, "MemberInput").c_str(), guarded([&game, input_command](benchmark::State& state) {
            auto& w = world(game);
            state.SetLabel(input_command + ", " + game.reader + " vs its upsert");
            time_against_raw(state, *w.member, input_command, input_args(game, w, 1, 0), game.raw_input(w.room));
        }))
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(1.0);
    benchmark::RegisterBenchmark(benchmark_name(game, "RoomAtScreenRates").c_str(),
                                 guarded([&game](benchmark::State& state) { run_at_screen_rates(state, game); }))
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark(benchmark_name(game, "StatementsAndPlans").c_str(),
                                 guarded([&game](benchmark::State& state) { trace_roads(state, game); }))
        ->Iterations(1);
    benchmark::RegisterBenchmark(benchmark_name(game, "Plans").c_str(),
                                 guarded([&game](benchmark::State& state) { explain_plans(state, game); }))
        ->Iterations(1);
    return true;
}

}  // namespace qzn::bench::room_state
