/*
 * Runs the campaign create, list, pause, resume and stop commands as owner, stranger and staff,
 * and checks the answers and the rows in ad_campaigns. Creation tests start from one valid input
 * and override single fields, so each refusal can be tied to the field that was changed. Listing
 * and status tests insert campaigns directly, because creation through the command leaves a
 * campaign in pending_review. Error texts are compared in full, except for badly typed arguments.
 */
#include <gtest/gtest.h>

#include "ad_support.hpp"
#include "core/network_settings.hpp"

namespace qzn {
namespace {

// Alice owns acme, an approved advertiser, so input() is valid for her without changes. Bob is the
// other owner, and staff has the admin role.
class AdCampaignsTest : public test::AdTest {
protected:
    void SetUp() override {
        AdTest::SetUp();
        alice = user("alice");
        bob = user("bob");
        staff = user("staff", "normal", "admin");
        acme = insert_advertiser(alice.id, "approved");
        // Fixed host addresses let creative URLs be checked without real DNS. The cdn host maps to
        // a public address and the intranet host to a private one, so one is accepted and the
        // other refused.
        backend_->runtime.states.find<NetworkSettings>()->preview_host_map =
            "cdn.acme.test=93.184.216.34 intranet.acme.test=10.0.0.8";
    }
    // Without changes this is an accepted campaign: a start date without a time means midnight, so
    // an end at 20:00 on the same day is later. The name has outer spaces so that trimming can be
    // seen.
    json input(json changes = json::object()) const {
        json in{{"advertiser_id", acme},
                {"name", " Lancement "},
                {"format", "banner"},
                {"category", "video_games"},
                {"target_audience", nullptr},
                {"budget_total_cents", 100000},
                {"daily_cap_cents", 0},
                {"cpm_cents", 0},
                {"cpc_cents", 0},
                {"starts_at", "2025-03-01"},
                {"ends_at", "2025-03-01 20:00:00"},
                {"creative_url", nullptr}};
        // A changed key replaces its default, and the other fields stay valid.
        for (auto it = changes.begin(); it != changes.end(); ++it) in[it.key()] = it.value();
        return in;
    }
    std::int64_t campaigns() { return count("SELECT COUNT(*) FROM ad_campaigns"); }
    std::string status_of(std::int64_t id) { return text("SELECT status FROM ad_campaigns WHERE id = ?", id); }

    test::AdUser alice, bob, staff;
    std::int64_t acme = 0;
};

// Rows with two faults fix the order of the checks: ownership comes before format, format before
// category, and the advertiser's approval before the budget.
TEST_F(AdCampaignsTest, CreationRefusalsInCheckOrder) {
    const auto pending = insert_advertiser(alice.id, "pending_review");
    const auto rejected = insert_advertiser(alice.id, "rejected");
    const auto bobs = insert_advertiser(bob.id, "approved");
    struct Case {
        json changes;
        std::string expected;
    };
    // Format names are case-sensitive, so Banner is unknown. A forbidden category and an unknown
    // one have different messages. Equal dates are refused because the end must be strictly later.
    // The long URL is 22 bytes of scheme, host and slash plus 491 letters, 513 in total; its host
    // is the accepted one, so only the length is at fault.
    const Case cases[] = {
        {{{"advertiser_id", 999999}}, "Annonceur introuvable."},
        {{{"advertiser_id", bobs}, {"format", "Banner"}}, "Accès refusé : ce compte annonceur ne t'appartient pas."},
        {{{"format", "Banner"}, {"category", "alcohol"}}, "Format inconnu : Banner. Voir ad_category_catalog."},
        {{{"category", "alcohol"}}, "Catégorie non autorisée par politique Qu3nzo."},
        {{{"category", "music"}}, "Catégorie inconnue. Voir ad_category_catalog."},
        {{{"advertiser_id", pending}, {"budget_total_cents", 0}},
         "Annonceur en attente de validation. Campagne refusée."},
        {{{"advertiser_id", rejected}}, "Annonceur en attente de validation. Campagne refusée."},
        {{{"budget_total_cents", 0}}, "Budget total doit être positif."},
        {{{"budget_total_cents", -5}}, "Budget total doit être positif."},
        {{{"starts_at", "2025-03-01"}, {"ends_at", "2025-03-01"}},
         "La date de fin doit être postérieure à la date de début."},
        {{{"starts_at", "2025-03-02"}, {"ends_at", "2025-03-01"}},
         "La date de fin doit être postérieure à la date de début."},
        {{{"creative_url", "http://cdn.acme.test/a.png"}}, "Adresse de créative invalide (https requis)."},
        {{{"creative_url", "https://127.0.0.1/a.png"}}, "Adresse de créative invalide (https requis)."},
        {{{"creative_url", "https://intranet.acme.test/a.png"}}, "Adresse de créative invalide (https requis)."},
        {{{"creative_url", "https://cdn.acme.test/" + std::string(491, 'a')}},
         "Adresse de créative invalide (https requis)."},
        {{{"creative_url", "javascript:alert(1)"}}, "Adresse de créative invalide (https requis)."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(as_err(alice, "ad_campaign_create", {{"input", input(c.changes)}}), c.expected) << c.changes.dump();
    // Refusals must come before the insert, or a rejected campaign would remain in the table.
    EXPECT_EQ(campaigns(), 0);
    // Bad argument types are the bridge's refusal, before any step.
    EXPECT_NE(as_err(alice, "ad_campaign_create", {{"input", input({{"cpm_cents", 12.5}})}}).find("invalid args"),
              std::string::npos);
    EXPECT_EQ(campaigns(), 0);
}

TEST_F(AdCampaignsTest, CreationStoresTrimmedRow) {
    // Format and category are sent with spaces to show that they are trimmed before being looked
    // up. A budget of 1 is the smallest positive value, next to the 0 refused above.
    auto id = as_ok(alice, "ad_campaign_create",
                    {{"input", input({{"format", " banner "},
                                      {"category", " saas "},
                                      {"budget_total_cents", 1},
                                      {"creative_url", "https://cdn.acme.test/a.png"}})}});
    ASSERT_TRUE(id.is_number_integer());
    auto row = as_ok(alice, "ad_campaign_list")[0];
    // Comparing the dumped text checks field order and number types as well as values. The
    // creation time cannot be known in advance, so it is copied from the answer and is not really
    // tested. Both dates come back in full UTC form, the date alone as midnight.
    EXPECT_EQ(row.dump(), json({{"id", id},
                                {"advertiser_id", acme},
                                {"name", "Lancement"},
                                {"format", "banner"},
                                {"category", "saas"},
                                {"target_audience", nullptr},
                                {"budget_total_cents", 1},
                                {"daily_cap_cents", 0},
                                {"cpm_cents", 0},
                                {"cpc_cents", 0},
                                {"starts_at", "2025-03-01T00:00:00Z"},
                                {"ends_at", "2025-03-01T20:00:00Z"},
                                {"creative_url", "https://cdn.acme.test/a.png"},
                                {"status", "pending_review"},
                                {"created_at", row["created_at"]}})
                              .dump());
    // An empty address is no address to load, and passes; staff create for
    // any advertiser.
    EXPECT_TRUE(as_ok(staff, "ad_campaign_create", {{"input", input({{"creative_url", ""}})}}).is_number_integer());
}

TEST_F(AdCampaignsTest, ListingOwnCampaignsOrEveryCampaignForStaff) {
    const auto bobs = insert_advertiser(bob.id, "approved");
    test::AdTest::CampaignSeed paused;
    paused.status = "paused";
    const auto c1 = insert_campaign(acme);
    const auto c2 = insert_campaign(acme, paused);
    const auto c3 = insert_campaign(bobs, paused);
    // Spreads out creation times that could otherwise be equal. The later the insert, the older
    // the row becomes, so newest first gives c1, c2, c3.
    conn->exec("UPDATE ad_campaigns SET created_at = created_at - INTERVAL id SECOND");
    const auto ids = [](const json& list) {
        std::vector<std::int64_t> out;
        for (const auto& c : list) out.push_back(c["id"].get<std::int64_t>());
        return out;
    };
    struct Case {
        const test::AdUser* who;
        json advertiser, status;
        std::vector<std::int64_t> expected;
    };
    // Both filters can be combined, and a null or blank status does not filter. An owner who asks
    // for another advertiser gets an empty list, not an error. An unknown advertiser or status is
    // also just empty, even for staff.
    const Case cases[] = {
        {&alice, nullptr, nullptr, {c1, c2}},  {&alice, nullptr, " paused ", {c2}},
        {&alice, acme, "   ", {c1, c2}},       {&alice, bobs, nullptr, {}},  // another owner's bids stay his
        {&bob, nullptr, nullptr, {c3}},        {&staff, nullptr, nullptr, {c1, c2, c3}},
        {&staff, nullptr, "paused", {c2, c3}}, {&staff, bobs, "paused", {c3}},
        {&staff, 999999, nullptr, {}},         {&staff, nullptr, "nothing", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids(as_ok(*c.who, "ad_campaign_list", {{"advertiserId", c.advertiser}, {"status", c.status}})),
                  c.expected)
            << c.who->id << " " << c.advertiser.dump() << " " << c.status.dump();
    }
}

// Each row gives a starting state, a user and a command, then the expected error and the status
// stored afterwards. A refused command must leave the status as it was.
TEST_F(AdCampaignsTest, StatusChanges) {
    test::AdTest::CampaignSeed pending;
    pending.status = "pending_review";
    // Has a lower role than the admin in staff, to show that moderation is enough for these
    // commands.
    const auto moderator = user("moderator", "normal", "moderation");
    const auto empty_role = user("empty", "normal", "");
    struct Case {
        std::string start;
        // Sets reviewed_at on the inserted campaign, which separates one paused after approval
        // from one never reviewed.
        bool approved_before;
        const test::AdUser* who;
        std::string command;
        std::string expected_error;  // empty: succeeds
        std::string expected_status;
    };
    // An owner may resume only a campaign that was reviewed before and has not ended. Otherwise
    // pausing a pending campaign and resuming it would approve it without staff. Staff may resume
    // from pending_review or ended. A user who is neither owner nor staff gets the ownership
    // message, not the staff one. Repeating a command on a campaign already in the target state
    // succeeds.
    const Case cases[] = {
        {"pending_review", false, &alice, "ad_campaign_resume", "Accès refusé : staff Qu3nzo requis.",
         "pending_review"},
        {"paused", false, &alice, "ad_campaign_resume", "Accès refusé : staff Qu3nzo requis.", "paused"},
        {"ended", true, &alice, "ad_campaign_resume", "Accès refusé : staff Qu3nzo requis.", "ended"},
        {"paused", true, &alice, "ad_campaign_resume", "", "approved"},
        {"approved", true, &alice, "ad_campaign_resume", "", "approved"},
        {"pending_review", false, &empty_role, "ad_campaign_resume",
         "Accès refusé : cette campagne ne t'appartient pas.", "pending_review"},
        {"pending_review", false, &moderator, "ad_campaign_resume", "", "approved"},
        {"ended", true, &staff, "ad_campaign_resume", "", "approved"},
        {"approved", true, &alice, "ad_campaign_pause", "", "paused"},
        {"paused", true, &alice, "ad_campaign_pause", "", "paused"},
        {"approved", true, &alice, "ad_campaign_stop", "", "ended"},
        {"approved", true, &bob, "ad_campaign_stop", "Accès refusé : cette campagne ne t'appartient pas.", "approved"},
        {"ended", true, &moderator, "ad_campaign_pause", "", "paused"},
    };
    for (const auto& c : cases) {
        // The seed is reused for each row and only its status changes, so after the loop it still
        // holds the last start value.
        pending.status = c.start;
        const auto id = insert_campaign(acme, pending);
        if (c.approved_before) conn->exec("UPDATE ad_campaigns SET reviewed_at = NOW() WHERE id = ?", id);
        // Returns the outcome without requiring success, so accepted and refused rows can share
        // one loop.
        auto r = as(*c.who, c.command, {{"campaignId", id}});
        if (c.expected_error.empty()) {
            EXPECT_TRUE(r.ok) << c.command << " from " << c.start << ": " << r.error();
            EXPECT_TRUE(r.value.is_null());
        } else {
            EXPECT_FALSE(r.ok) << c.command << " from " << c.start;
            EXPECT_EQ(r.error(), c.expected_error) << c.command << " from " << c.start;
        }
        // Read from the table rather than from the answer, which is null on success.
        EXPECT_EQ(status_of(id), c.expected_status) << c.command << " from " << c.start;
    }
    // Staff approval records who approved; a missing campaign is missing to all.
    const auto id = insert_campaign(acme, pending);
    // The seed still says ended from the last row, so this approval starts from an ended campaign.
    as_ok(staff, "ad_campaign_resume", {{"campaignId", id}});
    // Here count() fetches the reviewer's id as a number; it does not count rows. The condition on
    // reviewed_at makes sure that the time was recorded too.
    EXPECT_EQ(count("SELECT reviewed_by FROM ad_campaigns WHERE id = ? AND reviewed_at IS NOT NULL", id), staff.id);
    for (const test::AdUser* who : std::vector<const test::AdUser*>{&alice, &staff})
        for (const char* command : {"ad_campaign_pause", "ad_campaign_resume", "ad_campaign_stop"})
            EXPECT_EQ(as_err(*who, command, {{"campaignId", 999999}}), "Campagne introuvable.");
    // A campaign whose advertiser has no owner is reachable by staff only.
    const auto orphan = insert_campaign(insert_advertiser(std::nullopt));
    // With no owner stored, alice cannot match as the owner and gets the ordinary ownership
    // refusal.
    EXPECT_EQ(as_err(alice, "ad_campaign_pause", {{"campaignId", orphan}}),
              "Accès refusé : cette campagne ne t'appartient pas.");
    as_ok(moderator, "ad_campaign_pause", {{"campaignId", orphan}});
}

}  // namespace
}  // namespace qzn
