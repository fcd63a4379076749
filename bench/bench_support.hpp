#pragma once
// What several benchmarks share: the scratch database they are pointed at
// and its preparation.
#include <cstdlib>
#include <fstream>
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

}  // namespace qzn::bench
