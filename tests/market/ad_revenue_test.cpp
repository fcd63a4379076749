/*
 * Checks a streamer's ad earnings: the revenue summary, payout requests, payout history and the
 * commission estimate. Tests insert event, payment and payout rows, call the commands and compare
 * the JSON or the refusal text. Summary and payout request share one balance: earnings of all
 * dates minus payouts not rejected, with zero as the floor. Requests are granted on the 5th of the
 * month alone, so the granting cases run on a second database server, chosen through an
 * environment variable before the base setup runs.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "market/ad_support.hpp"

namespace qzn {
namespace {

class AdRevenueTest : public test::AdTest {
protected:
    // An event row as a viewer's client records it; `ago` seconds back.
    void impression(std::int32_t streamer, std::int64_t campaign, std::int64_t share, int fraud = 0,
                    std::int64_t ago = 60) {
        // The gross is set to twice the streamer's share, so a total that summed the wrong column
        // would come out doubled. The age is taken off the database's own NOW(), which also suits
        // a server with a shifted clock.
        conn->exec(
            "INSERT INTO ad_impressions (campaign_id, streamer_id, revenue_gross_cents, revenue_streamer_cents, "
            "fraud_flag, recorded_at) VALUES (?, ?, ?, ?, ?, DATE_SUB(NOW(), INTERVAL ? SECOND))",
            campaign, streamer, share * 2, share, fraud, ago);
    }
    void click(std::int32_t streamer, std::int64_t campaign, std::int64_t share, int fraud = 0, std::int64_t ago = 60) {
        conn->exec(
            "INSERT INTO ad_clicks (campaign_id, streamer_id, revenue_gross_cents, revenue_streamer_cents, "
            "fraud_flag, recorded_at) VALUES (?, ?, ?, ?, ?, DATE_SUB(NOW(), INTERVAL ? SECOND))",
            campaign, streamer, share * 2, share, fraud, ago);
    }
    void payout(std::int32_t streamer, std::int64_t amount, const std::string& status) {
        conn->exec(
            "INSERT INTO ad_payouts (streamer_id, amount_cents, method, status) VALUES (?, ?, 'stripe_connect', ?)",
            streamer, amount, status);
    }
    json summary(const test::AdUser& who) { return as_ok(who, "ad_streamer_revenue_summary"); }
};

TEST_F(AdRevenueTest, EmptyStreamerReadsZeros) {
    const auto s = summary(user("vide"));
    EXPECT_EQ(s["tier"], "normal");
    EXPECT_EQ(s["revshare_bps"], 5000);
    for (const char* field : {"day_cents", "week_cents", "month_cents", "total_cents", "donation_cents",
                              "subscription_cents", "balance_cents", "balance_gems"})
        EXPECT_EQ(s[field], 0) << field;
    EXPECT_EQ(s["payout_threshold_cents"], 500);
    EXPECT_EQ(s["payout_day_of_month"], 5);
    EXPECT_EQ(s["top_campaigns_30d"], json::array());
    EXPECT_EQ(s["format_breakdown_30d"], json::array());
    // Key order is part of the answer. An alphabetical object would begin with balance_cents, so
    // finding revshare_bps first shows that insertion order is kept.
    std::vector<std::string> keys;
    for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys.front(), "revshare_bps");
    EXPECT_EQ(keys.back(), "format_breakdown_30d");
    EXPECT_EQ(s["payout_open_today"], count("SELECT DAY(CURDATE())") == 5);
}

// The net of 1000 cents per kind and tier, and the rows that must not count.
TEST_F(AdRevenueTest, PaymentKindsAndCommissionByTier) {
    struct Case {
        std::optional<std::string> tier;
        std::string shown;
        std::int64_t donation, subscription;
    };
    // The commission is rounded down and the odd cent stays with the streamer. On a net of 1001,
    // normal loses 300 of donations and 250 of subscriptions (701 and 751), contributor 150 of
    // either (851), official 50 (951). Tier names are case-sensitive: Contributor is charged as
    // normal.
    const Case cases[] = {
        {"normal", "normal", 700 + 1, 750 + 1},     {"contributor", "contributor", 850 + 1, 850 + 1},
        {"official", "official", 950 + 1, 950 + 1}, {"Contributor", "normal", 700 + 1, 750 + 1},
        {std::nullopt, "normal", 700 + 1, 750 + 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto u = user("createur" + std::to_string(n++));
        set_streamer_tier(u.id, c.tier);
        // Each kind is summed first: donations 1201 gross, 200 fee, net 1001;
        // subscriptions 1001 gross and a fee summing to -4, which counts as none.
        insert_payment(u.id, "donation", 1200, 200);
        insert_payment(u.id, "donation", 1, 0);
        // Gross is 1000 + 5 - 4 = 1001 over the three rows. Clamping each row at zero would lose
        // the -4 and give 1005.
        insert_payment(u.id, "subscription", 1000, 0);
        insert_payment(u.id, "subscription", 5, -4);
        insert_payment(u.id, "subscription", -4, 0);
        insert_payment(u.id, "donation", 900, 900, true);  // direct transfer: paid already
        insert_payment(u.id, "donation", 900, 0, false, "refunded");
        insert_payment(u.id, "gift", 900, 0);
        const auto s = summary(u);
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(s["donation_cents"], c.donation);
        EXPECT_EQ(s["subscription_cents"], c.subscription);
        EXPECT_EQ(s["balance_cents"], c.donation + c.subscription);
    }
    const auto fees = user("frais");
    insert_payment(fees.id, "donation", 100, 500);  // fee above the gross leaves nothing
    EXPECT_EQ(summary(fees)["donation_cents"], 0);
}

TEST_F(AdRevenueTest, BalanceRuleWindowsAndLists) {
    const auto s = user("stream", "contributor");
    set_streamer_tier(s.id, "contributor");
    const auto adv = insert_advertiser(std::nullopt);
    std::vector<std::int64_t> campaigns;
    for (int i = 0; i < 6; ++i) {
        CampaignSeed seed;
        seed.name = "Camp " + std::to_string(i);
        seed.format = i == 0 ? "preroll" : "banner";
        campaigns.push_back(insert_campaign(adv, seed));
    }
    for (int i = 0; i < 6; ++i) impression(s.id, campaigns[i], 10 * (i + 1));  // 10..60, 210 in all
    impression(s.id, campaigns[0], 1000, 1);                                   // fraud: never counts
    click(s.id, campaigns[0], 7);                                              // sums only
    click(s.id, campaigns[0], 1000, 1);
    impression(s.id, campaigns[0], 100, 0, 86400 + 5);    // out of the day
    impression(s.id, campaigns[0], 1000, 0, 40 * 86400);  // out of the 30 days
    payout(s.id, 300, "pending");
    payout(s.id, 200, "approved");
    payout(s.id, 100, "paid");
    payout(s.id, 5000, "rejected");
    const auto r = summary(s);
    EXPECT_EQ(r["tier"], "contributor");
    EXPECT_EQ(r["revshare_bps"], 7500);
    // The recent impressions give 210 and the click 7, so 217 for the day. The row just over a day
    // old adds 100 to week and month; the one 40 days back reaches the total alone.
    EXPECT_EQ(r["day_cents"], 217);
    EXPECT_EQ(r["week_cents"], 317);
    EXPECT_EQ(r["month_cents"], 317);
    EXPECT_EQ(r["total_cents"], 1317);
    // Pending and approved payouts already hold their money, as paid ones do: 300 + 200 + 100 come
    // off, the rejected 5000 does not.
    EXPECT_EQ(r["balance_cents"], 1317 - 600);
    EXPECT_EQ(r["balance_gems"], 1317 - 600);
    const auto& top = r["top_campaigns_30d"];
    ASSERT_EQ(top.size(), 5u);
    // Ranked by impression revenue of the last 30 days: campaign 0 has 10 + 100, without the
    // click's 7, and passes campaign 5 with 60. Campaign 1, with 20, is the sixth and drops out.
    EXPECT_EQ(top[0], (json{{"campaign_id", campaigns[0]}, {"name", "Camp 0"}, {"revenue_streamer_cents", 110}}));
    EXPECT_EQ(top[1]["campaign_id"], campaigns[5]);
    EXPECT_EQ(top[4]["campaign_id"], campaigns[2]);
    json formats = r["format_breakdown_30d"];
    // Sorted by name because the order of formats is not under test. Banner is 20 + 30 + 40 + 50 +
    // 60 = 200; the click counted in the sums does not show in the preroll group.
    std::sort(formats.begin(), formats.end(), [](const json& a, const json& b) { return a["format"] < b["format"]; });
    EXPECT_EQ(formats,
              (json::array({
                  json{{"format", "banner"}, {"impressions", 5}, {"clicks", 0}, {"revenue_streamer_cents", 200}},
                  json{{"format", "preroll"}, {"impressions", 2}, {"clicks", 0}, {"revenue_streamer_cents", 110}},
              })));

    // Payouts of 5600 now exceed the 1317 earned; the balance stops at 0 instead of showing -4283.
    payout(s.id, 5000, "paid");
    EXPECT_EQ(summary(s)["balance_cents"], 0);
}

// The checks answer in order: method, amount, session, account tier, payout
// account, payout day. The test database runs on today's date.
TEST_F(AdRevenueTest, PayoutChecksInOrder) {
    const auto today = count("SELECT DAY(CURDATE())");
    if (today == 5) GTEST_SKIP() << "the payout day itself: covered by the day-5 suite";
    // Official as a streamer and enabled for payouts, but of normal account tier, so the account
    // tier alone can cause the refusal.
    const auto normal = user("normal");
    set_streamer_tier(normal.id, "official");
    set_payouts_enabled(normal.id, true);
    const auto missing = user("sanscompte", "contributor");
    const auto disabled = user("desactive", "contributor");
    set_payouts_enabled(disabled.id, false);
    const auto ready = user("pret", "contributor");
    set_payouts_enabled(ready.id, true);
    const std::string kMethod = "Méthode de paiement inconnue (versement Stripe uniquement).";
    const std::string kNotValidated =
        "Ton compte de versement Stripe n'est pas encore validé. Configure-le dans Paramètres > Revenus, puis "
        "réessaie.";
    struct Case {
        std::string token;
        json amount;
        std::string method;
        std::string expected;
    };
    // Several cases also break a later check, so the message tells which one answered first: the
    // first has a bad token as well as a bad method. 499 is refused and 500 passes, so the minimum
    // is inclusive. The padded, mixed-case method is accepted after trimming and lowercasing. The
    // ready account has earned nothing, so the day is checked before the balance too.
    const Case cases[] = {
        {"pas-un-jeton", 1000, "stripe", kMethod},
        {ready.token, 1000, "paypal", kMethod},
        {ready.token, 499, " Stripe_Connect ", "Seuil minimum de payout : 5 € (500 cents)."},
        {ready.token, -500, "stripe_connect", "Seuil minimum de payout : 5 € (500 cents)."},
        {"pas-un-jeton", 500, "stripe_connect", "Session invalide."},
        {normal.token, 500, "stripe_connect",
         "Accès refusé : monétiser un stream nécessite tier 'contributor' (actuel : 'normal')."},
        {missing.token, 500, "stripe_connect", kNotValidated},
        {disabled.token, 500, "stripe_connect", kNotValidated},
        {ready.token, 500, " Stripe_Connect ",
         "Virement possible uniquement le 5 de chaque mois (aujourd'hui : le " + std::to_string(today) + ")."},
    };
    for (const auto& c : cases) {
        auto r = call("ad_payout_request", json{{"token", c.token}, {"amountCents", c.amount}, {"method", c.method}});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error(), c.expected) << c.method << " " << c.amount;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM ad_payouts"), 0);
}

TEST_F(AdRevenueTest, HistoryNewestFirst) {
    const auto s = user("histo");
    EXPECT_EQ(as_ok(s, "ad_payout_history"), json::array());
    // The older request goes in first, so an answer in insertion order would fail the test.
    conn->exec(
        "INSERT INTO ad_payouts (streamer_id, amount_cents, method, status, requested_at) VALUES "
        "(?, 700, 'stripe_connect', 'pending', '2025-03-05 14:07:09')",
        s.id);
    conn->exec(
        "INSERT INTO ad_payouts (streamer_id, amount_cents, method, status, requested_at, processed_at, notes) "
        "VALUES (?, 900, 'stripe_connect', 'paid', '2025-04-05 10:00:00', '2025-04-06 09:30:00', 'Versé')",
        s.id);
    const auto rows = as_ok(s, "ad_payout_history");
    ASSERT_EQ(rows.size(), 2u);
    // The id is copied from the answer because the database assigns it; its value is not checked.
    // Times keep their stored digits and gain a T and a Z.
    EXPECT_EQ(rows[0], (json{{"id", rows[0]["id"]},
                             {"amount_cents", 900},
                             {"method", "stripe_connect"},
                             {"status", "paid"},
                             {"requested_at", "2025-04-05T10:00:00Z"},
                             {"processed_at", "2025-04-06T09:30:00Z"},
                             {"notes", "Versé"}}));
    EXPECT_EQ(rows[1]["requested_at"], "2025-03-05T14:07:09Z");
    EXPECT_TRUE(rows[1]["processed_at"].is_null());
    EXPECT_TRUE(rows[1]["notes"].is_null());
    EXPECT_EQ(call("ad_payout_history", json{{"token", "x"}}).error(), "Session expirée, reconnecte-toi");
}

TEST_F(AdRevenueTest, RevshareEstimateFigures) {
    struct Case {
        std::int64_t gross;
        std::string source;
        json tier;
        std::int64_t fee, platform, creator, bps;
    };
    // The fee is 1.5 % rounded down plus 25 cents, capped at the gross: 999 gives 14 + 25 = 39,
    // and 10 is taken whole. The platform's part of the rest is rounded down and the creator gets
    // what remains: 66 - 25 = 41 splits into 10 and 31. A negative gross counts as 0. In the
    // 9000000000000000000 case the net is odd, so the creator has one cent more.
    const Case cases[] = {
        {1000, "donation", nullptr, 40, 288, 672, 3000},
        {999, "sub", "contributor", 39, 144, 816, 1500},
        {2000, "pub", "official", 55, 0, 1945, 0},
        {5000, "ad", "normal", 100, 2450, 2450, 5000},
        {10, "tip", "Official", 10, 0, 0, 3000},
        {66, "abonnement", nullptr, 25, 10, 31, 2500},
        {-500, "donation", nullptr, 0, 0, 0, 3000},
        // Products that leave 64 bits: the shares still add up to the gross.
        {9000000000000000000, "advert", nullptr, 135000000000000025, 4432499999999999987, 4432499999999999988, 5000},
        {9223372036854775807, "don", nullptr, 138350580552821662, 2725506436890586243, 6359515019411367902, 3000},
    };
    for (const auto& c : cases) {
        json args{{"source", c.source}, {"grossCents", c.gross}};
        // A null tier leaves the argument out, so these cases cover the default.
        if (!c.tier.is_null()) args["tier"] = c.tier;
        const auto r = ok("revshare_estimate", args);
        EXPECT_EQ(r, (json{{"gross_cents", std::max<std::int64_t>(0, c.gross)},
                           {"stripe_fee_cents", c.fee},
                           {"quenzo_cents", c.platform},
                           {"creator_cents", c.creator},
                           {"quenzo_bps", c.bps},
                           {"stripe_estimated", true}}))
            << c.source << " " << c.gross;
    }
    // Sources are matched exactly, with no trimming or case folding, unlike the payout method.
    for (const std::string source : {"Donation", "", " tip"})
        EXPECT_EQ(err("revshare_estimate", json{{"source", source}, {"grossCents", 100}}),
                  "source de revenu inconnue : " + source);
}

// Suites on a second server whose clock reads a chosen day of the month
// (started under faketime by scripts/test); skipped when it is not there.
template <const char* Variable>
class AdPayoutOnDay : public AdRevenueTest {
protected:
    // The ordinary database variable is switched before the base setup runs, so that setup works
    // against the day's server. Without the day's variable nothing is prepared, and the teardown
    // repeats the test to stay paired.
    static void SetUpTestSuite() {
        const char* url = std::getenv(Variable);
        if (!url || !*url) return;
        const char* main = std::getenv("QZN_TEST_DB_URL");
        // Copied into a string, because the pointer from getenv may not stay valid once setenv
        // changes the variable.
        saved_ = main ? std::optional<std::string>(main) : std::nullopt;
        setenv("QZN_TEST_DB_URL", url, 1);
        AdRevenueTest::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        if (!std::getenv(Variable) || !*std::getenv(Variable)) return;
        AdRevenueTest::TearDownTestSuite();
        if (saved_) setenv("QZN_TEST_DB_URL", saved_->c_str(), 1);
    }
    void SetUp() override {
        if (!std::getenv(Variable) || !*std::getenv(Variable))
            GTEST_SKIP() << Variable << " is not set (faketime missing): payout-day cases skipped";
        AdRevenueTest::SetUp();
    }
    // GoogleTest calls TearDown even after a skipped SetUp; the connection is then empty and there
    // is nothing to clean up.
    void TearDown() override {
        if (conn) AdRevenueTest::TearDown();
    }
    json request(const test::AdUser& who, std::int64_t amount) {
        return json{{"token", who.token}, {"amountCents", amount}, {"method", "stripe_connect"}};
    }
    // Passes the checks that come before the day and has the given amount as balance. Campaign 1
    // is not created: ad earnings are read from the event row alone.
    test::AdUser ready(const std::string& name, std::int64_t earned) {
        const auto u = user(name, "contributor");
        set_payouts_enabled(u.id, true);
        impression(u.id, 1, earned);
        return u;
    }
    // Requests released together; answers how many were granted, every
    // other one being refused for the balance.
    int racing_payouts(const test::AdUser& who, int callers, std::int64_t amount) {
        const auto results = race(callers, [&](int) { return as(who, "ad_payout_request", request(who, amount)); });
        int paid = 0;
        // The refusal text is compared so that a timeout or lock error cannot pass for a lack of
        // balance.
        for (const auto& r : results) {
            if (r.ok)
                ++paid;
            else
                EXPECT_EQ(r.error(), "Montant demandé supérieur au solde disponible.");
        }
        return paid;
    }
    static inline std::optional<std::string> saved_;
};

// A pointer template argument needs a named object with static storage, not a string literal. The
// two addresses make two fixture types, each with its own saved_.
constexpr char kDay5[] = "QZN_TEST_DB_URL_DAY5";
constexpr char kDay4[] = "QZN_TEST_DB_URL_DAY4";
using AdPayoutDay5Test = AdPayoutOnDay<kDay5>;
using AdPayoutDay4Test = AdPayoutOnDay<kDay4>;

TEST_F(AdPayoutDay4Test, RefusedOnTheFourth) {
    const auto u = ready("quatre", 5000);
    EXPECT_EQ(as_err(u, "ad_payout_request", request(u, 500)),
              "Virement possible uniquement le 5 de chaque mois (aujourd'hui : le 4).");
    EXPECT_FALSE(as_ok(u, "ad_streamer_revenue_summary")["payout_open_today"]);
}

TEST_F(AdPayoutDay5Test, ExactBalancePassesOneCentMoreDoesNot) {
    const auto u = ready("cinq", 1000);
    insert_payment(u.id, "donation", 1000, 0);  // contributor: 850 net
    EXPECT_TRUE(as_ok(u, "ad_streamer_revenue_summary")["payout_open_today"]);
    // 1000 from the ad event and 850 from the donation make 1850, so 1851 is one cent too many.
    EXPECT_EQ(as_err(u, "ad_payout_request", request(u, 1851)), "Montant demandé supérieur au solde disponible.");
    auto args = request(u, 1850);
    args["method"] = " Stripe_Connect ";
    const auto id = as_ok(u, "ad_payout_request", args);
    EXPECT_EQ(count("SELECT id FROM ad_payouts WHERE streamer_id = ?", u.id), id.get<std::int64_t>());
    EXPECT_EQ(text("SELECT method FROM ad_payouts WHERE id = ?", id.get<std::int64_t>()), "stripe_connect");
    EXPECT_EQ(text("SELECT status FROM ad_payouts WHERE id = ?", id.get<std::int64_t>()), "pending");
    // The payout is still pending, yet its amount is already gone from the balance, which stops
    // the second request below.
    EXPECT_EQ(as_ok(u, "ad_streamer_revenue_summary")["balance_cents"], 0);
    EXPECT_EQ(as_err(u, "ad_payout_request", request(u, 500)), "Montant demandé supérieur au solde disponible.");
}

// Either request fits the balance of 1000, but both together need 1200. If the two could read the
// balance before either row was written, both would be granted.
TEST_F(AdPayoutDay5Test, TwoRacingSixtyPercentPayoutsLeaveOneRow) {
    const auto u = ready("course", 1000);
    EXPECT_EQ(racing_payouts(u, 2, 600), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ad_payouts WHERE streamer_id = ?", u.id), 1);
}

// More callers than the pool holds connections: each one holds a single
// connection while it waits for the lock, so all of them answer.
TEST_F(AdPayoutDay5Test, MoreRacingPayoutsThanPoolConnectionsAllAnswer) {
    const auto u = ready("foule", 5000);
    // Sixteen requests of 500 ask for 8000 out of 5000: ten pass, six are refused.
    EXPECT_EQ(racing_payouts(u, 16, 500), 10);
    // MySQL returns SUM over integers as DECIMAL, hence the cast to an integer.
    EXPECT_EQ(count("SELECT CAST(SUM(amount_cents) AS SIGNED) FROM ad_payouts WHERE streamer_id = ?", u.id), 5000);
}

}  // namespace
}  // namespace qzn
