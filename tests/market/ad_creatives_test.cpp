/*
 * Drives creative submission, creative listing and A/B variant sets through the bridge commands,
 * then checks the replies and the stored rows. The fixture sets up two advertiser owners and one
 * staff user, so a test can cross ownership by pairing one owner with the other's advertiser.
 * Variant tests insert a campaign and creatives first, since a set refers to both by id. A variant
 * set is replaced as a whole: a refused one must leave the former set intact, and concurrent ones
 * must not blend.
 */
#include <gtest/gtest.h>

#include "ad_support.hpp"
#include "core/network_settings.hpp"

namespace qzn {
namespace {

class AdCreativesTest : public test::AdTest {
protected:
    void SetUp() override {
        AdTest::SetUp();
        alice = user("alice");
        bob = user("bob");
        staff = user("staff", "normal", "owner");
        acme = insert_advertiser(alice.id, "approved");
        bobs = insert_advertiser(bob.id, "approved");
        // The .test domain is reserved and has no public DNS entry, so the host used in the
        // creative addresses is paired with a fixed IP here.
        backend_->runtime.states.find<NetworkSettings>()->preview_host_map = "cdn.acme.test=93.184.216.34";
    }
    // An omitted address or copy is sent as an explicit null, not as a missing key. The keys
    // follow the same order as the array form used in SubmissionAndListing.
    json creative(std::int64_t advertiser, const std::string& name, const std::string& format, json asset_url = nullptr,
                  json copy = nullptr) {
        return json{{"advertiser_id", advertiser},
                    {"name", name},
                    {"format", format},
                    {"asset_url", asset_url},
                    {"copy_text", copy}};
    }
    std::int64_t creatives() { return count("SELECT COUNT(*) FROM ad_creatives"); }
    std::int64_t variants() { return count("SELECT COUNT(*) FROM ab_test_variants"); }
    static json variant(const std::string& label, std::int64_t creative_id, std::int32_t weight) {
        return json{{"label", label}, {"creative_id", creative_id}, {"weight_bps", weight}};
    }

    test::AdUser alice, bob, staff;
    std::int64_t acme = 0, bobs = 0;
};

TEST_F(AdCreativesTest, SubmissionRefusalsInCheckOrder) {
    const auto pending = insert_advertiser(alice.id, "pending_review");
    struct Case {
        json input;
        std::string expected;
    };
    // Some inputs break two rules, so the message tells which check runs first: another owner's
    // advertiser is reported before the bad format, and a pending advertiser before the blank
    // name. A leading blank in the address is refused, not trimmed.
    const Case cases[] = {
        {creative(999999, "X", "banner"), "Annonceur introuvable."},
        {creative(bobs, "X", "Banner"), "Accès refusé : ce compte annonceur ne t'appartient pas."},
        {creative(acme, "X", "Banner"), "Format inconnu : Banner."},
        {creative(pending, "   ", "banner"), "Annonceur en attente de validation."},
        {creative(acme, "   ", "banner"), "Nom de créative requis."},
        {creative(acme, "X", "banner", "http://cdn.acme.test/a.png"), "Adresse de créative invalide (https requis)."},
        {creative(acme, "X", "banner", "https://localhost/a.png"), "Adresse de créative invalide (https requis)."},
        {creative(acme, "X", "banner", " https://cdn.acme.test/a.png"), "Adresse de créative invalide (https requis)."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(as_err(alice, "ad_creative_submit", {{"input", c.input}}), c.expected) << c.input.dump();
    EXPECT_EQ(creatives(), 0);
}

TEST_F(AdCreativesTest, SubmissionAndListing) {
    // Name and format are trimmed on the way in, while the copy text keeps its outer blanks and
    // the empty address is stored as an empty string, not null.
    const auto first =
        as_ok(alice, "ad_creative_submit", {{"input", creative(acme, " Bannière ", " banner ", "", " Achetez ! ")}});
    const auto second =
        as_ok(alice, "ad_creative_submit",
              {{"input", json::array({acme, "Carte", "sponsor_card", "https://cdn.acme.test/c.png", nullptr})}});
    ASSERT_TRUE(first.is_number_integer());
    EXPECT_GT(second.get<std::int64_t>(), first.get<std::int64_t>());
    // Staff may submit for an advertiser they do not own; the row then belongs to bob's listing.
    const auto theirs = as_ok(staff, "ad_creative_submit", {{"input", creative(bobs, "Pré", "preroll")}});
    // Rows made within one second would tie on created_at. Moving each back by its own id in
    // seconds makes lower ids newer, so alice's first creative leads the list and an order by
    // descending id would fail.
    conn->exec("UPDATE ad_creatives SET created_at = created_at - INTERVAL id SECOND");

    auto mine = as_ok(alice, "ad_creative_list");
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[0].dump(), json({{"id", first},
                                    {"advertiser_id", acme},
                                    {"name", "Bannière"},
                                    {"format", "banner"},
                                    {"asset_url", ""},
                                    {"copy_text", " Achetez ! "},
                                    {"status", "pending_review"},
                                    {"review_notes", nullptr},
                                    {"created_at", mine[0]["created_at"]}})
                                  .dump());
    EXPECT_TRUE(mine[1]["copy_text"].is_null());
    EXPECT_EQ(mine[0]["created_at"].get<std::string>().back(), 'Z');
    // Another owner's advertiser gives nothing to a non-staff caller.
    EXPECT_EQ(as_ok(alice, "ad_creative_list", {{"advertiserId", bobs}}), json::array());
    // A blank status means no filter. Bob sees the one creative staff submitted for him and none
    // of alice's.
    EXPECT_EQ(as_ok(bob, "ad_creative_list", {{"status", "  "}}).size(), 1u);
    EXPECT_EQ(as_ok(staff, "ad_creative_list").size(), 3u);
    EXPECT_EQ(as_ok(staff, "ad_creative_list", {{"advertiserId", bobs}, {"status", " pending_review "}})[0]["id"],
              theirs);
    EXPECT_EQ(as_ok(staff, "ad_creative_list", {{"status", "approved"}}), json::array());
}

TEST_F(AdCreativesTest, VariantSetLimits) {
    const auto campaign = insert_campaign(acme);
    const auto a = insert_creative(acme, "A");
    const auto b = insert_creative(acme, "B");
    const auto other = insert_creative(bobs, "Autre");
    // Eight weights of 1000 and one of 2000 add up to 10000, so only the number of variants can be
    // the reason for refusal.
    const auto nine = [&] {
        json v = json::array();
        for (int i = 0; i < 8; ++i) v.push_back(variant("v" + std::to_string(i), a, 1000));
        v.push_back(variant("v8", a, 2000));
        return v;
    }();
    struct Case {
        json variants;
        std::string expected;
    };
    // Variants are checked one after the other: the unknown creative in the first is reported
    // before the blank label in the second. A creative of another advertiser gets the same answer
    // as one that does not exist. In the sum case, 5000 + 4999 = 9999 misses the total by one.
    const Case cases[] = {
        {json::array(), "Au moins une variante A/B requise."},
        {nine, "Maximum 8 variantes par campagne."},
        {json::array({variant("A", a, 5000), variant("B", b, 4999)}),
         "La somme des poids doit faire 10000 bps (100%)."},
        {json::array({variant("A", a, 5000), variant("  ", b, 5000)}), "Label de variante requis."},
        {json::array({variant("A", 999999, 5000), variant(" ", b, 5000)}), "Créative #999999 introuvable."},
        {json::array({variant("A", a, 5000), variant("B", other, 5000)}),
         "Créative #" + std::to_string(other) + " introuvable."},
    };
    const auto before = as_ok(alice, "ad_campaign_ab_create",
                              {{"campaignId", campaign}, {"variants", json::array({variant("Seul", a, 10000)})}});
    ASSERT_EQ(before.size(), 1u);
    for (const auto& c : cases) {
        EXPECT_EQ(as_err(alice, "ad_campaign_ab_create", {{"campaignId", campaign}, {"variants", c.variants}}),
                  c.expected)
            << c.variants.dump();
        // A refused set leaves the former one whole.
        EXPECT_EQ(variants(), 1);
        // The count alone would not notice a delete followed by a fresh insert; the unchanged id
        // does.
        EXPECT_EQ(count("SELECT id FROM ab_test_variants"), before[0]["id"].get<std::int64_t>());
    }
    // The empty set would be refused too, so these two answers show that the campaign and its
    // owner are checked before the variants.
    EXPECT_EQ(as_err(bob, "ad_campaign_ab_create", {{"campaignId", campaign}, {"variants", json::array()}}),
              "Accès refusé : cette campagne ne t'appartient pas.");
    EXPECT_EQ(as_err(alice, "ad_campaign_ab_create", {{"campaignId", 999999}, {"variants", json::array()}}),
              "Campagne introuvable.");
}

TEST_F(AdCreativesTest, VariantSetReplacement) {
    const auto campaign = insert_campaign(acme);
    const auto a = insert_creative(acme, "A");
    const auto b = insert_creative(acme, "B");
    // 12000 and -2000 add up to 10000, and it is the sum that is checked. The second variant uses
    // the array form, in the order label, creative, weight.
    auto first = as_ok(alice, "ad_campaign_ab_create",
                       {{"campaignId", campaign},
                        {"variants", json::array({variant(" Rouge ", a, 12000), json::array({"Bleu", b, -2000})})}});
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0]["label"], "Rouge");
    EXPECT_EQ(first[0]["weight_bps"], 12000);
    EXPECT_EQ(first[1]["weight_bps"], -2000);
    EXPECT_GT(first[1]["id"].get<std::int64_t>(), first[0]["id"].get<std::int64_t>());
    std::vector<std::string> keys;
    for (auto it = first[0].begin(); it != first[0].end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"id", "campaign_id", "label", "creative_id", "weight_bps", "created_at"}));

    auto eight = json::array();
    // Eight variants of 1250 make exactly 10000, which is also the largest set accepted.
    for (int i = 0; i < 8; ++i) eight.push_back(variant("v" + std::to_string(i), i % 2 ? a : b, 1250));
    auto second = as_ok(alice, "ad_campaign_ab_create", {{"campaignId", campaign}, {"variants", eight}});
    ASSERT_EQ(second.size(), 8u);
    // Higher ids show that the new set is inserted as new rows; the total of 8 then shows that the
    // two former rows are gone.
    EXPECT_GT(second[0]["id"].get<std::int64_t>(), first[1]["id"].get<std::int64_t>());
    EXPECT_EQ(variants(), 8);
}

TEST_F(AdCreativesTest, RacingReplacementsNeverMix) {
    const auto campaign = insert_campaign(acme);
    const auto a = insert_creative(acme, "A");
    const auto b = insert_creative(acme, "B");
    auto results = race(6, [&](int i) {
        auto set = json::array();
        // Callers send sets of 2, 3 or 4 variants. Only the first gets a weight, so each set sums
        // to 10000 whatever its size, and the label names the caller.
        for (int k = 0; k < 2 + i % 3; ++k) set.push_back(variant("set" + std::to_string(i), k % 2 ? a : b, 0));
        set[0]["weight_bps"] = 10000;
        return as(alice, "ad_campaign_ab_create", {{"campaignId", campaign}, {"variants", set}});
    });
    for (const auto& r : results) EXPECT_TRUE(r.ok) << r.error();
    // One whole set is left, all of one caller's labels.
    EXPECT_EQ(count("SELECT COUNT(DISTINCT label) FROM ab_test_variants WHERE campaign_id = ?", campaign), 1);
    const auto label = text("SELECT label FROM ab_test_variants WHERE campaign_id = ? LIMIT 1", campaign);
    // The surviving label gives the caller back: set4 means caller 4, whose set has 2 + 4 % 3 = 3
    // rows. A partly deleted or doubled set would miss that number.
    const int i = std::stoi(label.substr(3));
    EXPECT_EQ(variants(), 2 + i % 3);
}

}  // namespace
}  // namespace qzn
