// Bring-up of an empty database (the provisioned core tables only) against
// running the same DDL as one raw multi-statement script. Needs
// QZN_TEST_DB_URL (a server address without database, as scripts/test sets
// it); reports wall time and the statements and prepares the server saw.
#include <benchmark/benchmark.h>
#include <mysql.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/startup.hpp"
#include "schema/bringup.hpp"
#include "schema/migrations.hpp"
#include "support/source_paths.hpp"

namespace schema_bench {

std::string server_url() {
    const char* url = std::getenv("QZN_TEST_DB_URL");
    std::string s = url ? url : "";
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

std::unique_ptr<qzn::db::Connection> connect(const std::string& url) {
    return std::make_unique<qzn::db::Connection>(qzn::db::parse_db_url(url),
                                                 std::chrono::steady_clock::now() + std::chrono::seconds(10));
}

std::int64_t server_counter(qzn::db::Connection& conn, const char* name) {
    auto rows = conn.query_text(std::string("SHOW GLOBAL STATUS LIKE '") + name + "'");
    return rows.empty() ? 0 : std::stoll(rows.front().str(1));
}

// A fresh database holding the provisioned core tables only.
std::string fresh_database(qzn::db::Connection& server) {
    static std::atomic<int> counter{0};
    const std::string name = "qzb_schema_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    server.exec_text("DROP DATABASE IF EXISTS `" + name + "`");
    server.exec_text("CREATE DATABASE `" + name + "` CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci");
    auto db = connect(server_url() + name);
    std::ifstream in(qzn::test::source_dir() + "/db/schema.sql");
    std::stringstream text;
    text << in.rdbuf();
    for (const auto& statement : qzn::split_sql_script(text.str())) db->exec_text(statement);
    return name;
}

bool changes_schema_or_data(std::string_view sql) {
    for (std::string_view verb : {"CREATE", "ALTER", "INSERT", "UPDATE", "DELETE"}) {
        if (sql.size() >= verb.size() && std::equal(verb.begin(), verb.end(), sql.begin(), [](char a, char b) {
                return a == std::toupper(static_cast<unsigned char>(b));
            }))
            return true;
    }
    return false;
}

// The statements a bring-up of an empty database really runs (schema and data
// changes, without its probes and locks), read back from the server's general
// log, as one script.
struct Script {
    std::vector<std::string> statements;
};

// The script from statement `from` on, as one multi-statement text.
std::string script_text(const Script& script, std::size_t from) {
    std::string text;
    for (std::size_t i = from; i < script.statements.size(); ++i) text += script.statements[i] + ";\n";
    return text;
}

// Runs the script in one round trip. Some statements of the bring-up fail on
// purpose and the client goes on (a repair that finds nothing to repair): the
// server stops a multi-statement text at its first error, so the rest is sent
// again from the statement after it. Answers the round trips and the errors.
std::pair<int, int> run_script(MYSQL* m, const Script& script) {
    int round_trips = 0, errors = 0;
    std::size_t from = 0;
    while (from < script.statements.size()) {
        const auto text = script_text(script, from);
        ++round_trips;
        std::size_t done = 0;
        int rc = mysql_real_query(m, text.data(), text.size());
        while (rc == 0) {
            ++done;
            if (MYSQL_RES* res = mysql_store_result(m)) mysql_free_result(res);
            rc = mysql_next_result(m);
        }
        if (rc < 0) break;
        ++errors;
        from += done + 1;
    }
    return {round_trips, errors};
}

Script captured_script(qzn::db::Connection& server) {
    const auto name = fresh_database(server);
    qzn::Backend backend([url = server_url() + name] { return url; }, 1);
    qzn::Ctx ctx(backend.runtime, "bench");
    server.exec_text("TRUNCATE TABLE mysql.general_log");
    server.exec_text("SET GLOBAL log_output = 'TABLE'");
    server.exec_text("SET GLOBAL general_log = 1");
    qzn::ensure_schema_all(ctx);
    server.exec_text("SET GLOBAL general_log = 0");
    Script script;
    for (const auto& row : server.query_text("SELECT CONVERT(argument USING utf8mb4) FROM mysql.general_log WHERE "
                                             "command_type IN ('Query', 'Execute')")) {
        const auto sql = row.str(0);
        if (!changes_schema_or_data(sql)) continue;
        script.statements.push_back(sql);
    }
    server.exec_text("DROP DATABASE `" + name + "`");
    return script;
}

void BM_BringUpEmptyDatabase(benchmark::State& state) {
    if (server_url().empty()) {
        state.SkipWithError("QZN_TEST_DB_URL is not set");
        return;
    }
    auto server = connect(server_url());
    std::int64_t statements = 0, prepares = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto name = fresh_database(*server);
        qzn::Backend backend([url = server_url() + name] { return url; }, 1);
        qzn::Ctx ctx(backend.runtime, "bench");
        (void)ctx.db();  // the pool's first connection is not part of the bring-up
        const auto q0 = server_counter(*server, "Questions");
        const auto p0 = server_counter(*server, "Com_stmt_prepare");
        state.ResumeTiming();
        qzn::ensure_schema_all(ctx);
        state.PauseTiming();
        // Minus the one SHOW of each counter read above.
        statements += server_counter(*server, "Questions") - q0 - 2;
        prepares += server_counter(*server, "Com_stmt_prepare") - p0;
        server->exec_text("DROP DATABASE `" + name + "`");
        state.ResumeTiming();
    }
    state.counters["statements"] =
        benchmark::Counter(static_cast<double>(statements), benchmark::Counter::kAvgIterations);
    state.counters["prepares"] = benchmark::Counter(static_cast<double>(prepares), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BringUpEmptyDatabase)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_RawScriptEmptyDatabase(benchmark::State& state) {
    if (server_url().empty()) {
        state.SkipWithError("QZN_TEST_DB_URL is not set");
        return;
    }
    auto server = connect(server_url());
    const auto script = captured_script(*server);
    int round_trips = 0, errors = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto name = fresh_database(*server);
        auto o = qzn::db::parse_db_url(server_url() + name);
        MYSQL* m = mysql_init(nullptr);
        if (!mysql_real_connect(m, o.host.c_str(), o.user.c_str(), o.password.c_str(), o.database.c_str(), o.port,
                                nullptr, CLIENT_MULTI_STATEMENTS)) {
            state.SkipWithError(mysql_error(m));
            mysql_close(m);
            return;
        }
        state.ResumeTiming();
        std::tie(round_trips, errors) = run_script(m, script);
        state.PauseTiming();
        mysql_close(m);
        server->exec_text("DROP DATABASE `" + name + "`");
        state.ResumeTiming();
    }
    state.counters["statements"] = static_cast<double>(script.statements.size());
    state.counters["round_trips"] = round_trips;
    state.counters["ignored_errors"] = errors;
}
BENCHMARK(BM_RawScriptEmptyDatabase)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace schema_bench
