#pragma once
// What several benchmarks share: the scratch database they are pointed at
// and its preparation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "accounts/passwords.hpp"
#include "app/startup.hpp"
#include "app/tasks.hpp"
#include "core/random.hpp"
#include "core/session.hpp"
#include "schema/bringup.hpp"
#include "support/source_paths.hpp"

namespace qzn::bench {

// QZN_DB_URL, naming a scratch database, or empty.
inline std::string bench_url() {
    const char* url = std::getenv("QZN_DB_URL");
    return url ? url : "";
}

// Ends one run of the benchmark `name`: `failure` is empty when the run met
// its goal, else the text it fails with. Once a run of a benchmark failed,
// every later run of it in this program fails too, its own result first.
// Google Benchmark 1.7.1 (Debian 12's) leaves a failed run's statistics
// unset, yet sums up a benchmark's repetitions with those of the first: a
// first repetition that failed followed by two that passed made the program
// read a garbage pointer once the last repetition ended, and die (a crash in
// a string copy, a jump to a wild address, a bad_alloc). A goal on timing or
// memory is met or missed from one repetition to the next as the machine
// goes; repetitions that all failed are not summed up.
inline void end_run(benchmark::State& state, const std::string& name, const std::string& failure = {}) {
    static std::mutex mutex;
    static std::map<std::string, std::string, std::less<>> failed;
    std::string text;
    {
        std::lock_guard lock(mutex);
        const auto earlier = failed.find(name);
        if (earlier == failed.end()) {
            if (failure.empty()) return;
            failed.emplace(name, failure);
            text = failure;
        } else {
            text = (failure.empty() ? std::string("this run met its goal") : failure) +
                   "; a run before it failed: " + earlier->second;
        }
    }
    state.SkipWithError(text.c_str());
}

// Whether the scratch database already holds the base tables.
inline bool has_base_tables(db::Connection& conn) {
    return conn.query_one(
                   "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                   "TABLE_NAME = 'users'")
               ->i64(0) > 0;
}

// Runs db/schema.sql, the base tables deployments load, statement by statement.
inline void run_schema_file(db::Connection& conn) {
    std::ifstream file(qzn::test::source_dir() + "/db/schema.sql");
    std::stringstream text;
    text << file.rdbuf();
    std::string script = text.str(), statement;
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("--")) continue;
        statement += line + "\n";
        if (line.ends_with(";")) {
            conn.exec_text(statement);
            statement.clear();
        }
    }
}

// Every table of the scratch database goes, then db/schema.sql is loaded:
// a first start must find only the base tables and the platform's rows. The
// registrations measured ask no outside service either: the check of a
// breached password waits up to its time-out on a machine without a
// network, which is not the start's time.
inline void base_tables_only(db::Connection& conn) {
    ::setenv("QZN_PWNED_RANGE_URL", "http://127.0.0.1:1", 0);
    ::setenv("QZN_PUBLIC_IP_URL", "http://127.0.0.1:1", 0);
    db::LongStatements long_statements;
    std::vector<std::string> tables;
    for (const auto& row :
         conn.query("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()"))
        tables.push_back(row.str(0));
    conn.exec_text("SET FOREIGN_KEY_CHECKS = 0");
    for (const auto& table : tables) conn.exec_text(fmt::format("DROP TABLE IF EXISTS `{}`", table));
    conn.exec_text("SET FOREIGN_KEY_CHECKS = 1");
    run_schema_file(conn);
}

// Brings the database at `url` up as a client does, whatever it holds: the
// base tables where it has none, then the whole bring-up of every module's
// tables, late columns and indexes, also over a database that had only
// db/schema.sql loaded (the lists read the late columns). Every world calls
// it before its runtime's pool serves a connection: the pool refuses one to
// a database without the base tables, which go through a connection of their
// own.
inline void prepare_database(Runtime& runtime, const std::string& url = bench_url()) {
    {
        db::Connection conn(db::parse_db_url(url), std::chrono::steady_clock::now() + std::chrono::seconds(10));
        if (!has_base_tables(conn)) run_schema_file(conn);
    }
    Ctx ctx(runtime, "bench_setup");
    ensure_schema_all(ctx);
}

// Calls one command through the dispatcher and waits for its answer; a
// refusal throws with its text.
inline json dispatch(Backend& backend, const std::string& name, json args) {
    std::promise<Reply> p;
    backend.dispatcher.invoke_handler(
        {name, Payload::from_json(std::move(args)), [&](Reply r) { p.set_value(std::move(r)); }});
    auto reply = p.get_future().get();
    if (!reply.ok) throw std::runtime_error(name + ": " + reply.body);
    return json::parse(reply.body);
}

// `args` of a sign-in or a registration with the page's script challenge
// answered, as the page sends them: a fresh nonce and its token under this
// machine's challenge salt.
inline json challenge_args(json args) {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string nonce = std::to_string(now) + ":" + hex_encode(secure_random_bytes(12));
    args["jsNonce"] = nonce;
    args["jsToken"] = sha256_hex(nonce + Settings::from_environment().js_challenge_salt);
    return args;
}

// The account named `name`, made (a bare row) the first time it is asked for.
inline std::int32_t named_account(db::Connection& conn, const std::string& name) {
    if (const auto row = conn.query_one("SELECT id FROM users WHERE username = ?", name))
        return static_cast<std::int32_t>(row->i64(0));
    return static_cast<std::int32_t>(
        conn.exec("INSERT INTO users (username, email, password) VALUES (?, ?, 'x')", name, name + "@bench.test")
            .last_insert_id);
}

using Clock = std::chrono::steady_clock;

inline double micros_since(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// One step of a run, timed: how long it took, and why it failed (empty
// when it did not).
struct Timed {
    double seconds = 0;
    std::string failure;
};

template <typename Fn>
Timed timed(Fn&& fn) {
    Timed out;
    const auto start = Clock::now();
    try {
        fn();
    } catch (const db::DbError& e) {
        out.failure = fmt::format("{} ({})", e.what(), e.cause());
    } catch (const std::exception& e) {
        out.failure = e.what();
    }
    out.seconds = micros_since(start) / 1e6;
    return out;
}

// A registration through the dispatcher, as the bridge hands the page's.
inline Timed register_account(Backend& backend, const std::string& email, const std::string& name) {
    return timed([&] {
        dispatch(backend, "auth_register",
                 challenge_args({{"email", email}, {"pseudo", name}, {"password", "correct horse"}}));
    });
}

inline double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
    return values[at];
}

// The p50, p95 and p99 of the command's and the raw read's times, and the
// ratio of the medians, as the benchmark's counters.
inline void report_times(benchmark::State& state, const std::vector<double>& command_times,
                         const std::vector<double>& raw_times) {
    state.counters["cmd_p50_us"] = percentile(command_times, 0.5);
    state.counters["cmd_p95_us"] = percentile(command_times, 0.95);
    state.counters["cmd_p99_us"] = percentile(command_times, 0.99);
    state.counters["raw_p50_us"] = percentile(raw_times, 0.5);
    state.counters["raw_p95_us"] = percentile(raw_times, 0.95);
    state.counters["raw_p99_us"] = percentile(raw_times, 0.99);
    state.counters["ratio_p50"] = percentile(command_times, 0.5) / std::max(percentile(raw_times, 0.5), 1.0);
}

// Each iteration calls the command through the dispatcher, then runs `raw`,
// the same work done directly; the counters compare the two. The first call,
// untimed, warms what the command reads.
inline void time_command_against(benchmark::State& state, Backend& backend, const std::string& command,
                                 const json& args, const std::function<void()>& raw) {
    dispatch(backend, command, args);
    std::vector<double> command_times, raw_times;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(dispatch(backend, command, args));
        command_times.push_back(micros_since(start));
        start = Clock::now();
        raw();
        raw_times.push_back(micros_since(start));
    }
    report_times(state, command_times, raw_times);
}

// The same with `raw` the same rows read (or the same write made) directly,
// on a pooled connection; the first call also prepares the statements.
inline void time_against_raw(benchmark::State& state, Backend& backend, const std::string& command, const json& args,
                             const std::string& raw) {
    auto pool = backend.runtime.pool.get();
    time_command_against(state, backend, command, args, [&] {
        auto conn = pool->acquire();
        if (raw.starts_with("SELECT")) {
            benchmark::DoNotOptimize(conn->query_text(raw));
        } else {
            conn->exec_text(raw);
        }
    });
}

// Runs `call` once with the server's general log on (`conn` may switch it),
// prints the statements it ran and the plan of each distinct SELECT, and
// answers the number of statements and of plan rows that read a whole table
// (materialised subqueries and unions, "<...>", are small and do not count).
struct Trace {
    std::size_t statements = 0;
    int full_scans = 0;
};
inline Trace trace_once(db::Connection& conn, const std::string& label, const std::function<void()>& call) {
    conn.exec_text("TRUNCATE TABLE mysql.general_log");
    call();
    const auto logged = conn.query_text(
        "SELECT argument FROM mysql.general_log WHERE command_type IN ('Query', 'Execute') AND argument NOT LIKE "
        "'%general_log%'");
    Trace out{logged.size(), 0};
    std::cerr << "[statements] " << label << ": " << logged.size() << "\n";
    std::map<std::string, int> seen;
    for (const auto& row : logged) {
        const auto statement = row.str(0);
        if (seen[statement]++ > 0) continue;
        std::cerr << "  " << statement.substr(0, 140) << (statement.size() > 140 ? "…" : "") << "\n";
        if (!statement.starts_with("SELECT")) continue;
        for (const auto& plan : conn.query_text("EXPLAIN " + statement)) {
            const auto type = plan.opt_str("type").value_or("-");
            std::cerr << "    [plan] " << plan.opt_str("id").value_or("") << " "
                      << plan.opt_str("select_type").value_or("") << " " << plan.opt_str("table").value_or("") << " "
                      << type << " key=" << plan.opt_str("key").value_or("-")
                      << " rows=" << plan.opt_str("rows").value_or("-") << " " << plan.opt_str("Extra").value_or("")
                      << "\n";
            if (type == "ALL" && !plan.opt_str("table").value_or("").starts_with("<")) ++out.full_scans;
        }
    }
    return out;
}

// One call of `command` through `traced` (a back end started with the general
// log on), after an untimed first call that checks the tables once per
// process: its statements counted as "{label}_statements"; answers how many
// plan rows read a whole table.
inline int trace_call(db::Connection& conn, Backend& traced, benchmark::State& state, const std::string& label,
                      const std::string& command, const json& args) {
    try {
        dispatch(traced, command, args);
        const auto trace = trace_once(conn, label, [&] { dispatch(traced, command, args); });
        state.counters[label + "_statements"] = static_cast<double>(trace.statements);
        return trace.full_scans;
    } catch (const std::exception& e) {
        // A plan that runs past the server's time fails the call: a fault of
        // its own, and the other calls are traced still.
        std::cerr << "[statements] " << label << ": the call failed: " << e.what() << "\n";
        return 1;
    }
}

namespace detail {

// The rows the server has read of each table of the database so far, by
// its table statistics.
inline std::map<std::string, std::int64_t> rows_read_so_far(db::Connection& conn) {
    std::map<std::string, std::int64_t> out;
    for (const auto& row : conn.query_text(
             "SELECT TABLE_NAME, ROWS_READ FROM information_schema.TABLE_STATISTICS WHERE TABLE_SCHEMA = DATABASE()"))
        out[row.str(0)] = row.i64(1);
    return out;
}

// The rows one call of `command` reads of each table it reads, around a
// second call, the first having checked the tables and prepared the
// statements.
inline std::map<std::string, std::int64_t> rows_one_call_reads(db::Connection& conn, Backend& traced,
                                                               const std::string& command, const json& args) {
    dispatch(traced, command, args);
    const auto before = rows_read_so_far(conn);
    dispatch(traced, command, args);
    std::map<std::string, std::int64_t> out;
    for (const auto& [table, rows] : rows_read_so_far(conn)) {
        const auto it = before.find(table);
        const auto read = rows - (it == before.end() ? 0 : it->second);
        if (read > 0) out[table] = read;
    }
    return out;
}

// The rows the server estimates `table` holds (at least 1).
inline std::int64_t estimated_rows(db::Connection& conn, const std::string& table) {
    const auto row = conn.query_one(
        "SELECT COALESCE(TABLE_ROWS, 0) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
        "TABLE_NAME = ?",
        table);
    return std::max<std::int64_t>(1, row ? row->i64(0) : 1);
}

// Statistics that mislead the planner, which it prefers to the engine's
// own while they are there: each table of `tables` said to hold
// `rows(table)` rows, and each value of every prefix of its index `index`
// `per_key(table, index, rows)` rows. Gone, with the tables reopened, when
// this ends.
class MisleadingStatistics {
public:
    using Rows = std::function<std::int64_t(const std::string& table)>;
    using PerKey = std::function<std::int64_t(const std::string& table, const std::string& index, std::int64_t rows)>;
    MisleadingStatistics(db::Connection& conn, std::vector<std::string> tables, const Rows& rows, const PerKey& per_key)
        : conn_(conn), tables_(std::move(tables)) {
        for (const auto& table : tables_) {
            const auto count = rows(table);
            conn_.exec("REPLACE INTO mysql.table_stats (db_name, table_name, cardinality) VALUES (DATABASE(), ?, ?)",
                       table, count);
            for (const auto& key :
                 conn_.query("SELECT INDEX_NAME, SEQ_IN_INDEX FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = "
                             "DATABASE() AND TABLE_NAME = ?",
                             table))
                conn_.exec(
                    "REPLACE INTO mysql.index_stats (db_name, table_name, index_name, prefix_arity, avg_frequency) "
                    "VALUES (DATABASE(), ?, ?, ?, ?)",
                    table, key.str(0), key.i64(1), per_key(table, key.str(0), count));
        }
        conn_.exec_text("FLUSH TABLES");
    }
    ~MisleadingStatistics() {
        for (const auto& table : tables_) {
            conn_.exec("DELETE FROM mysql.index_stats WHERE db_name = DATABASE() AND table_name = ?", table);
            conn_.exec("DELETE FROM mysql.table_stats WHERE db_name = DATABASE() AND table_name = ?", table);
        }
        conn_.exec_text("FLUSH TABLES");
    }
    MisleadingStatistics(const MisleadingStatistics&) = delete;
    MisleadingStatistics& operator=(const MisleadingStatistics&) = delete;

private:
    db::Connection& conn_;
    std::vector<std::string> tables_;
};

}  // namespace detail

// Measures a call again under the statistics that may mislead its plan,
// once the tables it read are known: after ANALYZE TABLE, as a fresh
// table's (one row, a row per key) and with one row per value of every key.
template <typename Measure>
void under_other_statistics(db::Connection& conn, const std::vector<std::string>& tables, Measure&& measure) {
    if (tables.empty()) return;
    {
        db::LongStatements long_statements;
        for (const auto& table : tables) conn.exec_text("ANALYZE TABLE `" + table + "`");
    }
    measure("after ANALYZE TABLE");
    {
        detail::MisleadingStatistics fresh(
            conn, tables, [](const std::string&) { return std::int64_t{1}; },
            [](const std::string&, const std::string&, std::int64_t) { return std::int64_t{1}; });
        measure("as a fresh table's");
    }
    std::map<std::string, std::int64_t> estimates;
    for (const auto& table : tables) estimates[table] = detail::estimated_rows(conn, table);
    detail::MisleadingStatistics skewed(
        conn, tables, [&](const std::string& t) { return estimates[t]; },
        [](const std::string&, const std::string&, std::int64_t) { return std::int64_t{1}; });
    measure("one row per key");
}

// The most rows one call of `command` reads from a single table, by the
// server's table statistics (switched on here) around a second call, the
// first having checked the tables, once the tables are reopened. With
// `every_statistics`, measured again for each of the statistics the server
// may plan with: after a fresh ANALYZE
// TABLE of the tables the call reads; as a table just made holds them (a row
// in each, a row per key); and with one row per value of every key (as the
// average of a key hides one huge group among many small ones, which made a
// group's ended parties look four a group). A bounded read names its
// index or is written so that only the bounded plan exists: none of them
// may change its reads. Printed, the most kept as "{label}_rows", and
// answered as 1 when one passes `bound`: a polled read walks an index range
// bounded by its page, whatever the size of the table behind it. A `bound`
// of 0 (a read that no screen polls) is printed only.
inline int check_rows_read(db::Connection& conn, Backend& traced, benchmark::State& state, const std::string& label,
                           const std::string& command, const json& args, std::int64_t bound,
                           bool every_statistics = false) {
    // Reads made while the statistics were off are counted when their
    // table is next closed: closed here first.
    conn.exec_text("SET GLOBAL userstat = 1");
    conn.exec_text("FLUSH TABLES");
    std::int64_t most_of_all = 0;
    std::string worst = "-";
    // Measures one call under `statistics`: prints its widest read; answers
    // the tables the call read.
    bool failed = false;
    const auto measure = [&](const std::string& statistics) {
        std::map<std::string, std::int64_t> reads;
        try {
            reads = detail::rows_one_call_reads(conn, traced, command, args);
        } catch (const std::exception& e) {
            // A plan that runs past the server's time fails the call.
            std::cerr << "[rows] " << label << " (" << statistics << "): the call failed: " << e.what() << "\n";
            failed = true;
            return std::vector<std::string>{};
        }
        std::string widest = "-";
        std::int64_t most = 0;
        for (const auto& [table, rows] : reads) {
            if (rows <= most) continue;
            widest = table;
            most = rows;
        }
        std::cerr << "[rows] " << label << " (" << statistics << "): " << most << " rows of " << widest << " ("
                  << (bound > 0 ? "bound " + std::to_string(bound) : std::string("not polled: no bound")) << ")\n";
        if (most > most_of_all) {
            most_of_all = most;
            worst = statistics;
        }
        std::vector<std::string> tables;
        for (const auto& entry : reads) tables.push_back(entry.first);
        return tables;
    };
    auto tables = measure("tables reopened");
    if (failed || !every_statistics) tables.clear();
    under_other_statistics(conn, tables, measure);
    if (every_statistics) std::cerr << "[rows] " << label << ": at most " << most_of_all << " rows (" << worst << ")\n";
    state.counters[label + "_rows"] = static_cast<double>(most_of_all);
    return failed || (bound > 0 && most_of_all > bound) ? 1 : 0;
}

// With the server's general log on, a back end of its own (the server writes
// the values into a logged statement only when it was prepared with the log
// on) signs in through `sign_in`, then `trace_all` traces its calls with
// `trace_call` and answers the whole-table reads, which fail the benchmark.
inline void trace_statements(benchmark::State& state, Backend& backend,
                             const std::function<void(SessionState&)>& sign_in,
                             const std::function<int(db::Connection&, Backend&)>& trace_all) {
    auto conn = backend.runtime.pool.get()->acquire();
    conn->exec_text("SET GLOBAL log_output = 'TABLE'");
    conn->exec_text("SET GLOBAL general_log = 1");
    Backend traced([] { return bench_url(); }, 4);
    sign_in(*traced.runtime.states.find<SessionState>());
    int scans = 0;
    for (auto _ : state) scans += trace_all(*conn, traced);
    conn->exec_text("SET GLOBAL general_log = 0");
    conn->exec_text("TRUNCATE TABLE mysql.general_log");
    state.counters["full_scans"] = scans;
    if (scans) state.SkipWithError("a statement reads a whole table, or a call more rows than its bound");
}

// `trace_statements` over a benchmark's cases (each with `label`, `command`
// and `args(world)`): every case is traced once, and any whole-table read
// fails the benchmark, as does a case that carries `max_rows` and reads more
// rows of one table (`check_rows_read`; 0 for a read no screen polls).
template <typename Cases, typename World>
void trace_cases(benchmark::State& state, Backend& backend, const std::function<void(SessionState&)>& sign_in,
                 const Cases& cases, const World& world) {
    trace_statements(state, backend, sign_in, [&](db::Connection& conn, Backend& traced) {
        int faults = 0;
        for (const auto& c : cases) {
            faults += trace_call(conn, traced, state, c.label, c.command, c.args(world));
            if constexpr (requires { c.every_statistics; })
                faults += check_rows_read(conn, traced, state, c.label, c.command, c.args(world), c.max_rows,
                                          c.every_statistics);
            else if constexpr (requires { c.max_rows; })
                faults += check_rows_read(conn, traced, state, c.label, c.command, c.args(world), c.max_rows);
        }
        return faults;
    });
}

// `trace_cases` over cases that also carry `period_seconds` (how often a
// screen calls each): adds the statements per second of one client polling
// at that pace.
template <typename Cases, typename World>
void trace_polled_cases(benchmark::State& state, Backend& backend, const std::function<void(SessionState&)>& sign_in,
                        const Cases& cases, const World& world) {
    trace_cases(state, backend, sign_in, cases, world);
    double per_second = 0;
    for (const auto& c : cases) per_second += state.counters[std::string(c.label) + "_statements"] / c.period_seconds;
    state.counters["client_statements_per_s"] = per_second;
}

// `clients` simulated clients tick `loop` every `period` for `periods`
// periods, client c at `phase` times c past each period's start; they are
// spread over `backends` on 32 threads (a client's claim keeps no state of
// its own). `on_turn` runs the pass of each tick that took the turn.
struct LoopTicks {
    int ticks = 0;
    int passes = 0;
};
inline LoopTicks simulate_ticking_clients(std::vector<std::unique_ptr<Backend>>& backends, const std::string& loop,
                                          std::chrono::seconds period, int clients, int periods,
                                          std::chrono::milliseconds phase,
                                          const std::function<void(Ctx&)>& on_turn = {}) {
    std::atomic<int> passes{0}, ticks{0};
    const auto start = Clock::now();
    {
        std::vector<std::jthread> threads;
        constexpr int kThreads = 32;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                auto& backend = *backends[static_cast<std::size_t>(t) % backends.size()];
                std::vector<Clock::time_point> schedule;
                for (int c = t; c < clients; c += kThreads)
                    for (int p = 0; p < periods; ++p) schedule.push_back(start + p * period + c * phase);
                std::sort(schedule.begin(), schedule.end());
                for (const auto& at : schedule) {
                    std::this_thread::sleep_until(at);
                    Ctx ctx(backend.runtime, "bench");
                    if (claim_loop_turn(ctx, loop, period)) {
                        ++passes;
                        if (on_turn) on_turn(ctx);
                    }
                    ++ticks;
                }
            });
        }
    }
    return LoopTicks{ticks.load(), passes.load()};
}

// The single-runner benchmark of a background loop: 1,000 clients on eight
// back ends of `url` tick `loop` for three periods, each at its own phase
// (4 ms apart), the first turn falling half a period into the run; the
// one that gets a turn runs `pass`. One pass per period is the goal.
inline void time_single_runner(benchmark::State& state, Backend& backend, const std::string& url,
                               const std::string& loop, const std::function<void(Ctx&)>& pass) {
    constexpr int kClients = 1'000;
    constexpr int kPeriods = 3;
    std::chrono::seconds period{};
    for (const auto& l : background_loops())
        if (l.name == loop) period = l.period;
    std::vector<std::unique_ptr<Backend>> backends;
    for (int i = 0; i < 8; ++i) backends.push_back(std::make_unique<Backend>([url] { return url; }, 2));
    {
        auto conn = backend.runtime.pool.get()->acquire();
        Ctx ctx(backend.runtime, "bench");
        claim_loop_turn(ctx, loop, period);  // makes the table and the row
        conn->exec("UPDATE background_task_turns SET next_due_at = NOW(3) + INTERVAL ? MICROSECOND WHERE name = ?",
                   static_cast<std::int64_t>(std::chrono::microseconds(period).count() / 2), loop);
    }
    for (auto _ : state) {
        const auto run =
            simulate_ticking_clients(backends, loop, period, kClients, kPeriods, std::chrono::milliseconds(4), pass);
        state.counters["ticks"] = run.ticks;
        state.counters["passes"] = run.passes;
        state.counters["periods"] = kPeriods;
    }
}

}  // namespace qzn::bench
