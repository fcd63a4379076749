/*
 * Checks the advertising money rules at three levels: the pure share and commission functions, the
 * table set-up on a database whose tables lack some columns, and the tier and ownership reads made
 * through a back end. The database tests run on the AdTest fixture, which gives them emptied
 * tables and a connection, conn, for changing the schema or the rows directly. Commands are then
 * called as a signed-in user and their effect is read back through conn.
 */
#include <gtest/gtest.h>

#include "ad_support.hpp"
#include "market/ad_store.hpp"
#include "support/seed.hpp"

namespace qzn {
namespace {

TEST(AdShareRules, TierAndRates) {
    using Opt = std::optional<std::string>;
    struct Case {
        Opt streamer_tier, account_tier;
        std::string expected;
    };
    // A streamer tier with visible text decides alone, even when it lowers the account: normal
    // over official gives normal. A missing or blank one falls through to the account tier, where
    // owner counts as official. An unknown text such as gold is not blank, so it gives normal and
    // not the account's official.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "normal"},
        {std::nullopt, "normal", "normal"},
        {std::nullopt, "contributor", "contributor"},
        {std::nullopt, "official", "official"},
        {std::nullopt, "owner", "official"},
        {"", "contributor", "contributor"},
        {" ", "official", "official"},
        {"normal", "official", "normal"},
        {"official", "normal", "official"},
        {"gold", "official", "normal"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(share_tier(c.streamer_tier, c.account_tier), c.expected)
            << c.streamer_tier.value_or("-") << "/" << c.account_tier.value_or("-");

    // Rates are in basis points, 10000 being the whole. A raw owner gets the same 5000 as normal,
    // not the 10000 of official, so the tier has to go through share_tier first.
    EXPECT_EQ(streamer_revshare_bps("normal"), 5000);
    EXPECT_EQ(streamer_revshare_bps("contributor"), 7500);
    EXPECT_EQ(streamer_revshare_bps("official"), 10000);
    EXPECT_EQ(streamer_revshare_bps("owner"), 5000);
    EXPECT_EQ(platform_share_bps("normal", RevenueKind::Donation), 3000);
    EXPECT_EQ(platform_share_bps("contributor", RevenueKind::Subscription), 1500);
    EXPECT_EQ(platform_share_bps("official", RevenueKind::Ad), 0);
    EXPECT_EQ(platform_share_bps("x", RevenueKind::Ad), 5000);

    // The fee comes off before the share is taken: (1000 - 100) * 3000 / 10000 = 270. A negative
    // fee counts as zero, a negative gross or a fee above the gross yields zero, and cents round
    // down: 149.85 becomes 149. The INT64_MAX case would overflow if gross times rate were
    // computed in 64 bits.
    EXPECT_EQ(platform_commission_cents(1000, 100, 3000), 270);
    EXPECT_EQ(platform_commission_cents(-50, 10, 3000), 0);
    EXPECT_EQ(platform_commission_cents(1000, -5, 3000), 300);
    EXPECT_EQ(platform_commission_cents(1000, 5000, 3000), 0);
    EXPECT_EQ(platform_commission_cents(999, 0, 1500), 149);
    EXPECT_EQ(platform_commission_cents(INT64_MAX, 0, 5000), INT64_MAX / 2);
}

class AdStoreTest : public test::AdTest {};

TEST_F(AdStoreTest, OlderTablesGainTheirColumns) {
    conn->exec_text("DROP TABLE ad_advertisers");
    conn->exec_text(
        "CREATE TABLE ad_advertisers (id BIGINT NOT NULL AUTO_INCREMENT PRIMARY KEY, company_name VARCHAR(160) NOT "
        "NULL, contact_email VARCHAR(255) NOT NULL, siret VARCHAR(32) NULL, sector VARCHAR(48) NOT NULL, kyc_status "
        "VARCHAR(24) NOT NULL DEFAULT 'submitted', kyc_payload TEXT NULL, status VARCHAR(24) NOT NULL DEFAULT "
        "'pending_review', created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, reviewed_at DATETIME NULL, "
        "reviewed_by INT NULL, review_notes TEXT NULL) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
    conn->exec_text("INSERT INTO ad_advertisers (company_name, contact_email, sector) VALUES ('Old', 'o@o.fr', 'x')");
    conn->exec_text("ALTER TABLE users DROP COLUMN streamer_tier");
    // Seeded while the column is gone, so this row must receive streamer_tier as NULL when the
    // column is added back.
    const auto someone = test::seed_user(*conn, "someone", "someone@example.test");

    // A new client process ensures the tables once.
    const auto url = database().url();
    backend_ = std::make_unique<Backend>([url] { return url; }, 4);
    auto ctx = test::routine_ctx(*backend_);
    ensure_ads_tables(ctx);
    ensure_ads_tables(ctx);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ad_advertisers WHERE owner_user_id IS NULL"), 1);
    // STATISTICS holds one row per indexed column, so 1 means a one-column index that the second
    // ensure call did not add again.
    EXPECT_EQ(count("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND "
                    "TABLE_NAME = 'ad_advertisers' AND INDEX_NAME = 'idx_ad_adv_owner'"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE id = ? AND streamer_tier IS NULL", someone), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME IN "
                    "('ad_advertisers', 'ad_campaigns', 'ad_impressions', 'ad_clicks', 'ad_payouts', "
                    "'streamer_ad_prefs', 'ad_geo_blocks', 'ad_creatives', 'ab_test_variants', 'payments', "
                    "'creator_accounts')"),
              11);
}

TEST_F(AdStoreTest, ShareTierReadFromUsers) {
    const auto official = user("official", "official");
    const auto owner = user("owner", "owner");
    const auto lowered = user("lowered", "official");
    set_streamer_tier(lowered.id, "normal");
    auto ctx = test::routine_ctx(*backend_);
    EXPECT_EQ(fetch_share_tier(ctx, official.id), "official");
    EXPECT_EQ(fetch_share_tier(ctx, owner.id), "official");
    EXPECT_EQ(fetch_share_tier(ctx, lowered.id), "normal");
    // An id with no users row answers normal instead of failing.
    EXPECT_EQ(fetch_share_tier(ctx, 999999), "normal");
    // The select expression answers the same as the helper.
    auto rows = conn->query(std::string("SELECT u.id, ") + std::string(kShareTierSql) +
                            " AS share_tier FROM users u ORDER BY u.id");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].str(1), "official");
    EXPECT_EQ(rows[1].str(1), "official");
    EXPECT_EQ(rows[2].str(1), "normal");
}

TEST_F(AdStoreTest, OwnershipGatesFailClosedOnAFailingRoleRead) {
    const auto alice = user("alice");
    const auto staff = user("staff", "normal", "super_admin");
    const auto advertiser = insert_advertiser(alice.id);
    const auto campaign = insert_campaign(advertiser);
    // The pause must succeed first: it shows that the role opens the gate for staff, so the
    // refusals below come from the failed role read.
    EXPECT_TRUE(as_ok(staff, "ad_campaign_pause", {{"campaignId", campaign}}).is_null());
    conn->exec_text(
        "ALTER TABLE users CHANGE staff_role staff_role_gone ENUM('moderation','admin','super_admin','owner') NULL");
    // With the column renamed, a query naming staff_role errors out, while the stored roles are
    // kept for the rename back.
    const auto campaign_answer = as(staff, "ad_campaign_stop", {{"campaignId", campaign}});
    const auto creative_answer =
        as(staff, "ad_creative_submit", {{"input", json::array({advertiser, "X", "banner", nullptr, nullptr})}});
    const auto owner_answer = as(alice, "ad_campaign_stop", {{"campaignId", campaign}});
    conn->exec_text(
        "ALTER TABLE users CHANGE staff_role_gone staff_role ENUM('moderation','admin','super_admin','owner') NULL");
    EXPECT_EQ(campaign_answer.error(), "Accès refusé : cette campagne ne t'appartient pas.");
    EXPECT_EQ(creative_answer.error(), "Accès refusé : ce compte annonceur ne t'appartient pas.");
    // The owner never needs the role read.
    EXPECT_TRUE(owner_answer.ok) << owner_answer.error();
    EXPECT_EQ(text("SELECT status FROM ad_campaigns WHERE id = ?", campaign), "ended");
}

}  // namespace
}  // namespace qzn
