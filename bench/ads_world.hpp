// The advertising benchmarks' shared world: 1,000 campaigns of 100
// advertisers, 10,000 streamers, 1,000,000 impressions, 100,000 clicks and
// 100,000 payouts, seeded once into the database of QZN_DB_URL, with signed-in
// sessions for an advertiser, a streamer and a staff member.
#pragma once

#include <iostream>

#include "bench_support.hpp"
#include "market/ad_store.hpp"

namespace qzn::bench::ads {

// These counts are both row totals and the moduli that spread rows over parents, so they fix the
// ratios too: 1,000 campaigns over 100 advertisers gives ten each, and 1,000,000 impressions over
// 1,000 campaigns gives 1,000 each. Raising one needs an empty database, because seed() inserts
// fixed ids from the start and cannot top up existing rows.
constexpr int kAdvertisers = 100;
constexpr int kCampaigns = 1'000;
constexpr int kStreamers = 10'000;
constexpr int kImpressions = 1'000'000;
constexpr int kClicks = 100'000;
constexpr int kPayouts = 100'000;
// Seeded accounts start here, clear of any account the schema has.
constexpr int kFirstUser = 2'000'000;

// The ids are computed from the seeding arithmetic, not looked up, so they hold only while world()
// and the two seeders agree on the layout. The tokens are known only to this backend's session
// state; a benchmark that traces through another backend has to insert them there again.
struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::int32_t owner = 0;  // owns the first advertiser
    std::string token;
    std::int64_t advertiser = 0;
    std::int64_t campaign = 0;
    std::int32_t streamer = 0;
    std::string streamer_token;
    std::int32_t staff = 0;  // holds the admin role
    std::string staff_token;
};

// Relies on MariaDB's sequence tables, where seq_0_to_N yields both ends, hence the "- 1" in most
// upper bounds.
inline void seed(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    // No "- 1" here: offsets 0 to 9,999 are the streamers, and the extra row, id 2,010,000, is the
    // account that owns advertiser 1.
    run(
        fmt::format("INSERT INTO users (id, username, email, password, tier) SELECT {0} + seq, CONCAT('ad', seq), "
                    "CONCAT('ad', seq, '@bench.test'), 'x', 'contributor' FROM seq_0_to_{1}",
                    kFirstUser, kStreamers));
    run(
        fmt::format("INSERT INTO ad_advertisers (id, owner_user_id, company_name, contact_email, sector, status) "
                    "SELECT 1 + seq, {0} + seq, CONCAT('Annonceur ', seq), 'ads@bench.test', 'gaming', 'approved' "
                    "FROM seq_0_to_{1}",
                    kFirstUser + kStreamers, kAdvertisers - 1));
    // Starts at 1 because the owner of advertiser 1 already exists. These ids, 2,010,001 to
    // 2,010,099, match the owner_user_id values of advertisers 2 to 100.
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
    // The multiplier shares no factor with 10,000, so each run of 10,000 rows visits every
    // streamer once and each ends with ten clicks. The gross of 35 equals the campaigns'
    // cpc_cents.
    run(
        fmt::format("INSERT INTO ad_clicks (campaign_id, streamer_id, viewer_fp_hash, revenue_gross_cents, "
                    "revenue_streamer_cents, fraud_flag, recorded_at) SELECT 1 + seq % {0}, {1} + (seq * 104729) % "
                    "{2}, MD5(seq), 35, 17, seq % 50 = 0, NOW() - INTERVAL (seq % 3888000) SECOND FROM seq_0_to_{3}",
                    kCampaigns, kFirstUser, kStreamers, kClicks - 1));
    run(
        fmt::format("INSERT INTO streamer_ad_prefs (user_id, enabled, blocked_categories, formats_enabled) "
                    "SELECT {0} + seq, 1, '[]', '[\"banner\"]' FROM seq_0_to_{1}",
                    kFirstUser, kStreamers - 1));
    // Refreshes the optimizer's statistics after the bulk load, since the plans of the timed and
    // traced statements depend on them.
    run("ANALYZE TABLE ad_campaigns, ad_advertisers, ad_impressions, ad_clicks, streamer_ad_prefs");
}

// Payouts, payments and the staff account, seeded apart so a database of an
// earlier world gains them.
inline void seed_payouts(qzn::db::Connection& conn) {
    std::cerr << "[bench] seeding payouts (once)…\n";
    const auto run = [&](const std::string& statement) { conn.exec_text(statement); };
    // Ten payouts per streamer over the last year, a few still pending, and
    // the payment service's donations and subscriptions to one in ten.
    run(
        fmt::format("INSERT INTO ad_payouts (streamer_id, amount_cents, method, status, requested_at) SELECT {0} + "
                    "seq % {1}, 500 + seq % 700, 'stripe_connect', ELT(1 + seq % 5, 'paid', 'paid', 'paid', "
                    "'approved', 'pending'), NOW() - INTERVAL (seq % 365) DAY FROM seq_0_to_{2}",
                    kFirstUser, kStreamers, kPayouts - 1));
    // Reuses kPayouts as its row count. Creator offsets are multiples of ten, so 1,000 streamers
    // get 100 payments each, and the signed-in streamer at offset 1 gets none.
    run(
        fmt::format("INSERT INTO payments (creator_id, payer_id, kind, gross_cents, fee_cents, status, created_at) "
                    "SELECT {0} + (seq * 10) % {1}, {0} + seq % {1}, ELT(1 + seq % 2, 'donation', 'subscription'), "
                    "1000 + seq % 4000, 40, 'succeeded', NOW() - INTERVAL (seq % 365) DAY FROM seq_0_to_{2}",
                    kFirstUser, kStreamers, kPayouts - 1));
    // Id 2,010,100 is the first one past the advertisers' owners; world() computes the same sum
    // for its staff session.
    run(
        fmt::format("INSERT INTO users (id, username, email, password, staff_role) VALUES ({}, 'adstaff', "
                    "'adstaff@bench.test', 'x', 'admin')",
                    kFirstUser + kStreamers + kAdvertisers));
    run("ANALYZE TABLE ad_campaigns, ad_advertisers, ad_impressions, ad_clicks, streamer_ad_prefs, ad_payouts, "
        "payments");
}

// Opens a session without going through a login command. The session state must already be
// registered in the backend, as the result of find is dereferenced unchecked. The name is just a
// label for the session and need not match the seeded username.
inline std::string sign_in(qzn::Backend& backend, std::int32_t user, const char* name) {
    auto token = qzn::generate_session_token();
    qzn::insert_session(*backend.runtime.states.find<qzn::SessionState>(), token, user, name);
    return token;
}

// Built on the first call and shared by every benchmark in the process, so writes made by one are
// seen by the next. Callers test bench_url() before calling.
inline World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 8);
        qzn::bench::prepare_database(out.backend->runtime);
        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench");
        // Must precede the counts below, which read the advertising tables.
        qzn::ensure_ads_tables(ctx);
        // The campaign count alone decides whether seed() runs; the other tables it fills are not
        // checked.
        if (conn->query_one("SELECT COUNT(*) FROM ad_campaigns")->i64(0) < kCampaigns) seed(*conn);
        // Has its own test, so a database that already holds the campaigns can still gain payouts.
        // Fewer than 50,000 rows triggers it.
        if (conn->query_one("SELECT COUNT(*) FROM ad_payouts")->i64(0) < kPayouts / 2) seed_payouts(*conn);
        out.owner = kFirstUser + kStreamers;
        out.advertiser = 1;
        // Campaign 101 comes from seq 100: advertiser 1 + 100 % 100 = 1, and status entry 1 + 100
        // % 4 = 1, "approved".
        out.campaign = 1 + kAdvertisers;  // the advertiser's second campaign, approved
        out.token = sign_in(*out.backend, out.owner, "owner");
        out.streamer = kFirstUser + 1;
        out.streamer_token = sign_in(*out.backend, out.streamer, "streamer");
        out.staff = kFirstUser + kStreamers + kAdvertisers;
        out.staff_token = sign_in(*out.backend, out.staff, "staff");
        return out;
    }();
    return w;
}

}  // namespace qzn::bench::ads
