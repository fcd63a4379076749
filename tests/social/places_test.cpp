/*
 * Exercises following and unfollowing places through the commands a client sends. The first test
 * walks one account's list through an empty start, an add, a repeated add, a second kind of place
 * and two removals, each step relying on the rows left by the one before. The second runs a table
 * of single calls, each either accepted or refused with an exact sentence, then counts the stored
 * rows to show that refusals wrote nothing.
 */
#include <gtest/gtest.h>

#include "social_support.hpp"

namespace qzn {
namespace {

class PlacesTest : public test::SocialTest {};

TEST_F(PlacesTest, FollowUpdateAndUnfollow) {
    const auto bob = user("bob");
    // Keys in `extra` replace the defaults or add to them, so a step states just what differs. The
    // padded, capitalised " City " has to come back as "city".
    const auto follow = [&](json extra) {
        json args = {{"token", token(bob)}, {"placeType", " City "}, {"placeKey", "paris|fr"}, {"label", "Paris"}};
        for (auto& [k, v] : extra.items()) args[k] = v;
        return call("places_follow", args);
    };
    EXPECT_EQ(ok("places_followed", {{"token", token(bob)}}), json::array());
    auto list = follow({{"countryCode", "FR"}, {"lat", 48.8566}, {"lng", 2.3522}}).value;
    EXPECT_EQ(
        list.dump(),
        R"([{"placeType":"city","placeKey":"paris|fr","label":"Paris","countryCode":"FR","lat":48.8566,"lng":2.3522}])");
    // The same key again updates the row instead of adding one, and the update is a replacement,
    // not a merge: `lng` is left out here and becomes null, a null country code reads back as "",
    // and latitude 91 is kept as given.
    list = follow({{"label", "Paname"}, {"lat", 91}, {"countryCode", nullptr}}).value;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["label"], "Paname");
    EXPECT_EQ(list[0]["countryCode"], "");
    EXPECT_EQ(list[0]["lat"], 91.0);
    EXPECT_EQ(list[0]["lng"], nullptr);
    list = ok("places_follow",
              {{"token", token(bob)}, {"placeType", "country"}, {"placeKey", "be"}, {"label", "Belgique"}});
    EXPECT_EQ(list[0]["placeType"], "city");  // cities before countries
    EXPECT_EQ(list[1]["placeType"], "country");
    // The key is trimmed before the lookup, so the padded one still matches.
    list = ok("places_unfollow", {{"token", token(bob)}, {"placeType", "city"}, {"placeKey", " paris|fr "}});
    EXPECT_EQ(list.size(), 1u);
    // Unfollowing an unknown key is no error and leaves the list as it was.
    list = ok("places_unfollow", {{"token", token(bob)}, {"placeType", "city"}, {"placeKey", "nowhere"}});
    EXPECT_EQ(list.size(), 1u);
}

TEST_F(PlacesTest, BoundsAndRefusals) {
    const auto bob = user("bob");
    std::string two_byte_95, two_byte_96;
    // In UTF-8 "é" takes two bytes, so 95 of them make 190 bytes and 96 make 192. Together with
    // the 190 and 191 letter keys, this pins the limit to bytes, not characters.
    for (int i = 0; i < 95; ++i) two_byte_95 += "é";
    two_byte_96 = two_byte_95 + "é";
    struct Case {
        json args;
        const char* refusal;  // nullptr: accepted
    };
    const auto args = [&](std::string type, std::string key, std::string label) {
        return json{{"token", token(bob)}, {"placeType", type}, {"placeKey", key}, {"label", label}};
    };
    // The last row breaks several rules at once and expects the session sentence, so the token is
    // checked before the other arguments.
    const Case cases[] = {
        {args("city", std::string(190, 'k'), "L"), nullptr},
        {args("city", std::string(191, 'k'), "L"), "place_key invalide"},
        {args("city", two_byte_95, "L"), nullptr},
        {args("city", two_byte_96, "L"), "place_key invalide"},
        {args("city", "k", two_byte_95), nullptr},
        {args("city", "k", two_byte_96), "label invalide"},
        {args("city", "   ", "L"), "place_key invalide"},
        {args("city", "k2", " "), "label invalide"},
        {args("region", "k", "L"), "place_type invalide (city|country attendu)"},
        {[&] {
             auto a = args("city", "k", "L");
             a["countryCode"] = "ABCDEFGHI";
             return a;
         }(),
         "country_code invalide"},
        {json{{"token", "nope"}, {"placeType", "region"}, {"placeKey", ""}, {"label", ""}},
         "Session expirée, reconnecte-toi"},
    };
    for (const auto& c : cases) {
        auto r = call("places_follow", c.args);
        if (c.refusal) {
            EXPECT_FALSE(r.ok) << c.args.dump();
            EXPECT_EQ(r.error(), c.refusal) << c.args.dump();
        } else {
            EXPECT_TRUE(r.ok) << c.args.dump() << r.error();
        }
    }
    // Three accepted rows, each with its own key, leave three records.
    EXPECT_EQ(count("SELECT COUNT(*) FROM user_followed_places"), 3);
}

}  // namespace
}  // namespace qzn
