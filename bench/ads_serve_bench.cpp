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
#include <iostream>
#include <span>

#include "bench_support.hpp"
#include "market/ad_store.hpp"

namespace {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kAdvertisers = 100;
constexpr int kCampaigns = 1'000;
constexpr int kStreamers = 10'000;
constexpr int kImpressions = 1'000'000;
constexpr int kClicks = 100'000;
// Seeded accounts start here, clear of any account the schema has.
constexpr int kFirstUser = 2'000'000;

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t owner = 0;  // owns the first advertiser
    std::string token;
    std::int64_t advertiser = 0;
    std::int64_t campaign = 0;
    std::int32_t streamer = 0;
    std::string streamer_token;
};

void seed(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    run(
        fmt::format("INSERT INTO users (id, username, email, password, tier) SELECT {0} + seq, CONCAT('ad', seq), "
                    "CONCAT('ad', seq, '@bench.test'), 'x', 'contributor' FROM seq_0_to_{1}",
                    kFirstUser, kStreamers));
    run(
        fmt::format("INSERT INTO ad_advertisers (id, owner_user_id, company_name, contact_email, sector, status) "
                    "SELECT 1 + seq, {0} + seq, CONCAT('Annonceur ', seq), 'ads@bench.test', 'gaming', 'approved' "
                    "FROM seq_0_to_{1}",
                    kFirstUser + kStreamers, kAdvertisers - 1));
    run(
        fmt::format("INSERT INTO users (id, username, email, password) SELECT {0} + seq, CONCAT('adv', seq), "
                    "CONCAT('adv', seq, '@bench.test'), 'x' FROM seq_1_to_{1}",
                    kFirstUser + kStreamers, kAdvertisers - 1));
    run(
        fmt::format("INSERT INTO ad_campaigns (id, advertiser_id, name, format, category, budget_total_cents, "
                    "cpm_cents, cpc_cents, starts_at, ends_at, status, created_at) SELECT 1 + seq, 1 + seq % {0}, "
                    "CONCAT('Campagne ', seq), ELT(1 + seq % 3, 'banner', 'preroll', 'sponsor_card'), 'video_games', "
                    "100000000000, 2500, 35, NOW() - INTERVAL 60 DAY, NOW() + INTERVAL 60 DAY, "
                    "ELT(1 + seq % 4, 'approved', 'approved', 'paused', 'pending_review'), NOW() - INTERVAL seq "
                    "MINUTE FROM seq_0_to_{1}",
                    kAdvertisers, kCampaigns - 1));
    // Events over the last 45 days, one in fifty flagged as a repeat.
    run(
        fmt::format("INSERT INTO ad_impressions (campaign_id, streamer_id, viewer_fp_hash, revenue_gross_cents, "
                    "revenue_streamer_cents, fraud_flag, recorded_at) SELECT 1 + seq % {0}, {1} + (seq * 7919) % "
                    "{2}, MD5(seq), 2, 1, seq % 50 = 0, NOW() - INTERVAL (seq % 3888000) SECOND FROM seq_0_to_{3}",
                    kCampaigns, kFirstUser, kStreamers, kImpressions - 1));
    run(
        fmt::format("INSERT INTO ad_clicks (campaign_id, streamer_id, viewer_fp_hash, revenue_gross_cents, "
                    "revenue_streamer_cents, fraud_flag, recorded_at) SELECT 1 + seq % {0}, {1} + (seq * 104729) % "
                    "{2}, MD5(seq), 35, 17, seq % 50 = 0, NOW() - INTERVAL (seq % 3888000) SECOND FROM seq_0_to_{3}",
                    kCampaigns, kFirstUser, kStreamers, kClicks - 1));
    run(
        fmt::format("INSERT INTO streamer_ad_prefs (user_id, enabled, blocked_categories, formats_enabled) "
                    "SELECT {0} + seq, 1, '[]', '[\"banner\"]' FROM seq_0_to_{1}",
                    kFirstUser, kStreamers - 1));
    run("ANALYZE TABLE ad_campaigns, ad_advertisers, ad_impressions, ad_clicks, streamer_ad_prefs");
}

std::string sign_in(qzn::Backend& backend, std::int32_t user, const char* name) {
    auto token = qzn::generate_session_token();
    qzn::insert_session(*backend.runtime.states.find<qzn::SessionState>(), token, user, name);
    return token;
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 8);
        auto conn = out.backend->runtime.pool.get()->acquire();
        if (!qzn::bench::has_base_tables(*conn)) qzn::bench::prepare_database(out.backend->runtime);
        qzn::Ctx ctx(out.backend->runtime, "bench");
        qzn::ensure_ads_tables(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM ad_campaigns")->i64(0) < kCampaigns) seed(*conn);
        out.owner = kFirstUser + kStreamers;
        out.advertiser = 1;
        out.campaign = 1 + kAdvertisers;  // the advertiser's second campaign, approved
        out.token = sign_in(*out.backend, out.owner, "owner");
        out.streamer = kFirstUser + 1;
        out.streamer_token = sign_in(*out.backend, out.streamer, "streamer");
        return out;
    }();
    return w;
}

struct Case {
    const char* label;
    const char* command;
    json (*args)(const World&);
};

const Case kCases[] = {
    {"metrics_live", "ad_campaign_metrics_live",
     [](const World& w) {
         return json{{"token", w.token}, {"campaignId", w.campaign}};
     }},
    {"dashboard", "ad_advertiser_dashboard",
     [](const World& w) {
         return json{{"token", w.token}, {"advertiserId", w.advertiser}};
     }},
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

}  // namespace

BENCHMARK_MAIN();
