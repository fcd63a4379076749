// The revenue reads at size (the advertising world of ads_world.hpp: 1,000
// campaigns, 10,000 streamers, 1,000,000 impressions, 100,000 clicks,
// 100,000 payouts):
// - `ad_streamer_revenue_summary` (a streamer's "Revenus") through the
//   dispatcher against its heaviest raw read, the streamer's own sums;
// - `admin_revenue_overview` (the staff console) against its grouped read,
//   and against the same report read as two statements per listed streamer,
//   the way a per-row report would;
// - the summary's statements traced for whole-table reads, and the
//   overview's counted (it totals every streamer's events: it reads the
//   event tables whole by nature).
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log).
#include <benchmark/benchmark.h>

#include <span>

#include "ads_world.hpp"

namespace ads_revenue_bench {

using qzn::json;
using qzn::bench::bench_url;
using qzn::bench::ads::World;
using qzn::bench::ads::world;

struct Case {
    const char* label;
    const char* command;
    json (*args)(const World&);
};

const Case kSummary[] = {
    {"revenue_summary", "ad_streamer_revenue_summary",
     [](const World& w) {
         return json{{"token", w.streamer_token}};
     }},
};

const Case kOverview[] = {
    {"revenue_overview", "admin_revenue_overview",
     [](const World& w) {
         return json{{"token", w.staff_token}};
     }},
};

void BM_RevenueSummary(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("ad_streamer_revenue_summary");
    qzn::bench::time_against_raw(
        state, *w.backend, "ad_streamer_revenue_summary", kSummary[0].args(w),
        fmt::format("SELECT CAST((SELECT COALESCE(SUM(revenue_streamer_cents), 0) FROM ad_impressions WHERE "
                    "streamer_id = {0} AND fraud_flag = 0) + (SELECT COALESCE(SUM(revenue_streamer_cents), 0) FROM "
                    "ad_clicks WHERE streamer_id = {0} AND fraud_flag = 0) AS SIGNED)",
                    w.streamer));
}
BENCHMARK(BM_RevenueSummary)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The raw side is the overview's grouped read of every streamer's events.
void BM_RevenueOverview(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("admin_revenue_overview");
    qzn::bench::time_against_raw(
        state, *w.backend, "admin_revenue_overview", kOverview[0].args(w),
        "SELECT streamer_id, CAST(SUM(amount) AS SIGNED) AS total FROM (SELECT streamer_id, revenue_streamer_cents AS "
        "amount FROM ad_impressions WHERE fraud_flag = 0 UNION ALL SELECT streamer_id, revenue_streamer_cents FROM "
        "ad_clicks WHERE fraud_flag = 0) e GROUP BY streamer_id ORDER BY total DESC LIMIT 1000");
}
BENCHMARK(BM_RevenueOverview)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same report read per listed streamer: the grouped events, then his
// payouts and his payments, two statements for each of the 1,000 rows.
void BM_RevenueOverviewPerRow(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    auto pool = w.backend->runtime.pool.get();
    std::int64_t statements = 0;
    for (auto _ : state) {
        auto conn = pool->acquire();
        const auto rows = conn->query_text(
            "SELECT streamer_id FROM (SELECT streamer_id, revenue_streamer_cents AS amount FROM ad_impressions WHERE "
            "fraud_flag = 0 UNION ALL SELECT streamer_id, revenue_streamer_cents FROM ad_clicks WHERE fraud_flag = 0) "
            "e GROUP BY streamer_id ORDER BY SUM(amount) DESC LIMIT 1000");
        statements = 1;
        for (const auto& r : rows) {
            const auto id = r.i64(0);
            benchmark::DoNotOptimize(
                conn->query("SELECT COALESCE(SUM(amount_cents), 0) FROM ad_payouts WHERE streamer_id = ? AND status IN "
                            "('pending', 'approved', 'paid')",
                            id));
            benchmark::DoNotOptimize(conn->query(
                "SELECT kind, COALESCE(SUM(gross_cents), 0) FROM payments WHERE creator_id = ? AND status = "
                "'succeeded' AND direct_transfer = 0 GROUP BY kind",
                id));
            statements += 2;
        }
    }
    state.counters["statements"] = static_cast<double>(statements);
}
BENCHMARK(BM_RevenueOverviewPerRow)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Not a timing: the summary's statements, traced for whole-table reads (any
// fails the benchmark).
void BM_SummaryStatements(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    qzn::bench::trace_cases(
        state, *w.backend,
        [&](qzn::SessionState& sessions) { qzn::insert_session(sessions, w.streamer_token, w.streamer, "streamer"); },
        std::span(kSummary), w);
}
BENCHMARK(BM_SummaryStatements)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Not a timing either: the overview's statements and its whole-table reads,
// reported (its totals of every streamer read the event tables whole).
void BM_OverviewStatements(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    qzn::bench::trace_statements(
        state, *w.backend,
        [&](qzn::SessionState& sessions) { qzn::insert_session(sessions, w.staff_token, w.staff, "staff"); },
        [&](qzn::db::Connection& conn, qzn::Backend& traced) {
            const auto scans = qzn::bench::trace_call(conn, traced, state, kOverview[0].label, kOverview[0].command,
                                                      kOverview[0].args(w));
            state.counters["overview_full_scans"] = scans;
            return 0;
        });
}
BENCHMARK(BM_OverviewStatements)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace ads_revenue_bench
