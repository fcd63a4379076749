/*
 * Prepares the database and accounts that the advertising tests start from, and wraps calls so
 * that a test states who calls and what it expects. SetUp brings the schema up and empties it,
 * user creates and signs in an account, and as, as_ok and as_err send commands with that account's
 * token. Rows are written straight through conn, without going through the commands, while calls
 * go through backend_; both work on the same database.
 */
#include "ad_support.hpp"

#include <atomic>
#include <future>
#include <thread>

#include "accounts/staff_roles.hpp"
#include "accounts/tiers.hpp"
#include "market/ad_store.hpp"
#include "support/seed.hpp"

namespace qzn::test {

namespace {

constexpr const char* kAdTables[] = {
    "ad_advertisers", "ad_campaigns", "ad_impressions",   "ad_clicks", "ad_payouts",       "streamer_ad_prefs",
    "ad_geo_blocks",  "ad_creatives", "ab_test_variants", "payments",  "creator_accounts",
};

}  // namespace

void AdTest::SetUp() {
    BackendTest::SetUp();
    auto ctx = routine_ctx(*backend_);
    // Tables and columns are ensured before anything is emptied, as a DELETE on a missing table
    // would fail. The base SetUp runs before both because the context needs backend_.
    ensure_tier_columns(ctx);
    ensure_staff_role_column(ctx);
    ensure_ads_tables(ctx);
    conn = database().connect();
    for (const char* table : kAdTables) conn->exec_text(std::string("DELETE FROM ") + table);
    conn->exec_text("DELETE FROM users");
}

void AdTest::TearDown() {
    conn.reset();
    BackendTest::TearDown();
}

AdUser AdTest::user(const std::string& name, const std::string& tier, const std::optional<std::string>& staff_role) {
    const auto id = seed_user(*conn, name, name + "@example.test");
    conn->exec("UPDATE users SET tier = ? WHERE id = ?", tier, id);
    if (staff_role) {
        // The role column is an enumeration: a text outside it (the empty
        // one, say) is what an older or looser client leaves behind, written
        // here without the strict mode.
        conn->exec_text("SET @qzn_mode = @@SESSION.sql_mode, SESSION sql_mode = ''");
        // The saved mode sits in a session variable, so the three statements must run on the same
        // connection.
        conn->exec("UPDATE users SET staff_role = ? WHERE id = ?", *staff_role, id);
        conn->exec_text("SET SESSION sql_mode = @qzn_mode");
    }
    // Signing in comes last, so the session opens on an account that already has its tier and
    // role.
    return AdUser{id, sign_in(*backend_, id, name)};
}

CallResult AdTest::as(const AdUser& who, const std::string& command, json args) {
    args["token"] = who.token;
    return call(command, std::move(args));
}

json AdTest::as_ok(const AdUser& who, const std::string& command, json args) {
    auto r = as(who, command, std::move(args));
    // EXPECT is used since a fatal ASSERT cannot stand in a function that returns a value; after a
    // failure the value is still returned and the test goes on.
    EXPECT_TRUE(r.found) << command;
    EXPECT_TRUE(r.ok) << command << ": " << r.error();
    return r.value;
}

std::string AdTest::as_err(const AdUser& who, const std::string& command, json args) {
    auto r = as(who, command, std::move(args));
    // Checked apart from the refusal, so that an unknown command name does not pass for one.
    EXPECT_TRUE(r.found) << command;
    EXPECT_FALSE(r.ok) << command << " answered " << r.value.dump();
    return r.error();
}

std::vector<CallResult> AdTest::race(int callers, const std::function<CallResult(int)>& make) {
    std::atomic<int> ready{0};
    std::vector<std::future<CallResult>> calls;
    for (int i = 0; i < callers; ++i) {
        // Each thread counts itself in and spins until all are there: with 3 callers, none runs
        // make before the third has started. That needs launch::async, as deferred calls would run
        // one by one inside get and the first would spin for ever.
        calls.push_back(std::async(std::launch::async, [&, i] {
            ++ready;
            while (ready.load() < callers) std::this_thread::yield();
            return make(i);
        }));
    }
    std::vector<CallResult> out;
    // Collected by caller index, not by finish order, so out[i] belongs to make(i); get also
    // rethrows what a call threw.
    for (auto& c : calls) out.push_back(c.get());
    return out;
}

std::int64_t AdTest::insert_advertiser(std::optional<std::int32_t> owner, const std::string& status,
                                       const std::string& company) {
    auto r = conn->exec(
        "INSERT INTO ad_advertisers (owner_user_id, company_name, contact_email, sector, status) "
        "VALUES (?, ?, 'ads@acme.test', 'gaming', ?)",
        owner, company, status);
    return static_cast<std::int64_t>(r.last_insert_id);
}

std::int64_t AdTest::insert_campaign(std::int64_t advertiser_id, const CampaignSeed& s) {
    auto r = conn->exec(
        "INSERT INTO ad_campaigns (advertiser_id, name, format, category, budget_total_cents, daily_cap_cents, "
        "cpm_cents, cpc_cents, starts_at, ends_at, creative_url, status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        advertiser_id, s.name, s.format, s.category, s.budget_total_cents, s.daily_cap_cents, s.cpm_cents, s.cpc_cents,
        s.starts_at, s.ends_at, s.creative_url, s.status);
    return static_cast<std::int64_t>(r.last_insert_id);
}

std::int64_t AdTest::insert_creative(std::int64_t advertiser_id, const std::string& name, const std::string& format) {
    auto r = conn->exec("INSERT INTO ad_creatives (advertiser_id, name, format) VALUES (?, ?, ?)", advertiser_id, name,
                        format);
    return static_cast<std::int64_t>(r.last_insert_id);
}

std::int64_t AdTest::insert_payment(std::int32_t creator_id, const std::string& kind, std::int64_t gross_cents,
                                    std::int64_t fee_cents, bool direct_transfer, const std::string& status,
                                    const std::optional<std::string>& created_at) {
    // Without a created_at the COALESCE takes the database's own clock.
    auto r = conn->exec(
        "INSERT INTO payments (creator_id, kind, gross_cents, fee_cents, direct_transfer, status, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, COALESCE(?, NOW()))",
        creator_id, kind, gross_cents, fee_cents, direct_transfer ? 1 : 0, status, created_at);
    return static_cast<std::int64_t>(r.last_insert_id);
}

void AdTest::set_streamer_tier(std::int32_t user_id, const std::optional<std::string>& tier) {
    conn->exec("UPDATE users SET streamer_tier = ? WHERE id = ?", tier, user_id);
}

void AdTest::set_payouts_enabled(std::int32_t user_id, bool enabled) {
    // Creates the row or changes the flag of the existing one, so it can be called again for the
    // same user; this relies on a unique key over user_id.
    conn->exec(
        "INSERT INTO creator_accounts (user_id, payouts_enabled) VALUES (?, ?) "
        "ON DUPLICATE KEY UPDATE payouts_enabled = VALUES(payouts_enabled)",
        user_id, enabled ? 1 : 0);
}

}  // namespace qzn::test
