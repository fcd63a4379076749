#pragma once
// What several benchmarks share: the scratch database they are pointed at
// and its preparation.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <vector>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

#include "app/startup.hpp"
#include "schema/bringup.hpp"

namespace qzn::bench {

// QZN_DB_URL, naming a scratch database, or empty.
inline std::string bench_url() {
    const char* url = std::getenv("QZN_DB_URL");
    return url ? url : "";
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
    std::ifstream file(std::string(QZN_SOURCE_DIR) + "/db/schema.sql");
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

// The base tables, then the bring-up of every module's tables and columns.
inline void prepare_database(Runtime& runtime) {
    run_schema_file(*runtime.pool.get()->acquire());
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

// Times in microseconds, and the value at a share of a sorted copy.
using Clock = std::chrono::steady_clock;
inline double micros_since(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}
inline double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

// Runs `call` once with the server's general log on (`conn` may switch it),
// prints the statements it ran and the plan of each distinct SELECT, and
// answers the number of statements and of plan rows that read a whole table
// (materialised subqueries and unions, "<...>", are small and do not count).
struct Trace {
    std::size_t statements = 0;
    int full_scans = 0;
};
inline Trace trace_statements(db::Connection& conn, const std::string& label, const std::function<void()>& call) {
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

}  // namespace qzn::bench
