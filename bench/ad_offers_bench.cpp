// The sponsorship offers' read screens at size: 10,000 offers, 100,000
// opt-ins of 10,000 streamers and 1,000,000 recorded events.
// - `ad_offer_list_available`, `ad_offer_my_placements` (two sub-queries per
//   listed opt-in), `ad_offer_list_admin` and `ad_offer_earnings` through
//   the dispatcher against the same statement run directly;
// - their statements traced for whole-table reads.
// Needs QZN_DB_URL (an empty or already seeded database of its own, on an
// account that may switch the general log). The first run seeds for a
// minute or so.
#include <benchmark/benchmark.h>

#include <iostream>
#include <span>

#include "accounts/staff_roles.hpp"
#include "bench_support.hpp"
#include "market/ad_offer_store.hpp"

namespace ad_offers_bench {

using qzn::json;
using qzn::bench::bench_url;

constexpr int kOffers = 10'000;
constexpr int kStreamers = 10'000;
constexpr int kOptinsPerStreamer = 10;  // 100,000 opt-ins
// That makes 100 events per streamer, ten on each of his ten offers.
constexpr int kEvents = 1'000'000;
// Seeded accounts start here, clear of any account the schema has.
constexpr int kFirstUser = 3'000'000;

// The tokens are kept next to the ids they belong to, so that the tracing benchmark can enter the
// same sessions in another store.
struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t streamer = 0;
    std::string streamer_token;
    std::int32_t staff = 0;
    std::string staff_token;
};

// Streamer u carries the offers 1 + (k * 997 + u * 7) % kOffers for k below
// kOptinsPerStreamer; his events fall on those offers.
void seed(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    // The sequence includes both ends, so this makes 10,001 accounts: the streamers 0 to 9,999 and
    // one more that world() uses as staff. Odd numbers get the 'official' tier.
    run(fmt::format(
        "INSERT INTO users (id, username, email, password, tier) SELECT {0} + seq, CONCAT('of', seq), "
        "CONCAT('of', seq, '@bench.test'), 'x', ELT(1 + seq % 2, 'contributor', 'official') FROM seq_0_to_{1}",
        kFirstUser, kStreamers));
    // Half the offers are active, and the end dates run from 29 days ago to 30 days ahead. On the
    // day of seeding about 2,670 offers are both active and open, far more than the 300 a page
    // lists. The dates are fixed then, so a database reused after 30 days has no open offer left.
    run(fmt::format(
        "INSERT INTO ad_offers (id, title, advertiser_name, category, rate_view_cents, rate_pass_cents, min_tier, "
        "daily_cap_per_streamer, starts_at, ends_at, status, created_at) SELECT 1 + seq, CONCAT('Offre ', seq), "
        "'Acme', 'video_games', 1, 40, ELT(1 + seq % 3, 'contributor', 'contributor', 'official'), seq % 5, "
        "NOW() - INTERVAL (seq % 90) DAY, NOW() + INTERVAL 30 DAY - INTERVAL (seq % 60) DAY, "
        "ELT(1 + seq % 4, 'active', 'active', 'paused', 'ended'), NOW() - INTERVAL seq MINUTE FROM seq_0_to_{0}",
        kOffers - 1));
    // seq DIV kStreamers is k and seq % kStreamers is u. For seq 20,001, k is 2 and u is 1, giving
    // offer 1 + 1,994 + 7 = 2,002. A streamer's ten offers all differ, since 9 * 997 = 8,973 stays
    // below 10,000. One opt-in in nine is switched off.
    run(
        fmt::format("INSERT IGNORE INTO ad_offer_optins (offer_id, user_id, enabled) SELECT 1 + ((seq DIV {1}) * 997 + "
                    "(seq % {1}) * 7) % {0}, {2} + seq % {1}, seq % 9 <> 0 FROM seq_0_to_{3}",
                    kOffers, kStreamers, kFirstUser, kStreamers * kOptinsPerStreamer - 1));
    // The offer formula must stay the same as for the opt-ins, or events would fall on offers the
    // streamer does not carry. The times go back one second per row, so a million events cover
    // about 11.6 days; the modulo wraps only past 3,888,000 rows, which is 45 days.
    run(fmt::format(
        "INSERT INTO ad_offer_events (offer_id, streamer_id, kind, amount_cents, viewer_fp_hash, recorded_at) "
        "SELECT 1 + (((seq DIV {1}) % {4}) * 997 + (seq % {1}) * 7) % {0}, {2} + seq % {1}, "
        "IF(seq % 5 = 0, 'pass', 'view'), IF(seq % 5 = 0, 40, 1), MD5(seq), "
        "NOW() - INTERVAL (seq % 3888000) SECOND FROM seq_0_to_{3}",
        kOffers, kStreamers, kFirstUser, kEvents - 1, kOptinsPerStreamer));
    // Refreshes the table statistics after the bulk inserts, so that the server picks its plans
    // from the real sizes.
    run("ANALYZE TABLE ad_offers, ad_offer_optins, ad_offer_events");
}

std::string sign_in(qzn::Backend& backend, std::int32_t user, const char* name) {
    auto token = qzn::generate_session_token();
    qzn::insert_session(*backend.runtime.states.find<qzn::SessionState>(), token, user, name);
    return token;
}

// Built on the first call and then shared by every benchmark here, so the seeding is paid once and
// outside the timed loops. Callers check the URL first, because building it needs the database.
World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 8);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        // Both calls come before the statements that rely on them: the count reads ad_offers and
        // the update sets staff_role.
        qzn::ensure_staff_role_column(ctx);
        qzn::ensure_ad_offers_tables(ctx);
        if (conn->query_one("SELECT COUNT(*) FROM ad_offers")->i64(0) < kOffers) seed(*conn);
        // Streamer 1 has an odd number and so the 'official' tier.
        out.streamer = kFirstUser + 1;
        out.staff = kFirstUser + kStreamers;
        conn->exec("UPDATE users SET staff_role = 'admin' WHERE id = ?", out.staff);
        out.streamer_token = sign_in(*out.backend, out.streamer, "streamer");
        out.staff_token = sign_in(*out.backend, out.staff, "staff");
        return out;
    }();
    return w;
}

// The arguments are a function of the World because the tokens exist only once it has been built.
// A plain function pointer is enough, as the lambdas below capture nothing.
struct Case {
    const char* label;
    const char* command;
    json (*args)(const World&);
};

json streamer_args(const World& w) {
    return json{{"token", w.streamer_token}};
}

// The timed benchmarks pick their arguments by position (0, 1, 2 and 4), so a new case belongs at
// the end. The paused list at position 3 is only traced.
const Case kCases[] = {
    {"list_available", "ad_offer_list_available", streamer_args},
    {"my_placements", "ad_offer_my_placements", streamer_args},
    {"list_admin", "ad_offer_list_admin",
     [](const World& w) {
         return json{{"token", w.staff_token}};
     }},
    {"list_admin_paused", "ad_offer_list_admin",
     [](const World& w) {
         return json{{"token", w.staff_token}, {"status", "paused"}};
     }},
    {"earnings", "ad_offer_earnings", streamer_args},
};

void BM_ListAvailable(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("ad_offer_list_available");
    // The raw statement is written out by hand and shares only the column list with the command's
    // code, so the ratio stays meaningful only while the two ask for the same rows.
    qzn::bench::time_against_raw(
        state, *w.backend, "ad_offer_list_available", kCases[0].args(w),
        fmt::format("SELECT {}, (p.enabled IS NOT NULL AND p.enabled = 1) AS opted_in FROM ad_offers o "
                    "LEFT JOIN ad_offer_optins p ON p.offer_id = o.id AND p.user_id = {} WHERE o.status = 'active' "
                    "AND NOW() BETWEEN o.starts_at AND o.ends_at ORDER BY o.created_at DESC LIMIT 300",
                    qzn::kAvailableOfferColumns, w.streamer));
}
BENCHMARK(BM_ListAvailable)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_MyPlacements(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("ad_offer_my_placements");
    // Streamer 1 has nine placements to list: of his ten opt-ins the one from seq 80,001 is off,
    // as that number divides by 9. The two sub-queries run for each, so one call reads events 18
    // times.
    qzn::bench::time_against_raw(
        state, *w.backend, "ad_offer_my_placements", kCases[1].args(w),
        fmt::format("SELECT o.id AS offer_id, o.title, o.advertiser_name, o.category, o.rate_view_cents, "
                    "o.rate_pass_cents, o.daily_cap_per_streamer, o.min_tier, o.status, p.format, "
                    "(p.on_stream = 1) AS on_stream, (p.on_vod = 1) AS on_vod, p.daily_target, "
                    "(SELECT COUNT(*) FROM ad_offer_events e WHERE e.offer_id = o.id AND e.streamer_id = p.user_id "
                    "AND e.kind = 'pass' AND e.recorded_at >= CURDATE()) AS passes_today, "
                    "(SELECT COALESCE(SUM(e2.amount_cents), 0) FROM ad_offer_events e2 WHERE e2.offer_id = o.id "
                    "AND e2.streamer_id = p.user_id) AS earned_total_cents FROM ad_offer_optins p JOIN ad_offers o "
                    "ON o.id = p.offer_id WHERE p.user_id = {} AND p.enabled = 1 ORDER BY o.created_at DESC "
                    "LIMIT 300",
                    w.streamer));
}
BENCHMARK(BM_MyPlacements)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_ListAdmin(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("ad_offer_list_admin");
    // FORCE INDEX names an index that has to exist, otherwise the server rejects the statement.
    qzn::bench::time_against_raw(
        state, *w.backend, "ad_offer_list_admin", kCases[2].args(w),
        fmt::format("SELECT {} FROM ad_offers o FORCE INDEX (idx_offer_created) ORDER BY o.created_at DESC LIMIT 300",
                    qzn::kAdminOfferColumns));
}
BENCHMARK(BM_ListAdmin)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_Earnings(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    state.SetLabel("ad_offer_earnings");
    // One read of the streamer's events yields all six figures, and COALESCE turns the NULL sum of
    // a streamer without events into 0. Streamer 1 has 100 views at 1 cent, so his total is 100
    // cents.
    qzn::bench::time_against_raw(
        state, *w.backend, "ad_offer_earnings", kCases[4].args(w),
        fmt::format("SELECT COALESCE(SUM(CASE WHEN recorded_at >= CURDATE() THEN amount_cents ELSE 0 END), 0), "
                    "COALESCE(SUM(CASE WHEN recorded_at >= NOW() - INTERVAL 7 DAY THEN amount_cents ELSE 0 END), 0), "
                    "COALESCE(SUM(CASE WHEN recorded_at >= NOW() - INTERVAL 30 DAY THEN amount_cents ELSE 0 END), "
                    "0), COALESCE(SUM(amount_cents), 0), COALESCE(SUM(CASE WHEN kind = 'view' THEN 1 ELSE 0 END), "
                    "0), COALESCE(SUM(CASE WHEN kind = 'pass' THEN 1 ELSE 0 END), 0) FROM ad_offer_events WHERE "
                    "streamer_id = {}",
                    w.streamer));
}
BENCHMARK(BM_Earnings)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Not a timing: the four screens' statements, traced for whole-table reads
// (any fails the benchmark).
void BM_OfferStatements(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    // The sessions are entered into the store that trace_cases hands over, under the tokens the
    // cases send; without them the commands would find no session.
    qzn::bench::trace_cases(
        state, *w.backend,
        [&](qzn::SessionState& sessions) {
            qzn::insert_session(sessions, w.streamer_token, w.streamer, "streamer");
            qzn::insert_session(sessions, w.staff_token, w.staff, "staff");
        },
        std::span(kCases), w);
}
// Once is enough, since the statements are inspected and not timed.
BENCHMARK(BM_OfferStatements)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace ad_offers_bench
