// Streamer preferences, slot serving, event recording, live metrics and the
// advertiser dashboard, through the dispatch against the real database.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "ad_support.hpp"

namespace qzn {
namespace {

// A test starts with a contributor who has not opted in, an advertiser account belonging to owner,
// and an outsider who owns neither. Rows are inserted by SQL where they must lie in the past;
// serving and recording go through the commands under test.
class AdServeTest : public test::AdTest {
protected:
    void SetUp() override {
        AdTest::SetUp();
        streamer = user("streamer", "contributor");
        owner = user("owner");
        outsider = user("outsider");
        advertiser = insert_advertiser(owner.id);
    }

    // A running campaign of the advertiser, created `hours_ago` hours back
    // (the serving order is by creation time).
    std::int64_t campaign(const CampaignSeed& seed, int hours_ago = 1) {
        const auto id = insert_campaign(advertiser, seed);
        // Campaigns inserted within the same second could share a creation time; hours apart, the
        // newest is unambiguous. Zero hours is newer than the default of one.
        conn->exec("UPDATE ad_campaigns SET created_at = NOW() - INTERVAL ? HOUR WHERE id = ?", hours_ago, id);
        return id;
    }

    // Writes the row directly, past the tier filter of the saving command. On an existing row it
    // also clears last_ad_at, so calling it again lifts the cooldown as well as replacing the
    // lists.
    void opt_in(const test::AdUser& u, const std::vector<std::string>& formats = {"banner"},
                const std::vector<std::string>& refused = {}) {
        conn->exec(
            "INSERT INTO streamer_ad_prefs (user_id, enabled, blocked_categories, formats_enabled) VALUES (?, 1, ?, ?) "
            "ON DUPLICATE KEY UPDATE enabled = 1, blocked_categories = VALUES(blocked_categories), "
            "formats_enabled = VALUES(formats_enabled), last_ad_at = NULL",
            u.id, json(refused).dump(), json(formats).dump());
    }

    json serve(const test::AdUser& u, const std::string& format, json country = nullptr) {
        return ok("ad_serve_for_slot", {{"token", u.token}, {"format", format}, {"viewerCountry", country}});
    }
    void reset_cooldown(const test::AdUser& u) {
        // One second more than the 300 of the cooldown, so the slot is open again without waiting.
        conn->exec("UPDATE streamer_ad_prefs SET last_ad_at = NOW() - INTERVAL 301 SECOND WHERE user_id = ?", u.id);
    }
    test::CallResult impression(const test::AdUser& u, std::int64_t id, json fp) {
        return call("ad_impression_record", {{"token", u.token}, {"campaignId", id}, {"viewerFpHash", fp}});
    }
    test::CallResult click(const test::AdUser& u, std::int64_t id, json fp) {
        return call("ad_click_record", {{"token", u.token}, {"campaignId", id}, {"viewerFpHash", fp}});
    }
    std::int64_t spent(std::int64_t id) {
        // Flagged events cost the advertiser nothing and are left out. Without COALESCE a table
        // with no matching rows would make the whole sum NULL; the cast turns MySQL's DECIMAL into
        // an integer.
        return conn
            ->query_one(
                "SELECT CAST((SELECT COALESCE(SUM(revenue_gross_cents), 0) FROM ad_impressions WHERE "
                "campaign_id = ? AND fraud_flag = 0) + (SELECT COALESCE(SUM(revenue_gross_cents), 0) FROM "
                "ad_clicks WHERE campaign_id = ? AND fraud_flag = 0) AS SIGNED)",
                id, id)
            ->i64(0);
    }

    test::AdUser streamer, owner, outsider;
    std::int64_t advertiser = 0;
};

TEST_F(AdServeTest, PreferencesDefaultsSaveAndTierRules) {
    // With no saved row the answer is disabled with six formats listed, and reading stores
    // nothing, as the zero count below confirms. Reading trims the token; saving does not, so
    // there a leading space makes the session invalid.
    EXPECT_EQ(ok("ad_streamer_get_prefs", {{"token", "  " + outsider.token + " "}}),
              json::parse(R"({"enabled":false,"blocked_categories":[],"formats_enabled":["banner","sponsor_card",
                "preroll","midroll","sponsored_post","sponsored_journal"],"last_ad_at":null,
                "seconds_until_next_eligible":0})"));

    // Saving trims entries and drops empty ones but keeps duplicates, so the categories become
    // alcohol, alcohol, music. Formats must match a known lowercase name, which removes BANNER and
    // video.
    const json prefs = {{"enabled", true},
                        {"blocked_categories", {" alcohol ", "", "alcohol", "music"}},
                        {"formats_enabled", {"  midroll", "banner", "", "BANNER", "video"}}};
    EXPECT_EQ(err("ad_streamer_set_prefs", {{"token", outsider.token}, {"prefs", prefs}}),
              "Accès refusé : monétiser un stream nécessite tier 'contributor' (actuel : 'normal').");
    EXPECT_EQ(count("SELECT COUNT(*) FROM streamer_ad_prefs"), 0);
    EXPECT_EQ(err("ad_streamer_set_prefs", {{"token", " " + streamer.token}, {"prefs", prefs}}), "Session invalide.");

    struct Case {
        std::string tier;
        const char* formats;
    };
    // The surviving formats depend on the account tier: contributor keeps banner alone, official
    // and owner keep midroll too, in the order sent. A format above the tier is dropped and the
    // save still succeeds.
    for (const Case& c : {Case{"contributor", R"(["banner"])"}, Case{"official", R"(["midroll","banner"])"},
                          Case{"owner", R"(["midroll","banner"])"}}) {
        conn->exec("UPDATE users SET tier = ? WHERE id = ?", c.tier, streamer.id);
        EXPECT_TRUE(ok("ad_streamer_set_prefs", {{"token", streamer.token}, {"prefs", prefs}}).is_null());
        auto row = conn->query_one("SELECT enabled, blocked_categories, formats_enabled FROM streamer_ad_prefs");
        EXPECT_EQ(row->i64(0), 1);
        EXPECT_EQ(row->str(1), R"(["alcohol","alcohol","music"])");
        EXPECT_EQ(row->str(2), c.formats) << c.tier;
    }

    // The positional form of the record; saving disabled keeps the serve stamp.
    conn->exec("UPDATE streamer_ad_prefs SET last_ad_at = NOW() WHERE user_id = ?", streamer.id);
    // An array with one value per field is accepted in place of an object. The empty format list
    // stays empty and does not return to the defaults.
    ok("ad_streamer_set_prefs", {{"token", streamer.token}, {"prefs", {false, json::array(), json::array()}}});
    auto read = ok("ad_streamer_get_prefs", {{"token", streamer.token}});
    EXPECT_EQ(read["enabled"], false);
    EXPECT_EQ(read["formats_enabled"], json::array());
    EXPECT_TRUE(read["last_ad_at"].get<std::string>().ends_with("Z"));
    // 299 allows for a second passing between the stamp and the read. The countdown is reported
    // even though ads are now disabled.
    EXPECT_GE(read["seconds_until_next_eligible"].get<std::int64_t>(), 299);
    EXPECT_FALSE(call("ad_streamer_set_prefs", {{"token", streamer.token}, {"prefs", {false, json::array()}}}).ok);

    // Rows written by other means: NULL and unreadable lists read as empty.
    conn->exec_text("UPDATE streamer_ad_prefs SET formats_enabled = NULL, blocked_categories = '{\"a\":1}'");
    // An object is valid JSON but no list, so it reads as empty. NULL formats give an empty list
    // as well: the six defaults belong to a missing row.
    read = ok("ad_streamer_get_prefs", {{"token", streamer.token}});
    EXPECT_EQ(read["formats_enabled"], json::array());
    EXPECT_EQ(read["blocked_categories"], json::array());
}

TEST_F(AdServeTest, ServingChoosesTheNewestEligibleCampaign) {
    // The last two campaigns are the most recent but paused or of another format, so choosing by
    // date alone would pick a wrong one. The first two differ in category, which the category
    // refusal below relies on.
    const auto older = campaign({.category = "saas"}, 2);
    const auto newest = campaign({});
    campaign({.status = "paused"}, 0);
    campaign({.format = "preroll"}, 0);

    // Not opted in: nothing, no stamp; an unknown format fails first.
    EXPECT_TRUE(serve(streamer, "banner").is_null());
    EXPECT_EQ(err("ad_serve_for_slot", {{"token", streamer.token}, {"format", "BANNER"}}), "Format inconnu : BANNER.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM streamer_ad_prefs"), 0);

    opt_in(streamer);
    // A preroll campaign does exist, so the null comes from his preferences. It leaves no stamp
    // either, or the next call would find the cooldown running.
    EXPECT_TRUE(serve(streamer, "preroll").is_null());  // a format he does not accept
    auto served = serve(streamer, " banner ");
    EXPECT_EQ(served["id"], newest);
    EXPECT_EQ(served["status"], "approved");
    EXPECT_TRUE(served["created_at"].get<std::string>().ends_with("Z"));

    // The countdown: nothing until 300 s have passed since the stamp.
    EXPECT_TRUE(serve(streamer, "banner").is_null());
    auto prefs = ok("ad_streamer_get_prefs", {{"token", streamer.token}});
    EXPECT_GE(prefs["seconds_until_next_eligible"].get<std::int64_t>(), 299);
    reset_cooldown(streamer);
    EXPECT_EQ(ok("ad_streamer_get_prefs", {{"token", streamer.token}})["seconds_until_next_eligible"], 0);
    EXPECT_EQ(serve(streamer, "banner")["id"], newest);

    // A refused category falls back to the next newest.
    opt_in(streamer, {"banner"}, {"video_games"});
    // Opting in again cleared the stamp of the last serve, so no reset is needed.
    EXPECT_EQ(serve(streamer, "banner")["id"], older);

    // Geo block on FR: skipped for " fr ", served for DE, absent or too long.
    conn->exec("INSERT INTO ad_geo_blocks (campaign_id, country_code) VALUES (?, 'FR')", older);
    struct Country {
        json given;
        bool served;
    };
    // Newest is still refused by category, which leaves older as the sole candidate: null means
    // the block applied. The country is trimmed and uppercased before comparing, and nine letters
    // count as no country, which blocks nothing.
    for (const auto& c : {Country{" fr ", false}, Country{"DE", true}, Country{nullptr, true}, Country{"", true},
                          Country{"ABCDEFGHI", true}}) {
        // A served round starts the cooldown, which would make the next answer null for the wrong
        // reason.
        reset_cooldown(streamer);
        EXPECT_EQ(serve(streamer, "banner", c.given).is_null(), !c.served) << c.given;
    }

    // A spent budget, or today's cap reached, is no longer served.
    conn->exec(
        "INSERT INTO ad_clicks (campaign_id, streamer_id, revenue_gross_cents, revenue_streamer_cents) "
        "VALUES (?, ?, 100000, 0)",
        older, streamer.id);
    reset_cooldown(streamer);
    // The single click spends the whole budget of 100000; its streamer share of 0 shows that the
    // gross is what counts.
    EXPECT_TRUE(serve(streamer, "banner").is_null());
    const auto capped = campaign({.category = "saas", .daily_cap_cents = 50}, 0);
    conn->exec(
        "INSERT INTO ad_impressions (campaign_id, streamer_id, revenue_gross_cents, recorded_at) "
        "VALUES (?, ?, 50, NOW() - INTERVAL 2 DAY)",
        capped, streamer.id);
    // Works without a reset because the null answer above set no stamp, so the one from 301
    // seconds back still stands.
    EXPECT_EQ(serve(streamer, "banner")["id"], capped);  // yesterday's spending leaves today's cap whole
    // With recorded_at left to its default these 50 cents fall today and equal the cap, which
    // already stops serving.
    conn->exec("INSERT INTO ad_impressions (campaign_id, streamer_id, revenue_gross_cents) VALUES (?, ?, 50)", capped,
               streamer.id);
    reset_cooldown(streamer);
    EXPECT_TRUE(serve(streamer, "banner").is_null());
}

TEST_F(AdServeTest, OverlappingServesFillTheSlotOnce) {
    const auto id = campaign({});
    for (int round = 0; round < 5; ++round) {
        opt_in(streamer);
        auto answers = race(2, [&](int) { return as(streamer, "ad_serve_for_slot", {{"format", "banner"}}); });
        int served = 0;
        for (const auto& r : answers) {
            ASSERT_TRUE(r.ok) << r.error();
            if (!r.value.is_null()) {
                ++served;
                EXPECT_EQ(r.value["id"], id);
            }
        }
        // If both calls could read the cleared stamp before either wrote it, two would be served.
        // The loser gets a successful null, not an error.
        EXPECT_EQ(served, 1) << "round " << round;
    }
}

TEST_F(AdServeTest, EventsArePricedByTier) {
    opt_in(streamer);
    // 2500 per thousand is 2.5 cents an impression, rounded down to a gross of 2; at 999 the gross
    // is 0.
    const auto impressions = campaign({.cpm_cents = 2500});
    const auto clicks = campaign({.cpc_cents = 35});
    const auto cheap = campaign({.cpm_cents = 999});
    struct Case {
        json streamer_tier;
        std::int64_t impression_share;
        std::int64_t click_share;
    };
    int fp = 0;
    // Shares are 50, 75 and 100 %, rounded down: 35 cents give 17, 26 and 35, and 2 cents give 1,
    // 1 and 2. Official with a capital is priced as normal; it does not fall back to the
    // contributor account tier, which would pay 26.
    for (const auto& c :
         {Case{"normal", 1, 17}, Case{"contributor", 1, 26}, Case{"official", 2, 35}, Case{"Official", 1, 17}}) {
        conn->exec("UPDATE users SET streamer_tier = ? WHERE id = ?", c.streamer_tier.get<std::string>(), streamer.id);
        // A new fingerprint for each tier, since a repeat would be flagged and pay nothing. The
        // click can reuse it because clicks and impressions are compared separately.
        auto r = impression(streamer, impressions, "fp" + std::to_string(++fp));
        ASSERT_TRUE(r.ok) << r.error();
        EXPECT_EQ(r.value, json({{"revenue_streamer_cents", c.impression_share},
                                 {"revenue_streamer_gems", c.impression_share},
                                 {"fraud_flag", false}}))
            << c.streamer_tier;
        EXPECT_EQ(click(streamer, clicks, "fp" + std::to_string(fp)).value["revenue_streamer_cents"], c.click_share)
            << c.streamer_tier;
    }
    // No streamer tier: the account tier prices (contributor here).
    conn->exec("UPDATE users SET streamer_tier = NULL WHERE id = ?", streamer.id);
    EXPECT_EQ(click(streamer, clicks, "fp-none").value["revenue_streamer_cents"], 26);

    // An event worth less than a cent is recorded and unflagged, so a share of 0 does not by
    // itself mean fraud.
    auto r = impression(streamer, cheap, "fp-cheap");
    EXPECT_EQ(r.value, json({{"revenue_streamer_cents", 0}, {"revenue_streamer_gems", 0}, {"fraud_flag", false}}));
    EXPECT_EQ(conn->query_one("SELECT revenue_gross_cents, fraud_flag FROM ad_impressions WHERE campaign_id = ?", cheap)
                  ->i64(0),
              0);
}

TEST_F(AdServeTest, RepeatsAndMissingFingerprintsEarnNothing) {
    opt_in(streamer);
    const auto id = campaign({.cpc_cents = 35});
    const auto other = campaign({.cpc_cents = 35});
    const json paid = {{"revenue_streamer_cents", 26}, {"revenue_streamer_gems", 26}, {"fraud_flag", false}};
    const json flagged = {{"revenue_streamer_cents", 0}, {"revenue_streamer_gems", 0}, {"fraud_flag", true}};

    EXPECT_EQ(click(streamer, id, "viewer").value, paid);
    EXPECT_EQ(click(streamer, id, "viewer").value, flagged);
    EXPECT_EQ(click(streamer, other, "viewer").value, paid);                   // another campaign
    EXPECT_EQ(impression(streamer, id, "viewer").value["fraud_flag"], false);  // impressions are counted apart
    // A null or empty fingerprint is flagged on first use, not treated as a viewer seen once. The
    // two stay distinct in the table, as the counts below check.
    EXPECT_EQ(click(streamer, id, nullptr).value, flagged);
    EXPECT_EQ(click(streamer, id, "").value, flagged);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ad_clicks WHERE viewer_fp_hash = '' AND fraud_flag = 1"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ad_clicks WHERE viewer_fp_hash IS NULL AND fraud_flag = 1"), 1);

    // 23 hours ago is still a repeat; 25 hours ago is not.
    conn->exec(
        "INSERT INTO ad_clicks (campaign_id, streamer_id, viewer_fp_hash, recorded_at) VALUES "
        "(?, ?, 'recent', NOW() - INTERVAL 23 HOUR), (?, ?, 'old', NOW() - INTERVAL 25 HOUR)",
        id, streamer.id, id, streamer.id);
    // The two rows lie on either side of a window that runs back from the click, not from
    // midnight.
    EXPECT_EQ(click(streamer, id, "recent").value, flagged);
    EXPECT_EQ(click(streamer, id, "old").value, paid);
    EXPECT_EQ(spent(id), 35 * 2 + 2);  // two paid clicks and the impression at 2500 per thousand
}

TEST_F(AdServeTest, RecordingRefusalsWriteNothing) {
    const auto pending = campaign({.status = "pending_review"});
    const auto running = campaign({});
    EXPECT_EQ(impression(streamer, running, "a").error(), "Streamer non opt-in à la monétisation.");
    opt_in(streamer);
    // A disabled row must be refused like the missing row in the call above.
    conn->exec("UPDATE streamer_ad_prefs SET enabled = 0 WHERE user_id = ?", streamer.id);
    EXPECT_EQ(click(streamer, running, "a").error(), "Streamer non opt-in à la monétisation.");
    opt_in(streamer);
    EXPECT_EQ(click(streamer, running + 1000, "a").error(), "Campagne introuvable.");
    for (const char* status : {"pending_review", "paused", "ended"}) {
        conn->exec("UPDATE ad_campaigns SET status = ? WHERE id = ?", status, pending);
        EXPECT_EQ(impression(streamer, pending, "a").error(), "Campagne non approuvée.");
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM ad_impressions") + count("SELECT COUNT(*) FROM ad_clicks"), 0);
    EXPECT_EQ(err("ad_click_record", {{"token", "nobody"}, {"campaignId", running}}),
              "Session expirée, reconnecte-toi");
}

TEST_F(AdServeTest, BudgetAndDailyCapHoldToTheCent) {
    opt_in(streamer);
    // An official streamer receives the whole gross, so the returned share can be read as what the
    // click cost the campaign.
    conn->exec("UPDATE users SET streamer_tier = 'official' WHERE id = ?", streamer.id);
    struct Case {
        std::int64_t budget;
        std::int64_t daily_cap;
        std::vector<std::int64_t> gross;  // of successive clicks at 35 cents
    };
    // A click that no longer fits is cut to what is left, and the next is worth 0: a budget of 50
    // gives 35, 15, 0. A cap of 40 does the same at 35, 5, 0 although the budget is 1000. A cap of
    // 0 sets no limit. A budget of 70 runs out without a partial click.
    for (const auto& c : {Case{50, 0, {35, 15, 0}}, Case{1000, 40, {35, 5, 0}}, Case{70, 0, {35, 35, 0}}}) {
        const auto id = campaign({.budget_total_cents = c.budget, .daily_cap_cents = c.daily_cap, .cpc_cents = 35});
        for (std::size_t i = 0; i < c.gross.size(); ++i) {
            // Distinct fingerprints keep the repeat rule out, so a 0 here comes from the limit.
            auto r = click(streamer, id, "fp" + std::to_string(i));
            ASSERT_TRUE(r.ok) << r.error();
            EXPECT_EQ(r.value["revenue_streamer_cents"], c.gross[i]) << c.budget << "/" << i;
            EXPECT_EQ(r.value["fraud_flag"], false);
        }
        EXPECT_EQ(spent(id), c.daily_cap > 0 ? c.daily_cap : c.budget);
    }
    // Yesterday's spending does not count against today's cap.
    const auto id = campaign({.daily_cap_cents = 40, .cpc_cents = 35});
    conn->exec(
        "INSERT INTO ad_clicks (campaign_id, streamer_id, viewer_fp_hash, revenue_gross_cents, recorded_at) "
        "VALUES (?, ?, 'y', 40, NOW() - INTERVAL 2 DAY)",
        id, streamer.id);
    EXPECT_EQ(click(streamer, id, "today").value["revenue_streamer_cents"], 35);
}

TEST_F(AdServeTest, RacingClientsWithOneFingerprintArePaidOnce) {
    opt_in(streamer);
    const auto id = campaign({.cpc_cents = 35});
    // If an ASSERT below ends the test early, futures from std::async wait in their destructors,
    // so no thread outlives the locals it holds by reference.
    std::vector<std::future<test::CallResult>> runs;
    for (int i = 0; i < 20; ++i)
        runs.push_back(std::async(std::launch::async, [&] { return click(streamer, id, "same-viewer"); }));
    int paid = 0;
    for (auto& run : runs) {
        auto r = run.get();
        ASSERT_TRUE(r.ok) << r.error();
        paid += r.value["fraud_flag"] == false ? 1 : 0;
    }
    // Calls that looked for an earlier click before the others had written would all be paid; one
    // paid answer shows that check and insert do not interleave. The other nineteen are still
    // stored, flagged.
    EXPECT_EQ(paid, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ad_clicks"), 20);
    EXPECT_EQ(spent(id), 35);
}

TEST_F(AdServeTest, FiftyViewersSpendABudgetForTenExactly) {
    opt_in(streamer);
    const auto id = campaign({.budget_total_cents = 350, .cpc_cents = 35});
    std::vector<std::future<test::CallResult>> runs;
    // The loop index is captured by value, because it changes while the threads run; each viewer
    // needs a fingerprint of its own.
    for (int i = 0; i < 50; ++i)
        runs.push_back(
            std::async(std::launch::async, [&, i] { return click(streamer, id, "viewer-" + std::to_string(i)); }));
    for (auto& run : runs) {
        auto r = run.get();
        ASSERT_TRUE(r.ok) << r.error();
        EXPECT_EQ(r.value["fraud_flag"], false);
    }
    // Ten clicks at 35 use up the 350, and the other forty are stored at 0, unflagged. If two
    // calls could read the same remainder, the total would pass the budget.
    EXPECT_EQ(spent(id), 350);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ad_clicks WHERE revenue_gross_cents = 35"), 10);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ad_clicks"), 50);
}

TEST_F(AdServeTest, LiveMetricsAndDashboard) {
    const auto id = campaign({.budget_total_cents = 1000});
    const auto ended = campaign({.status = "ended"});
    campaign({.status = "paused"});
    campaign({.status = "pending_review"});
    // Six streamers with 6..1 impressions of 10 cents; a fraud row and an old
    // row that the thirty-day figures leave out.
    for (int s = 0; s < 6; ++s) {
        for (int n = 0; n <= 5 - s; ++n)
            conn->exec("INSERT INTO ad_impressions (campaign_id, streamer_id, revenue_gross_cents) VALUES (?, ?, 10)",
                       id, 100 + s);
    }
    conn->exec(
        "INSERT INTO ad_impressions (campaign_id, streamer_id, revenue_gross_cents, fraud_flag) "
        "VALUES (?, 999, 500, 1)",
        id);
    conn->exec(
        "INSERT INTO ad_impressions (campaign_id, streamer_id, revenue_gross_cents, recorded_at) "
        "VALUES (?, 105, 40, NOW() - INTERVAL 40 DAY)",
        ended);
    conn->exec(
        "INSERT INTO ad_clicks (campaign_id, streamer_id, revenue_gross_cents) VALUES (?, 100, 35), "
        "(?, 101, 35), (?, 102, 35)",
        id, id, id);

    auto live = ok("ad_campaign_metrics_live", {{"token", owner.token}, {"campaignId", id}});
    // Spend is 21 x 10 plus 3 x 35 = 315, or 3150 basis points of 1000. The click rate, 3 / 21, is
    // cut down to 1428. The list stops at five, leaving out streamer 105, and counts impressions
    // alone: streamer 100 shows 60 despite a click of 35. The flagged 500 appears nowhere.
    EXPECT_EQ(live, json::parse(R"({"campaign_id":)" + std::to_string(id) + R"(,"status":"approved",
        "impressions":21,"clicks":3,"ctr_bps":1428,"spend_cents":315,"budget_total_cents":1000,
        "budget_used_bps":3150,"top_streamers":[
        {"streamer_id":100,"impressions":6,"revenue_gross_cents":60},
        {"streamer_id":101,"impressions":5,"revenue_gross_cents":50},
        {"streamer_id":102,"impressions":4,"revenue_gross_cents":40},
        {"streamer_id":103,"impressions":3,"revenue_gross_cents":30},
        {"streamer_id":104,"impressions":2,"revenue_gross_cents":20}]})"));

    // Metrics of a single campaign have no thirty-day limit: the row 40 days old counts here but
    // not in the dashboard's spend.
    auto other = ok("ad_campaign_metrics_live", {{"token", owner.token}, {"campaignId", ended}});
    EXPECT_EQ(other["impressions"], 1);
    EXPECT_EQ(other["status"], "ended");
    EXPECT_EQ(other["budget_used_bps"], 4);  // 40 of 100000

    auto board = ok("ad_advertiser_dashboard", {{"token", owner.token}, {"advertiserId", advertiser}});
    EXPECT_EQ(board["advertiser"]["company_name"], "Acme SAS");
    // The ended campaign is part of the total but of none of the three status counts, hence 4
    // against 1 + 1 + 1.
    EXPECT_EQ(board["campaigns_total"], 4);
    EXPECT_EQ(board["campaigns_active"], 1);
    EXPECT_EQ(board["campaigns_paused"], 1);
    EXPECT_EQ(board["campaigns_pending"], 1);
    EXPECT_EQ(board["spend_30d_cents"], 315);
    EXPECT_EQ(board["impressions_30d"], 21);
    EXPECT_EQ(board["clicks_30d"], 3);
    EXPECT_EQ(board["ctr_30d_bps"], 1428);
    // The recent events all belong to one campaign, so the account's list must equal that
    // campaign's.
    EXPECT_EQ(board["top_streamers_30d"], live["top_streamers"]);
    std::vector<std::string> keys;
    // Collecting the names in sequence checks their order, which the field comparisons above
    // cannot do.
    for (const auto& [key, value] : board.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"advertiser", "campaigns_total", "campaigns_active", "campaigns_paused",
                                              "campaigns_pending", "spend_30d_cents", "impressions_30d", "clicks_30d",
                                              "ctr_30d_bps", "top_streamers_30d"}));

    // Another user is refused; staff read any account; unknown ids are missing.
    EXPECT_EQ(err("ad_campaign_metrics_live", {{"token", outsider.token}, {"campaignId", id}}),
              "Accès refusé : cette campagne ne t'appartient pas.");
    EXPECT_EQ(err("ad_advertiser_dashboard", {{"token", outsider.token}, {"advertiserId", advertiser}}),
              "Accès refusé : ce compte annonceur ne t'appartient pas.");
    conn->exec("UPDATE users SET staff_role = 'moderation' WHERE id = ?", outsider.id);
    EXPECT_EQ(ok("ad_campaign_metrics_live", {{"token", outsider.token}, {"campaignId", id}})["spend_cents"], 315);
    // Staff get past the ownership check, so a missing id is reported as missing.
    EXPECT_EQ(err("ad_advertiser_dashboard", {{"token", outsider.token}, {"advertiserId", advertiser + 99}}),
              "Annonceur introuvable.");
    EXPECT_EQ(err("ad_campaign_metrics_live", {{"token", outsider.token}, {"campaignId", id + 99}}),
              "Campagne introuvable.");
}

}  // namespace
}  // namespace qzn
