/*
 * Tests how activity events are recorded and how staff read them back. Events enter the
 * activity_stats table either through the `activity_track` command, which cleans the labels and
 * resolves the token, or straight from the fixture's `event`, which lets a test choose user, tier
 * and age. The staff commands `activity_users`, `activity_breakdown` and `activity_user_detail`
 * then total the same table over a window of hours. The fixture empties that table before each
 * test, because the expected numbers are totals over all its rows. The label cleaner is also
 * tested alone, without the fixture.
 */
#include <gtest/gtest.h>

#include "social/activity.hpp"
#include "social_support.hpp"

namespace qzn {
namespace {

class ActivityTest : public test::SocialTest {
protected:
    void SetUp() override {
        SocialTest::SetUp();
        // The first versioned migration creates the table.
        sql("CREATE TABLE IF NOT EXISTS `activity_stats` (`id` BIGINT NOT NULL AUTO_INCREMENT, `user_id` INT NULL, "
            "`tier` VARCHAR(16) NULL, `page` VARCHAR(64) NOT NULL, `feature` VARCHAR(64) NULL, `created_at` TIMESTAMP "
            "NULL DEFAULT current_timestamp(), PRIMARY KEY (`id`), KEY `idx_activity_stats_page_created` (`page`, "
            "`created_at`), KEY `idx_activity_stats_user_created` (`user_id`, `created_at`)) ENGINE=InnoDB");
        // IF NOT EXISTS keeps a table that is already there, rows included, so the rows have to go
        // separately.
        sql("DELETE FROM activity_stats");
        staff = user("staff");
        exec("UPDATE users SET staff_role = 'moderation' WHERE id = ?", staff);
    }
    // Writes the row past the cleaning and token lookup of `activity_track`, so the user id may
    // belong to no account and the tier may differ from the account's. The age is taken from the
    // database's own NOW().
    void event(std::optional<std::int32_t> uid, std::optional<std::string> tier, const std::string& page,
               std::optional<std::string> feature, int hours_ago = 0) {
        exec(
            "INSERT INTO activity_stats (user_id, tier, page, feature, created_at) VALUES (?, ?, ?, ?, NOW() - "
            "INTERVAL ? HOUR)",
            uid, tier, page, feature, hours_ago);
    }
    // The staff token is set last and replaces any token in `args`, so refusals have to be tested
    // with `err` instead.
    json view(const std::string& cmd, json args = json::object()) {
        args["token"] = token(staff);
        return ok(cmd, std::move(args));
    }
    std::int32_t staff = 0;
};

TEST(ActivityLabel, Cleaning) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Spaces are trimmed before other characters are dropped, so "é mot" keeps the space that
    // followed the é. The limit applies after the dropping: ten '!' and seventy 'b' give 64 'b',
    // where cutting first would leave 54.
    const Case cases[] = {
        {"  Profil/édition_v2  ", "Profil/dition_v2"},
        {"!!!", ""},
        {"   ", ""},
        {std::string(100, 'a'), std::string(64, 'a')},
        {std::string(10, '!') + std::string(70, 'b'), std::string(64, 'b')},
        {"é mot", " mot"},
        {"a é", "a "},
        {"Éd'it -.:/_9", "dit -.:/_9"},
    };
    for (const auto& c : cases) EXPECT_EQ(clean_activity_label(c.in, 64), c.out) << c.in;
}

TEST_F(ActivityTest, TrackStoresCleanedLabelsAndTheReporter) {
    const auto me = user("reporter");
    exec("UPDATE users SET tier = 'contributor' WHERE id = ?", me);
    // Reads the row with the highest id, which is the one just tracked as long as it is called
    // after each command.
    const auto stored = [&] {
        const auto row =
            conn->query_one("SELECT user_id, tier, page, feature FROM activity_stats ORDER BY id DESC LIMIT 1");
        json out = json::array();
        for (std::size_t i = 0; i < row->size(); ++i) out.push_back(row->to_json(i));
        return out;
    };
    struct Case {
        json args;
        json row;  // user_id, tier, page, feature
    };
    // A token that is null, unknown or preceded by a space still stores the event, but without
    // user and tier. A feature with nothing left after cleaning is stored as NULL.
    const Case cases[] = {
        {{{"page", "  Profil/édition_v2  "}}, {nullptr, nullptr, "Profil/dition_v2", nullptr}},
        {{{"page", "map"}, {"feature", "  "}, {"token", nullptr}}, {nullptr, nullptr, "map", nullptr}},
        {{{"page", "map"}, {"feature", "ééé"}, {"token", "expired"}}, {nullptr, nullptr, "map", nullptr}},
        {{{"page", "map"}, {"feature", "zoom in"}, {"token", " " + token(me)}}, {nullptr, nullptr, "map", "zoom in"}},
        {{{"page", "map"}, {"feature", "zoom"}, {"token", token(me)}}, {me, "contributor", "map", "zoom"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ok("activity_track", c.args), nullptr);
        EXPECT_EQ(stored(), c.row) << c.args.dump();
    }
    // Unlike a feature, a page with nothing left is refused. The count of 5 below matches the five
    // cases above, so these refusals stored nothing.
    for (const char* page : {"   ", "!!!", "éé"}) EXPECT_EQ(err("activity_track", {{"page", page}}), "page requise");
    EXPECT_EQ(count("SELECT COUNT(*) FROM activity_stats"), 5);
}

TEST_F(ActivityTest, ViewsAreForStaffAndClampTheWindow) {
    const auto player = user("player");
    for (const char* cmd : {"activity_users", "activity_breakdown"}) {
        EXPECT_EQ(err(cmd, {{"token", token(player)}}),
                  "Accès refusé : consulter les logs de modération nécessite un rôle staff.");
        // The same spaced token that `activity_track` accepts as an anonymous report is an invalid
        // session here.
        EXPECT_EQ(err(cmd, {{"token", " " + token(staff)}}), "Session invalide.");
    }
    EXPECT_EQ(err("activity_user_detail", {{"token", token(player)}, {"targetUserId", player}}),
              "Accès refusé : consulter les logs de modération nécessite un rôle staff.");
    struct Case {
        json since;
        int hours;
        const char* grain;
    };
    // Null gives the default of 24 hours, and other values are held between 1 and 2160. The
    // timeline goes by hour up to 48 hours and by day from 49.
    const Case cases[] = {{nullptr, 24, "hour"}, {0, 1, "hour"},  {-3, 1, "hour"},
                          {48, 48, "hour"},      {49, 49, "day"}, {5000, 2160, "day"}};
    for (const auto& c : cases) {
        const auto b = view("activity_breakdown", {{"sinceHours", c.since}});
        EXPECT_EQ(b["since_hours"], c.hours) << c.since;
        EXPECT_EQ(b["timeline_grain"], c.grain) << c.since;
    }
    // With no events, the keys are all still there, holding zeros and empty lists. The calls above
    // left no event behind either.
    const auto empty = view("activity_breakdown");
    EXPECT_EQ(empty, (json{{"since_hours", 24},
                           {"total_events", 0},
                           {"unique_users", 0},
                           {"by_page", json::array()},
                           {"by_feature", json::array()},
                           {"by_tier", json::array()},
                           {"by_page_feature", json::array()},
                           {"timeline", json::array()},
                           {"timeline_grain", "hour"}}));
    EXPECT_EQ(view("activity_users"), json::array());
}

TEST_F(ActivityTest, BreakdownUsersAndDetail) {
    const auto a = user("anna");
    const auto b = user("bert");
    // A blank nickname counts as none, so this user is shown as "anna", while the other one is
    // shown as "Bertie".
    exec("UPDATE users SET nickname = '  ' WHERE id = ?", a);
    exec("UPDATE users SET nickname = 'Bertie' WHERE id = ?", b);
    event(a, "normal", "home", "x");
    event(a, "normal", "home", "x");
    event(a, "normal", "home", "y");
    event(a, "contributor", "home", std::nullopt);
    event(std::nullopt, std::nullopt, "home", std::nullopt);
    event(b, "contributor", "map", std::nullopt, 1);
    // No account has this id, yet the event counts towards the totals and its user is shown as
    // "#424242".
    event(424242, "normal", "map", std::nullopt);
    event(a, "normal", "old", std::nullopt, 100);  // outside the default window

    const auto br = view("activity_breakdown");
    EXPECT_EQ(br["total_events"], 7);
    // The anonymous event is among the 7 but adds no user: anna, bert and 424242 make 3.
    EXPECT_EQ(br["unique_users"], 3);
    // The 5 events are four of anna's and the anonymous one, so there is one user.
    EXPECT_EQ(br["by_page"][0],
              (json{{"page", "home"}, {"feature", nullptr}, {"tier", nullptr}, {"events", 5}, {"users", 1}}));
    EXPECT_EQ(br["by_feature"][0],
              (json{{"page", ""}, {"feature", "x"}, {"tier", nullptr}, {"events", 2}, {"users", 1}}));
    // Keyed by tier so that the check doesn't depend on row order, with "-" for events without a
    // tier.
    json tiers = json::object();
    for (const auto& row : br["by_tier"]) tiers[row["tier"].is_null() ? "-" : row["tier"].get<std::string>()] = row;
    EXPECT_EQ(tiers["normal"]["events"], 4);
    EXPECT_EQ(tiers["contributor"]["users"], 2);
    EXPECT_EQ(tiers["-"]["events"], 1);
    EXPECT_EQ(tiers["-"]["users"], 0);
    // The pairs are home with x, home with y, home without a feature and map without one. Tier
    // doesn't split them further.
    EXPECT_EQ(br["by_page_feature"].size(), 4u);
    // Bert's event is an hour older and the run may cross an hour, so only the sum over the
    // buckets is fixed.
    std::int64_t bucketed = 0;
    for (const auto& bucket : br["timeline"]) bucketed += bucket["events"].get<std::int64_t>();
    EXPECT_EQ(bucketed, 7);
    // Position 13 follows the date and the two-digit hour, so an hourly bucket ends at ":00",
    // without seconds.
    EXPECT_EQ(br["timeline"][0]["bucket"].get<std::string>().substr(13), ":00");
    EXPECT_EQ(view("activity_breakdown", {{"sinceHours", 200}})["total_events"], 8);

    const auto users = view("activity_users");
    ASSERT_EQ(users.size(), 3u);
    EXPECT_EQ(users[0]["user_id"], a);
    EXPECT_EQ(users[0]["pseudo"], "anna");
    EXPECT_EQ(users[0]["tier"], "normal");  // the text maximum of normal and contributor
    EXPECT_EQ(users[0]["events"], 4);
    EXPECT_EQ(users[0]["pages"], 1);
    // Bert and 424242 have one event each, so they are looked up by id and not by position.
    json by_id = json::object();
    for (const auto& u : users) by_id[std::to_string(u["user_id"].get<int>())] = u["pseudo"];
    EXPECT_EQ(by_id[std::to_string(b)], "Bertie");
    EXPECT_EQ(by_id["424242"], "#424242");

    const auto detail = view("activity_user_detail", {{"targetUserId", a}});
    EXPECT_EQ(detail["user_id"], a);
    EXPECT_EQ(detail["pseudo"], "anna");
    EXPECT_EQ(detail["since_hours"], 24);
    EXPECT_EQ(detail["total_events"], 4);
    // All four events are anna's, so the 2 under "users" can't be a number of users here.
    EXPECT_EQ(detail["by_page"],
              json::array({{{"page", "home"}, {"feature", nullptr}, {"tier", nullptr}, {"events", 4}, {"users", 2}}}));
    for (const auto& row : detail["by_feature"]) EXPECT_EQ(row["users"], 0);
    EXPECT_EQ(detail["recent"].size(), 4u);
    EXPECT_EQ(view("activity_user_detail", {{"targetUserId", 424242}})["pseudo"], "#424242");
}

}  // namespace
}  // namespace qzn
