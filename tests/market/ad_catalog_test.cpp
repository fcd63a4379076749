/*
 * Checks the ad catalogue at two levels: the rule functions are called directly, with no fixture,
 * while the ad_category_catalog command runs through the AdTest fixture. The rule tests fix exact
 * code matching, lenient parsing of string lists and format filtering; the command test fixes the
 * payload and the order of its rows.
 */
#include <gtest/gtest.h>

#include "ad_support.hpp"
#include "market/ad_catalog.hpp"

namespace qzn {
namespace {

using Strings = std::vector<std::string>;

TEST(AdCatalogRules, FormatAndCategoryTests) {
    EXPECT_TRUE(is_ad_format("banner"));
    EXPECT_FALSE(is_ad_format("Banner"));
    EXPECT_FALSE(is_ad_format(" banner"));
    EXPECT_TRUE(is_allowed_ad_category("saas"));
    EXPECT_FALSE(is_blocked_ad_category("saas"));
    EXPECT_TRUE(is_blocked_ad_category("alcohol"));
    EXPECT_FALSE(is_allowed_ad_category("alcohol"));
    // A category on neither list is neither allowed nor blocked, so one predicate cannot be
    // written as the negation of the other.
    EXPECT_FALSE(is_allowed_ad_category("music"));
    EXPECT_FALSE(is_blocked_ad_category("music"));
}

TEST(AdCatalogRules, StringListParsing) {
    EXPECT_EQ(parse_json_string_list(std::nullopt), Strings{});
    for (const char* bad : {"", "null", "[1,2]", "[\"a\"] x", "{\"a\":1}", "[\"a\""})
        EXPECT_EQ(parse_json_string_list(std::string(bad)), Strings{}) << bad;
    EXPECT_EQ(parse_json_string_list(std::string(" \n[\"alcohol\", \"weapons\"]\n ")), (Strings{"alcohol", "weapons"}));
    EXPECT_EQ(parse_json_string_list(std::string("[]")), Strings{});
}

TEST(AdCatalogRules, FormatFilter) {
    const Strings input{"  midroll", "banner", "", "banner", "video"};
    EXPECT_EQ(filter_ad_formats(input, false), (Strings{"banner", "banner"}));
    // The flag only lets midroll in, trimmed. The unknown video and the empty entry are dropped
    // either way, and duplicates stay.
    EXPECT_EQ(filter_ad_formats(input, true), (Strings{"midroll", "banner", "banner"}));
    EXPECT_EQ(filter_ad_formats({" banner "}, false), Strings{"banner"});
}

class AdCatalogTest : public test::AdTest {};

TEST_F(AdCatalogTest, CatalogNeedsNoSession) {
    auto v = ok("ad_category_catalog");
    ASSERT_EQ(v["allowed"].size(), 9u);
    ASSERT_EQ(v["blocked"].size(), 11u);
    EXPECT_EQ(v["formats"],
              json({"banner", "sponsor_card", "preroll", "midroll", "sponsored_post", "sponsored_journal"}));
    // Comparing the dump fixes the key order as well as the values.
    EXPECT_EQ(v["allowed"][1].dump(), R"({"code":"online_training","label":"Formations en ligne","allowed":true})");
    EXPECT_EQ(v["allowed"][4]["label"], "Événements esports");
    EXPECT_EQ(v["blocked"][0].dump(), R"({"code":"alcohol","label":"Alcool","allowed":false})");
    for (const auto& row : v["allowed"]) EXPECT_TRUE(row["allowed"].get<bool>());
    for (const auto& row : v["blocked"]) EXPECT_FALSE(row["allowed"].get<bool>());
}

}  // namespace
}  // namespace qzn
