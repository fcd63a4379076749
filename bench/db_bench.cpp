// One-query command through the dispatcher and the pool, against the raw
// Connector/C round trip of the same prepared statement. Needs QZN_DB_URL.
#include <benchmark/benchmark.h>
#include <mysql.h>

#include <cstdlib>
#include <cstring>
#include <future>

#include "app/startup.hpp"

namespace db_bench {

std::string bench_url() {
    const char* url = std::getenv("QZN_DB_URL");
    return url ? url : "";
}

qzn::json one_query(qzn::Ctx& ctx, const qzn::Args& a) {
    auto row = ctx.db().query_one("SELECT ? + 1", a.i32("n"));
    return row ? row->i64(0) : 0;
}

void BM_OneQueryCommand(benchmark::State& state) {
    if (bench_url().empty()) {
        state.SkipWithError("QZN_DB_URL is not set");
        return;
    }
    qzn::Runtime runtime([] { return bench_url(); });
    static constexpr qzn::CommandBinding kTable[] = {{"ws_send", one_query}};
    static constexpr qzn::ModuleDescriptor kModule{"bench", kTable};
    const qzn::ModuleDescriptor* const modules[] = {&kModule};
    qzn::Dispatcher dispatcher(runtime, qzn::bind_commands(modules), 2);
    for (auto _ : state) {
        std::promise<qzn::Reply> p;
        dispatcher.invoke_handler(
            {"ws_send", qzn::Payload::from_json({{"n", 41}}), [&](qzn::Reply r) { p.set_value(std::move(r)); }});
        benchmark::DoNotOptimize(p.get_future().get());
    }
    dispatcher.shutdown();
}
BENCHMARK(BM_OneQueryCommand)->UseRealTime();

void BM_RawConnectorC(benchmark::State& state) {
    if (bench_url().empty()) {
        state.SkipWithError("QZN_DB_URL is not set");
        return;
    }
    auto o = qzn::db::parse_db_url(bench_url());
    MYSQL* m = mysql_init(nullptr);
    if (!mysql_real_connect(m, o.host.c_str(), o.user.c_str(), o.password.c_str(), o.database.c_str(), o.port, nullptr,
                            0)) {
        state.SkipWithError(mysql_error(m));
        return;
    }
    MYSQL_STMT* stmt = mysql_stmt_init(m);
    const char* sql = "SELECT ? + 1";
    mysql_stmt_prepare(stmt, sql, std::strlen(sql));
    long long in = 41, out = 0;
    MYSQL_BIND pb{}, rb{};
    pb.buffer_type = MYSQL_TYPE_LONGLONG;
    pb.buffer = &in;
    rb.buffer_type = MYSQL_TYPE_LONGLONG;
    rb.buffer = &out;
    for (auto _ : state) {
        mysql_stmt_bind_param(stmt, &pb);
        mysql_stmt_execute(stmt);
        mysql_stmt_bind_result(stmt, &rb);
        mysql_stmt_store_result(stmt);
        while (mysql_stmt_fetch(stmt) == 0) benchmark::DoNotOptimize(out);
        mysql_stmt_free_result(stmt);
    }
    mysql_stmt_close(stmt);
    mysql_close(m);
}
BENCHMARK(BM_RawConnectorC)->UseRealTime();

}  // namespace db_bench
