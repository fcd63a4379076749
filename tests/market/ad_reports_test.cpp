/*
 * Seeds one fixed set of ad events, payouts and payments before each test, then calls the revenue,
 * tax and subscriber commands and compares their JSON with totals worked out by hand. Tests run a
 * command as a chosen user through as_ok or as_err, or send a bad token through call. Because the
 * seed rows are shared, changing one amount or date in SetUp shifts the expected figures of
 * several tests at once. Some tests add payments or subscriptions of their own on top, and the ad
 * rows carry their creator share ready-made, so the reports are expected to sum it, not to
 * recompute it from the tier.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "market/ad_support.hpp"
#include "schema/migration_scripts.hpp"
#include "schema/migrations.hpp"

namespace qzn {
namespace {

// One data set, the figures of every report totalled by hand below.
class AdReportsTest : public test::AdTest {
protected:
    // The base SetUp has to run before the first user() call and the first use of conn. User order
    // matters too: OverviewWithCreatorOnlyRows sorts two rows by id and expects charlie before
    // echo.
    void SetUp() override {
        AdTest::SetUp();
        alpha = user("alpha", "contributor");  // share tier from the account: 7500
        bravo = user("bravo");
        charlie = user("charlie", "official");
        delta = user("delta");
        echo = user("echo");
        staff = user("staff", "normal", "moderation");
        // alpha, in 2025: January 2000, March 20 (the last second of the
        // month), December a click of 1001 at the year's last second.
        event("ad_impressions", alpha.id, 1000, "2025-01-15 10:00:00");
        // Two January events, so that the monthly fee is seen to apply to the sum and not to each
        // event.
        event("ad_impressions", alpha.id, 1000, "2025-01-20 10:00:00");
        event("ad_impressions", alpha.id, 20, "2025-03-31 23:59:59");
        // The last argument sets the fraud flag. With no other alpha event in February, that month
        // must come out as all zeros.
        event("ad_impressions", alpha.id, 5000, "2025-02-10 10:00:00", 1);
        // First second of 2026: it must stay out of each 2025 figure, yet it counts in the
        // overview's all-time total.
        event("ad_impressions", alpha.id, 700, "2026-01-01 00:00:00");
        event("ad_clicks", alpha.id, 1001, "2025-12-31 23:59:59");
        // Dated relative to the database clock, so it is recent on whatever day the tests run. It
        // alone supplies the 300 in month_cents and gross_month_cents.
        conn->exec(
            "INSERT INTO ad_impressions (campaign_id, streamer_id, revenue_gross_cents, revenue_streamer_cents, "
            "recorded_at) VALUES (1, ?, 600, 300, DATE_SUB(NOW(), INTERVAL 1 DAY))",
            alpha.id);
        payout(alpha.id, 500, "paid", "'2025-06-05 12:00:00'");
        payout(alpha.id, 400, "paid", "'2026-01-06 12:00:00'");  // asked in December, paid in January
        // A pending payout is already deducted in the overview, where alpha's paid out is 500 +
        // 400 + 300 + 200 = 1400, but it is absent from the yearly paid totals.
        payout(alpha.id, 300, "pending", "NULL");
        // Paid but without a processing date, so it belongs to no year: the 2025 summary still
        // shows 500, while the overview counts it.
        payout(alpha.id, 200, "paid", "NULL");
        // bravo: one impression and a donation of 1000 (normal: 700 net).
        event("ad_impressions", bravo.id, 100, "2025-01-05 10:00:00");
        insert_payment(bravo.id, "donation", 1000, 0);
        // charlie, creator only: a subscription of 2000 (official: 1900), a
        // pending payout above it.
        insert_payment(charlie.id, "subscription", 2000, 0);
        payout(charlie.id, 2500, "pending", "NULL");
        // delta: direct transfers only, nothing owed; echo: fraud only, and a
        // donation of 100 (70 net).
        insert_payment(delta.id, "donation", 5000, 0, true);
        event("ad_impressions", echo.id, 900, "2025-05-05 10:00:00", 1);
        insert_payment(echo.id, "donation", 100, 0);
    }
    // Inserts one ad event whose gross is twice the given share, whatever the user's tier. The
    // table name is joined into the SQL because a placeholder can only stand for a value; the rest
    // is bound.
    void event(const std::string& table, std::int32_t streamer, std::int64_t share, const std::string& at,
               int fraud = 0) {
        conn->exec("INSERT INTO " + table +
                       " (campaign_id, streamer_id, revenue_gross_cents, revenue_streamer_cents, fraud_flag, "
                       "recorded_at) VALUES (1, ?, ?, ?, ?, ?)",
                   streamer, share * 2, share, fraud, at);
    }
    // processed_sql is pasted in as an SQL expression, so the caller passes either NULL or a date
    // with its own single quotes.
    void payout(std::int32_t streamer, std::int64_t amount, const std::string& status,
                const std::string& processed_sql) {
        conn->exec(
            "INSERT INTO ad_payouts (streamer_id, amount_cents, method, status, processed_at) VALUES (?, ?, "
            "'stripe_connect', ?, " +
                processed_sql + ")",
            streamer, amount, status);
    }
    test::AdUser alpha, bravo, charlie, delta, echo, staff;
};

// Net is passed in rather than computed from gross and fee, so each expected row states all three
// figures independently.
json month(int m, std::int64_t gross, std::int64_t fee, std::int64_t net) {
    return json{{"month", m}, {"gross_cents", gross}, {"stripe_fee_cents", fee}, {"net_cents", net}};
}

// Here the fee is taken on the streamer's share, and the expected values fit 1.5 % rounded down
// plus 25 cents, once per month. January: 2000 gives 30 + 25 = 55, net 1945. December: 1001 gives
// 15 + 25 = 40, net 961.
TEST_F(AdReportsTest, StreamerMonthsAndYear) {
    const auto months = as_ok(alpha, "ad_revenue_monthly", json{{"year", 2025}});
    ASSERT_EQ(months.size(), 12u);
    for (int m = 1; m <= 12; ++m) {
        // A month without revenue has no fee either; the fixed 25 cents must not push the net
        // below zero.
        json expected = month(m, 0, 0, 0);
        if (m == 1) expected = month(1, 2000, 55, 1945);
        // The fee would be 25 but is capped at the 20 earned, which leaves a net of 0.
        if (m == 3) expected = month(3, 20, 20, 0);
        if (m == 12) expected = month(12, 1001, 40, 961);
        EXPECT_EQ(months[m - 1], expected) << m;
    }
    EXPECT_EQ(as_ok(alpha, "ad_yearly_tax_summary", json{{"year", 2025}}), (json{{"year", 2025},
                                                                                 {"gross_revenue_cents", 4040 + 2002},
                                                                                 {"streamer_share_cents", 2020 + 1001},
                                                                                 {"payouts_paid_cents", 500},
                                                                                 {"impressions", 3},
                                                                                 {"clicks", 1}}));
    // Only the payouts are compared for 2026, since the clock-dated impression can fall in that
    // year and move the other figures.
    EXPECT_EQ(as_ok(alpha, "ad_yearly_tax_summary", json{{"year", 2026}})["payouts_paid_cents"], 400);
    // 2100 and, below, 2024 are the two ends of the accepted range; 2023 and 2101 just outside it
    // must be refused.
    const auto quiet = as_ok(delta, "ad_yearly_tax_summary", json{{"year", 2100}});
    EXPECT_EQ(quiet["streamer_share_cents"], 0);
    EXPECT_EQ(as_ok(delta, "ad_revenue_monthly", json{{"year", 2024}})[0], month(1, 0, 0, 0));

    for (const char* command : {"ad_revenue_monthly", "ad_yearly_tax_summary"}) {
        for (int year : {2023, 2101})
            EXPECT_EQ(as_err(alpha, command, json{{"year", year}}), "Année hors plage (2024–2100).");
        // The year is invalid as well, so this fixes the order of the checks: the session error
        // comes before the range error.
        EXPECT_EQ(call(command, json{{"token", "x"}, {"year", 2023}}).error(), "Session expirée, reconnecte-toi");
    }
}

TEST_F(AdReportsTest, PlatformMonths) {
    const auto months = as_ok(staff, "admin_revenue_monthly", json{{"year", 2025}});
    ASSERT_EQ(months.size(), 12u);
    auto row = [](int m, std::int64_t gross, std::int64_t creator, std::int64_t fee) {
        return json{{"month", m}, {"gross_cents", gross}, {"creator_cents", creator}, {"stripe_fee_cents", fee}};
    };
    // alpha's 2000 and bravo's 100 make a share of 2100 and a gross of 4200. Unlike the streamer
    // report, the fee is based on the gross: 63 + 25 = 88.
    EXPECT_EQ(months[0], row(1, 4200, 2100, 88));
    EXPECT_EQ(months[1], row(2, 0, 0, 0));  // fraud only
    // 1.5 % of 40 is 0.6, which rounds down to 0, so just the fixed 25 remains.
    EXPECT_EQ(months[2], row(3, 40, 20, 25));
    EXPECT_EQ(months[4], row(5, 0, 0, 0));
    EXPECT_EQ(months[11], row(12, 2002, 1001, 55));
    EXPECT_EQ(as_err(staff, "admin_revenue_monthly", json{{"year", 2023}}), "Année hors plage (2024–2100).");
}

// Covers users with ad revenue and users who only have donations or subscriptions. delta's sole
// income is a direct transfer, so four rows are expected and delta is not among them.
TEST_F(AdReportsTest, OverviewWithCreatorOnlyRows) {
    const auto o = as_ok(staff, "admin_revenue_overview");
    ASSERT_EQ(o["rows"].size(), 4u);
    auto row = [](const test::AdUser& u, const std::string& pseudo, const std::string& tier, std::int64_t bps,
                  std::int64_t month, std::int64_t total, std::int64_t donation, std::int64_t subscription,
                  std::int64_t paid, std::int64_t balance) {
        return json{{"user_id", u.id},
                    {"pseudo", pseudo},
                    {"tier", tier},
                    {"revshare_bps", bps},
                    {"month_cents", month},
                    {"total_cents", total},
                    {"donation_cents", donation},
                    {"subscription_cents", subscription},
                    {"paid_out_cents", paid},
                    {"balance_cents", balance}};
    };
    // Ad rows by total first: alpha 2020 + 1001 + 700 + 300, paid out 1400.
    EXPECT_EQ(o["rows"][0], row(alpha, "alpha", "contributor", 7500, 300, 4021, 0, 0, 1400, 2621));
    // The donation of 1000 is worth 700 net at 30 % commission, so the balance is 100 + 700 with
    // nothing paid out.
    EXPECT_EQ(o["rows"][1], row(bravo, "bravo", "normal", 5000, 0, 100, 700, 0, 0, 800));
    // The last two rows both have an ad total of 0, so their relative order is not part of the
    // test; sorting by id makes the comparison stable.
    json creators = json::array({o["rows"][2], o["rows"][3]});
    std::sort(creators.begin(), creators.end(),
              [](const json& a, const json& b) { return a["user_id"] < b["user_id"]; });
    // The payout of 2500 exceeds the 1900 earned, and the balance stops at 0 instead of going to
    // -600.
    EXPECT_EQ(creators[0], row(charlie, "charlie", "official", 10000, 0, 0, 0, 1900, 2500, 0));
    EXPECT_EQ(creators[1], row(echo, "echo", "normal", 5000, 0, 0, 70, 0, 0, 70));
    EXPECT_EQ(o["total_streamers"], 4);
    EXPECT_EQ(o["gross_total_cents"], 4121);
    EXPECT_EQ(o["gross_month_cents"], 300);
    EXPECT_EQ(o["donation_total_cents"], 770);
    EXPECT_EQ(o["subscription_total_cents"], 1900);
    EXPECT_EQ(o["paid_out_cents"], 3900);
    // Sum of the row balances, 2621 + 800 + 0 + 70. Subtracting the paid total from the earned
    // total would give 2891, because charlie's shortfall of 600 would then eat into the others'
    // money.
    EXPECT_EQ(o["balance_cents"], 3491);
}

TEST_F(AdReportsTest, StreamerTaxReport) {
    // April: 10000 gross, 400 fee, and a direct transfer of 1000, which is
    // income too; May: a fee above the gross.
    insert_payment(alpha.id, "donation", 10000, 400, false, "succeeded", "2025-04-10 10:00:00");
    insert_payment(alpha.id, "donation", 1000, 0, true, "succeeded", "2025-04-20 10:00:00");
    // Neither this refunded donation nor the gift below may show up in April, whose donation gross
    // stays at 11000.
    insert_payment(alpha.id, "donation", 7000, 0, false, "refunded", "2025-04-21 10:00:00");
    insert_payment(alpha.id, "gift", 7000, 0, false, "succeeded", "2025-04-22 10:00:00");
    insert_payment(alpha.id, "subscription", 999, 1200, false, "succeeded", "2025-05-01 00:00:00");
    const auto r = as_ok(alpha, "streamer_tax_report", json{{"year", 2025}});
    EXPECT_EQ(r["year"], 2025);
    EXPECT_EQ(r["pseudo"], "alpha");
    EXPECT_EQ(r["tier"], "contributor");
    ASSERT_EQ(r["months"].size(), 12u);
    // Both vectors hold gross, fee, platform cut and net, in that order; the row total adds the ad
    // share and the two nets.
    auto row = [](int m, std::int64_t ad, std::vector<std::int64_t> d, std::vector<std::int64_t> s) {
        return json{{"month", m},
                    {"ad_net_cents", ad},
                    {"donation_gross_cents", d[0]},
                    {"donation_fee_cents", d[1]},
                    {"donation_quenzo_cents", d[2]},
                    {"donation_net_cents", d[3]},
                    {"sub_gross_cents", s[0]},
                    {"sub_fee_cents", s[1]},
                    {"sub_quenzo_cents", s[2]},
                    {"sub_net_cents", s[3]},
                    {"total_net_cents", ad + d[3] + s[3]}};
    };
    EXPECT_EQ(r["months"][0], row(1, 2000, {0, 0, 0, 0}, {0, 0, 0, 0}));
    // The commission is taken after the fee: 11000 - 400 = 10600, of which 15 % is 1590, leaving
    // 9010.
    EXPECT_EQ(r["months"][3], row(4, 0, {11000, 400, 1590, 9010}, {0, 0, 0, 0}));
    // The fee of 1200 is reported as 999, capped at the gross, so that nothing is left to share
    // and the net is not negative.
    EXPECT_EQ(r["months"][4], row(5, 0, {0, 0, 0, 0}, {999, 999, 0, 0}));
    EXPECT_EQ(r["months"][11], row(12, 1001, {0, 0, 0, 0}, {0, 0, 0, 0}));
    // The ad share for 2025, 2000 + 20 + 1001, without the fee that ad_revenue_monthly deducts.
    EXPECT_EQ(r["ad_net_cents"], 3021);
    EXPECT_EQ(r["donation_net_cents"], 9010);
    EXPECT_EQ(r["sub_net_cents"], 0);
    // 3021 + 9010 + 0. Payouts are reported beside this total and not subtracted from it.
    EXPECT_EQ(r["total_net_cents"], 12031);
    EXPECT_EQ(r["payouts_paid_cents"], 500);
    EXPECT_EQ(as_err(alpha, "streamer_tax_report", json{{"year", 2101}}), "Année hors plage (2024–2100).");
}

// SetUp's payments are given no date and do not appear in the expected 2025 sums, so this test
// depends on insert_payment's default date lying outside 2025.
TEST_F(AdReportsTest, PlatformTaxReport) {
    // 2025 payments: bravo (normal) a donation of 10000 with fee 400, a
    // direct one of 1000; charlie (official) a subscription of 2000 with fee
    // 100; the platform's own subscriptions 3000 with fee 70; a negative
    // creator id and a gift count nowhere.
    insert_payment(bravo.id, "donation", 10000, 400, false, "succeeded", "2025-03-01 10:00:00");
    insert_payment(bravo.id, "donation", 1000, 0, true, "succeeded", "2025-03-02 10:00:00");
    insert_payment(charlie.id, "subscription", 2000, 100, false, "succeeded", "2025-07-01 10:00:00");
    // Creator id 0 marks the platform's own subscriptions: no creator share, and the whole 3000 -
    // 70 = 2930 goes to the platform.
    insert_payment(0, "subscription", 3000, 70, false, "succeeded", "2025-08-01 10:00:00");
    insert_payment(-3, "donation", 9000, 0, false, "succeeded", "2025-08-01 10:00:00");
    insert_payment(bravo.id, "gift", 9000, 0, false, "succeeded", "2025-08-01 10:00:00");
    const auto r = as_ok(staff, "admin_tax_report", json{{"year", 2025}});
    auto source = [](const std::string& label, std::int64_t g, std::int64_t f, std::int64_t q, std::int64_t c) {
        return json{
            {"source", label}, {"gross_cents", g}, {"stripe_fee_cents", f}, {"quenzo_cents", q}, {"creator_cents", c}};
    };
    // Ads of 2025, fraud left out: alpha 2000 + 20 + 1001, bravo 100, gross
    // twice that. Donations: 11000 - 400 = 10600 at 30 %. Subscriptions:
    // 1900 at 5 %.
    EXPECT_EQ(r["sources"], (json::array({
                                source("Publicité", 6242, 0, 3121, 3121),
                                source("Dons", 11000, 400, 3180, 7420),
                                source("Abonnements chaîne", 2000, 100, 95, 1805),
                                source("Abonnements Qu3nzo", 3000, 70, 2930, 0),
                            })));
    EXPECT_EQ(r["gross_cents"], 6242 + 11000 + 2000 + 3000);
    EXPECT_EQ(r["stripe_fee_cents"], 570);
    EXPECT_EQ(r["quenzo_cents"], 3121 + 3180 + 95 + 2930);
    // Fees, platform part and creator part add up to the gross: 570 + 9326 + 12346 = 22242.
    EXPECT_EQ(r["creator_cents"], 3121 + 7420 + 1805);
    // A year without data still lists the sources, with zeros, so index 3 can be read.
    const auto empty = as_ok(staff, "admin_tax_report", json{{"year", 2030}});
    EXPECT_EQ(empty["sources"][3], source("Abonnements Qu3nzo", 0, 0, 0, 0));
    EXPECT_EQ(as_err(staff, "admin_tax_report", json{{"year", 2101}}), "Année hors plage (2024–2100).");
    // Both the role and the year are wrong here; the refusal for lack of staff rights must come
    // first.
    EXPECT_EQ(as_err(alpha, "admin_tax_report", json{{"year", 2101}}), "Accès refusé : staff Qu3nzo requis.");
}

TEST_F(AdReportsTest, SubscribersAndMrr) {
    // The core table, as the first migration creates it.
    for (const auto& statement : split_sql_script(kScriptV1_0_0_init))
        if (statement.find("CREATE TABLE IF NOT EXISTS `subscriptions`") != std::string::npos)
            conn->exec_text(statement);
    // The table may already exist with rows in it, and the counts below need it to start empty.
    conn->exec_text("DELETE FROM subscriptions");
    // Builds stripe_sub_id from the user id, which keeps it distinct per row and lets the expected
    // row rebuild it.
    auto subscribe = [&](std::int32_t user, const std::string& tier, const std::string& status,
                         const std::string& updated) {
        conn->exec(
            "INSERT INTO subscriptions (user_id, tier, status, started_at, expires_at, stripe_sub_id, "
            "updated_at) VALUES (?, ?, ?, '2025-01-01 10:00:00', NULL, ?, ?)",
            user, tier, status, "sub_" + std::to_string(user), updated);
    };
    subscribe(alpha.id, "contributor", "active", "2025-02-01 00:00:00");
    subscribe(bravo.id, "official", "active", "2025-03-01 00:00:00");
    subscribe(charlie.id, "contributor", "active", "2025-01-01 00:00:00");
    subscribe(delta.id, "official", "canceled", "2025-04-01 00:00:00");
    subscribe(987654, "official", "past_due", "2025-05-01 00:00:00");  // no account behind it
    const auto r = as_ok(staff, "admin_list_subscribers");
    EXPECT_EQ(r["active_count"], 3);
    EXPECT_EQ(r["contributor_count"], 2);
    EXPECT_EQ(r["official_count"], 1);
    // Only active rows bring in revenue: two contributors at 499 and one official at 999, or 1997
    // cents. The canceled and past_due officials add nothing.
    EXPECT_EQ(r["mrr_cents"], 2 * 499 + 999);
    ASSERT_EQ(r["rows"].size(), 5u);
    std::vector<std::int64_t> order;
    for (const auto& row : r["rows"]) order.push_back(row["user_id"].get<std::int64_t>());
    // Active rows come first, then the latest updated_at within each group. By date alone, 987654
    // (May) and delta (April) would lead the list.
    EXPECT_EQ(order, (std::vector<std::int64_t>{bravo.id, alpha.id, charlie.id, 987654, delta.id}));
    EXPECT_EQ(r["rows"][0], (json{{"user_id", bravo.id},
                                  {"pseudo", "bravo"},
                                  {"email", "bravo@example.test"},
                                  {"tier", "official"},
                                  {"status", "active"},
                                  {"started_at", "2025-01-01"},
                                  {"expires_at", nullptr},
                                  {"stripe_sub_id", "sub_" + std::to_string(bravo.id)}}));
    // A subscription without an account is still listed, with an empty pseudo.
    EXPECT_EQ(r["rows"][3]["pseudo"], "");
    EXPECT_EQ(as_err(alpha, "admin_list_subscribers"), "Accès refusé : staff Qu3nzo requis.");
}

TEST_F(AdReportsTest, StaffReportsRefuseOthers) {
    for (const char* command : {"admin_revenue_overview", "admin_revenue_monthly"}) {
        EXPECT_EQ(as_err(alpha, command, json{{"year", 2025}}), "Accès refusé : staff Qu3nzo requis.") << command;
        // With an unknown token, these staff commands answer with a different message from the
        // streamer reports tested above.
        EXPECT_EQ(call(command, json{{"token", "x"}, {"year", 2025}}).error(), "Session invalide.");
    }
}

}  // namespace
}  // namespace qzn
