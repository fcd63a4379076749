#include <gtest/gtest.h>

#include "social_support.hpp"

namespace qzn {
namespace {

class UniversalSearchTest : public test::SocialTest {
protected:
    void SetUp() override {
        SocialTest::SetUp();
        sql(test::kGroupColumns);
        sql(test::kMemberColumn);
        sql(test::kGroupParties);
        sql("ALTER TABLE users ADD COLUMN IF NOT EXISTS shadowbanned_at DATETIME NULL");
        sql("ALTER TABLE users ADD COLUMN IF NOT EXISTS last_city VARCHAR(128) NULL");
        // Makes the privacy table, then starts it empty.
        ok("universal_search", {{"query", "zzz"}});
        sql("DELETE FROM user_privacy");
    }
    json search(const std::string& query, json limit = nullptr) {
        return ok("universal_search", {{"query", query}, {"limit", limit}});
    }
    std::vector<std::string> column(const json& hits, const char* key) {
        std::vector<std::string> out;
        for (const auto& h : hits) out.push_back(h[key].is_string() ? h[key].get<std::string>() : h[key].dump());
        return out;
    }
    void post(std::int32_t author, const std::string& content, const std::string& visibility = "public") {
        exec("INSERT INTO posts (user_id, username, content, visibility) VALUES (?, 'x', ?, ?)", author, content,
             visibility);
    }
};

TEST_F(UniversalSearchTest, UsersAndTheirFilters) {
    const auto kev = user("kevin");
    user("kevina");
    const auto owner = user("kevowner");
    const auto banned = user("kevbanned");
    const auto hidden = user("kevhidden");
    const auto leaving = user("kevleaving");
    exec("UPDATE users SET tier = 'owner' WHERE id = ?", owner);
    exec("UPDATE users SET tier = 'contributor', last_city = 'Lyon' WHERE id = ?", kev);
    exec("UPDATE users SET trust_banned = 1 WHERE id = ?", banned);
    exec("UPDATE users SET deletion_scheduled_at = NOW() WHERE id = ?", leaving);
    exec("INSERT INTO user_privacy (user_id, searchable_in_discover) VALUES (?, 0)", hidden);
    exec("INSERT INTO user_profiles (user_id, avatar, updated_at) VALUES (?, 'old.png', NOW() - INTERVAL 1 DAY)", kev);
    exec("INSERT INTO user_profiles (user_id, avatar, wallpaper) VALUES (?, 'new.png', 'w.png')", kev);

    const auto found = search("  @#KEV");
    EXPECT_EQ(column(found["users"], "pseudo"), (std::vector<std::string>{"kevin", "kevina", "kevowner"}));
    EXPECT_EQ(found["users"][0], (json{{"user_id", kev},
                                       {"pseudo", "kevin"},
                                       {"avatar_url", "new.png"},
                                       {"banner_url", "w.png"},
                                       {"city", "Lyon"},
                                       {"tier", "contributor"}}));
    EXPECT_EQ(found["users"][1]["avatar_url"], nullptr);
    EXPECT_EQ(found["users"][1]["city"], nullptr);
    EXPECT_EQ(found["users"][2]["tier"], "normal");
    EXPECT_EQ(found["total"], 3);

    struct Limit {
        json asked;
        std::size_t users;
    };
    for (int i = 0; i < 14; ++i) user("many" + std::to_string(i));
    const Limit limits[] = {{nullptr, 5}, {0, 1}, {-3, 1}, {50, 12}, {7, 7}};
    for (const auto& l : limits) EXPECT_EQ(search("many", l.asked)["users"].size(), l.users) << l.asked;
    // A blank between the signs and the name stays part of the text.
    EXPECT_EQ(search("@ kevin")["users"].size(), 0u);
    // Underscore is a LIKE wildcard.
    EXPECT_EQ(search("kev_n")["users"].size(), 2u);
    EXPECT_EQ(search(" @#@ "), (json{{"users", json::array()},
                                     {"groups", json::array()},
                                     {"parties", json::array()},
                                     {"posts", json::array()},
                                     {"total", 0}}));
}

TEST_F(UniversalSearchTest, OnlyPublicGroupsPartiesAndPosts) {
    const auto author = user("author");
    const auto closed = user("closed");
    const auto shadow = user("shadow");
    const auto seeded = user("seeded");
    exec("UPDATE users SET email = 'seeded@demo.seed.test' WHERE id = ?", seeded);
    exec("UPDATE users SET shadowbanned_at = NOW() WHERE id = ?", shadow);
    exec("INSERT INTO user_privacy (user_id, profile_visibility) VALUES (?, 'friends')", closed);
    post(author, "raid ce soir " + std::string(150, 'x'));
    post(author, "raid entre amis", "friends");
    post(author, "raid abonnés", "followers");
    post(closed, "raid du profil fermé");
    post(shadow, "raid caché");
    post(seeded, "raid de démo");
    exec("INSERT INTO posts (user_id, content, qu3nzo_seed_key) VALUES (?, 'raid semé', 'k')", author);

    sql("INSERT INTO `groups` (id, name, privacy) VALUES ('AAAAAAAAAAAA', 'Raid Club', 'public'), "
        "('BBBBBBBBBBBB', 'Raid secret', 'private'), ('QU3NZO000000', 'Raid officiel', 'public'), "
        "('CCCCCCCCCCCC', 'Raid grand', 'public')");
    sql("INSERT INTO group_members (group_id, user_id) VALUES ('CCCCCCCCCCCC', 1), ('CCCCCCCCCCCC', 2)");
    exec(
        "INSERT INTO group_members (group_id, user_id, group_trust_banned) VALUES ('AAAAAAAAAAAA', 1, 0), "
        "('AAAAAAAAAAAA', 2, 1), ('AAAAAAAAAAAA', 3, 1)");
    exec(
        "INSERT INTO group_parties (group_id, host_user_id, title, status, visibility, created_at) VALUES "
        "('AAAAAAAAAAAA', ?, 'Raid fermé', 'closed', 'public', NOW()), "
        "('AAAAAAAAAAAA', ?, 'Raid ouvert', 'open', 'public', NOW() - INTERVAL 1 DAY), "
        "('AAAAAAAAAAAA', ?, 'Raid du groupe', 'open', 'group', NOW())",
        author, author, author);

    const auto found = search("RAID", 12);
    EXPECT_EQ(column(found["groups"], "name"), (std::vector<std::string>{"Raid grand", "Raid Club"}));
    EXPECT_EQ(found["groups"][1]["member_count"], 1);
    EXPECT_EQ(found["groups"][1]["group_id"], "AAAAAAAAAAAA");
    EXPECT_EQ(column(found["parties"], "title"), (std::vector<std::string>{"Raid ouvert", "Raid fermé"}));
    EXPECT_TRUE(found["parties"][0]["party_id"].is_number());
    ASSERT_EQ(found["posts"].size(), 1u);
    EXPECT_EQ(found["posts"][0]["username"], "author");
    EXPECT_EQ(found["posts"][0]["body"].get<std::string>().size(), 140u);
    EXPECT_EQ(found["total"], 5);

    // A category whose query fails comes back empty; the others still answer.
    sql("DROP TABLE group_parties");
    const auto partial = search("raid", 12);
    EXPECT_EQ(partial["parties"], json::array());
    EXPECT_EQ(partial["total"], 3);
}

}  // namespace
}  // namespace qzn
