// The advertiser's read screens at size: 1,000 campaigns of 100
// advertisers, 10,000 streamers, 1,000,000 impressions and 100,000 clicks.
// - `ad_campaign_metrics_live` (polled every 5 s by each open dialog) and
//   `ad_advertiser_dashboard` through the dispatcher against their heaviest
//   raw read;
// - their statements traced for whole-table reads;
// - events recorded per second by 50 clients on one campaign and on 50.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log). The first run seeds for a
// minute or two.
#include <benchmark/benchmark.h>

#include <atomic>
#include <span>

#include "ads_world.hpp"

namespace ads_serve_bench {

using qzn::json;
using qzn::bench::bench_url;
using qzn::bench::ads::World;
using qzn::bench::ads::world;

struct Case {
    const char* label;
    const char* command;
    json (*args)(const World&);
    std::int64_t max_rows;  // the most rows one call may read of a table
};

const Case kCases[] = {
    {"metrics_live", "ad_campaign_metrics_live",
     [](const World& w) {
         return json{{"token", w.token}, {"campaignId", w.campaign}};
     },
     // Polled: its sums run over the campaign's own 1,000 impressions.
     5000},
    {"dashboard", "ad_advertiser_dashboard",
     [](const World& w) {
         return json{{"token", w.token}, {"advertiserId", w.advertiser}};
     },
     // Read when the space opens, not polled.
     0},
};

// The raw side is the live figures' heaviest statement, the top streamers.
void BM_MetricsLive(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("ad_campaign_metrics_live");
    qzn::bench::time_against_raw(
        state, *w.backend, "ad_campaign_metrics_live", kCases[0].args(w),
        fmt::format("SELECT streamer_id, COUNT(*) AS imps, CAST(SUM(revenue_gross_cents) AS SIGNED) FROM "
                    "ad_impressions WHERE campaign_id = {} AND fraud_flag = 0 GROUP BY streamer_id ORDER BY imps "
                    "DESC LIMIT 5",
                    w.campaign));
}
BENCHMARK(BM_MetricsLive)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The raw side is the thirty-day top streamers over the advertiser's ten
// campaigns.
void BM_Dashboard(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("ad_advertiser_dashboard");
    qzn::bench::time_against_raw(
        state, *w.backend, "ad_advertiser_dashboard", kCases[1].args(w),
        fmt::format("SELECT i.streamer_id, COUNT(*) AS imps, CAST(SUM(i.revenue_gross_cents) AS SIGNED) FROM "
                    "ad_impressions i JOIN ad_campaigns c ON c.id = i.campaign_id WHERE c.advertiser_id = {} AND "
                    "i.fraud_flag = 0 AND i.recorded_at >= NOW() - INTERVAL 30 DAY GROUP BY i.streamer_id ORDER BY "
                    "imps DESC LIMIT 5",
                    w.advertiser));
}
BENCHMARK(BM_Dashboard)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Clicks recorded per second by 50 clients at once, all on one campaign
// (they queue on its row) or each on its own (state.range(0) campaigns).
void BM_RecordClicks(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const int campaigns = static_cast<int>(state.range(0));
    constexpr int kClients = 50;
    constexpr int kEach = 10;
    std::atomic<int> serial{0};
    for (auto _ : state) {
        std::vector<std::future<void>> clients;
        for (int c = 0; c < kClients; ++c) {
            clients.push_back(std::async(std::launch::async, [&, c] {
                // Approved campaigns are those whose (id - 1) % 4 is 0 or 1.
                const std::int64_t campaign = 1 + 4 * (c % campaigns);
                for (int i = 0; i < kEach; ++i) {
                    qzn::bench::dispatch(*w.backend, "ad_click_record",
                                         {{"token", w.streamer_token},
                                          {"campaignId", campaign},
                                          {"viewerFpHash", fmt::format("bench-{}", serial++)}});
                }
            }));
        }
        for (auto& client : clients) client.get();
    }
    state.counters["events_per_s"] = benchmark::Counter(
        static_cast<double>(kClients * kEach) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecordClicks)->Arg(1)->Arg(50)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Not a timing: the two screens' statements, traced for whole-table reads
// (any fails the benchmark).
void BM_MetricsStatements(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    qzn::bench::trace_cases(
        state, *w.backend,
        [&](qzn::SessionState& sessions) { qzn::insert_session(sessions, w.token, w.owner, "owner"); },
        std::span(kCases), w);
}
BENCHMARK(BM_MetricsStatements)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace ads_serve_bench
