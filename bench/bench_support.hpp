#pragma once
// What several benchmarks share: the scratch database they are pointed at
// and its preparation.
#include <cstdlib>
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

// The base tables, then the bring-up of every module's tables and columns.
inline void prepare_database(Runtime& runtime) {
    auto conn = runtime.pool.get()->acquire();
    std::ifstream file(std::string(QZN_SOURCE_DIR) + "/db/schema.sql");
    std::stringstream text;
    text << file.rdbuf();
    std::string script = text.str(), statement;
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("--")) continue;
        statement += line + "\n";
        if (line.ends_with(";")) {
            conn->exec_text(statement);
            statement.clear();
        }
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

}  // namespace qzn::bench
