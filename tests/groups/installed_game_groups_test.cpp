/*
 * Checks which groups a player is offered for the games in their library. The fixture adds the
 * library table and two accounts: `player`, who owns the games and asks, and `official`, whose
 * tier lets the groups they create be suggested. The tests write games, groups and members
 * straight to the tables, then read the command's answer through `matches`. One test tries the
 * matching rules a pair at a time, the next covers the answer's shape, order and limit, and the
 * last one takes the library table away.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

#include "groups_support.hpp"

namespace qzn {
namespace {

// The keys come in the object's own order. The default object of nlohmann::json sorts its keys, so
// comparing with an unsorted list relies on `json` keeping the order of insertion.
std::vector<std::string> keys_of(const json& object) {
    std::vector<std::string> out;
    for (const auto& [key, value] : object.items()) out.push_back(key);
    return out;
}

class InstalledGameGroupsTest : public test::GroupsTest {
protected:
    void SetUp() override {
        // Must run first: it opens `conn` and adds the `tier` column that is set below.
        GroupsTest::SetUp();
        // The game library's table, with its columns; the library itself
        // (which fills it) is another module.
        sql("CREATE TABLE IF NOT EXISTS user_games (id BIGINT NOT NULL AUTO_INCREMENT, user_id INT NOT NULL, game_id "
            "VARCHAR(64) NOT NULL, display_name VARCHAR(180) NOT NULL, source "
            "ENUM('steam','epic','battlenet','riot','xbox','psn','manual','detected') NOT NULL DEFAULT 'manual', "
            "playtime_minutes INT NOT NULL DEFAULT 0, last_played_at TIMESTAMP NULL DEFAULT NULL, created_at "
            "TIMESTAMP NULL DEFAULT current_timestamp(), PRIMARY KEY (id), UNIQUE KEY uniq_user_game (user_id, "
            "game_id, source), KEY idx_user_games_user (user_id)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 "
            "COLLATE=utf8mb4_unicode_ci");
        // The base class does not empty this table, and CREATE TABLE IF NOT EXISTS keeps the rows
        // of an earlier test.
        sql("DELETE FROM user_games");
        player = user("player");
        official = user("official");
        exec("UPDATE users SET tier = 'official' WHERE id = ?", official);
    }

    // Skips `group_create`, so a test can pick the id, leave the creator NULL and go past the
    // founding limit. No owner row is added to `group_members`, so such a group starts with no
    // members.
    void seed_group(const std::string& id, const std::string& name, std::optional<std::int32_t> creator,
                    const std::string& privacy = "public") {
        exec("INSERT INTO `groups` (id, name, created_by, privacy) VALUES (?, ?, ?, ?)", id, name, creator, privacy);
    }
    void group_game(const std::string& group_id, const std::string& game,
                    std::optional<std::string> display_name = std::nullopt, const std::string& server = "") {
        // NULLIF turns an empty server into NULL, and a missing display name is bound as NULL.
        exec("INSERT INTO group_games (group_id, game, display_name, server_id) VALUES (?, ?, ?, NULLIF(?, ''))",
             group_id, game, display_name, server);
    }
    // The rows belong to `player`, and the unique key on user, game and source allows the same
    // game again only under another source.
    void user_game(const std::string& game_id, const std::string& display_name, const std::string& source = "steam") {
        exec("INSERT INTO user_games (user_id, game_id, display_name, source) VALUES (?, ?, ?, ?)", player, game_id,
             display_name, source);
    }
    json matches() { return ok("groups_match_installed_games", {{"token", token(player)}}); }

    std::int32_t player = 0;
    std::int32_t official = 0;
};

TEST_F(InstalledGameGroupsTest, MatchingRules) {
    const auto normal = user("normal");
    const auto owner = user("owner");
    // Here "owner" is a value of the account's tier, not a role inside a group.
    exec("UPDATE users SET tier = 'owner' WHERE id = ?", owner);
    struct Case {
        const char* what;
        std::string user_game_id, user_game_name;
        std::string group_game, group_game_name;  // an empty name is NULL
        std::string privacy = "public";
        std::string creator = "official";  // official, owner, normal or none
        std::string membership{};          // none, member or banned
        bool suggested = true;
    };
    // Ids match whatever their case, and names match when one contains the other. Rows with ids
    // "a" and "b" can match by name only, and an empty group name, stored as NULL, leaves only the
    // id. An empty user name is the trap, since it is contained in any text. In a LIKE pattern,
    // "50%" would find "Half 50 Life" and "A_C" would find "xABCx", so both must give nothing.
    const std::vector<Case> cases = {
        {"same id in another case", "cs2", "Counter-Strike 2", "CS2", ""},
        {"group name inside the user's", "x1", "Counter-Strike 2", "other", "counter-strike"},
        {"user name inside the group's", "mc", "Minecraft", "mcd", "Minecraft Dungeons"},
        {"group name of two bytes", "a", "Lo", "b", "Lo", "public", "official", "", false},
        {"one-letter user name", "a", "M", "b", "Minecraft"},
        {"empty user name matches by id only", "mc", "", "other", "Minecraft", "public", "official", "", false},
        {"empty user name, same id", "mc", "", "MC", "Minecraft"},
        {"percent sign is no wildcard", "a", "50%", "b", "Half 50 Life", "public", "official", "", false},
        {"percent sign read as itself", "a", "Deal 50% Off", "b", "50% Off"},
        {"underscore is no wildcard", "a", "A_C", "b", "xABCx", "public", "official", "", false},
        {"private group", "cs2", "CS2", "cs2", "", "private", "official", "", false},
        {"creator of tier normal", "cs2", "CS2", "cs2", "", "public", "normal", "", false},
        {"no creator", "cs2", "CS2", "cs2", "", "public", "none", "", false},
        {"platform owner's group", "cs2", "CS2", "cs2", "", "public", "owner"},
        {"group already joined", "cs2", "CS2", "cs2", "", "public", "official", "member", false},
        {"banned member of the group", "cs2", "CS2", "cs2", "", "public", "official", "banned", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases reuse one group id and often the same game, so rows left from the case before
        // would match again or break the unique key of `user_games`.
        sql("DELETE FROM user_games");
        sql("DELETE FROM group_games");
        sql("DELETE FROM group_members");
        sql("DELETE FROM `groups`");
        // Stays empty for "none", which stores a NULL creator.
        std::optional<std::int32_t> creator;
        if (c.creator == "official") creator = official;
        if (c.creator == "owner") creator = owner;
        if (c.creator == "normal") creator = normal;
        seed_group("AAAAAAAAAAAA", "Groupe", creator, c.privacy);
        group_game("AAAAAAAAAAAA", c.group_game,
                   c.group_game_name.empty() ? std::nullopt : std::optional<std::string>(c.group_game_name));
        // Both kinds get a row with the role "member" and differ only in the ban flag. Either one
        // hides the group, so a banned player is not offered it again.
        if (!c.membership.empty()) {
            exec(
                "INSERT INTO group_members (group_id, user_id, role, group_trust_banned) VALUES ('AAAAAAAAAAAA', ?, "
                "'member', ?)",
                player, c.membership == "banned" ? 1 : 0);
        }
        user_game(c.user_game_id, c.user_game_name);
        const auto found = matches();
        EXPECT_EQ(found.size(), c.suggested ? 1u : 0u) << found.dump();
    }
}

TEST_F(InstalledGameGroupsTest, AnswerShapeOrderAndLimit) {
    // The names run against the sizes: "Zeta" has two members and "Alpha" none that count, so an
    // order by name alone would fail.
    seed_group("BIG000000001", "Zeta", official);
    seed_group("SMALL0000001", "Alpha", official);
    exec("UPDATE `groups` SET icon = 'data:icon', description = 'Les meilleurs' WHERE id = 'BIG000000001'");
    // Two servers of one game give one entry.
    group_game("BIG000000001", "cs2", "Counter-Strike 2", "eu");
    group_game("BIG000000001", "cs2", "Counter-Strike 2", "us");
    group_game("SMALL0000001", "cs2");
    const auto fan = user("fan");
    const auto banned = user("banned");
    exec("INSERT INTO group_members (group_id, user_id, role) VALUES ('BIG000000001', ?, 'owner')", official);
    exec("INSERT INTO group_members (group_id, user_id, role) VALUES ('BIG000000001', ?, 'member')", fan);
    exec(
        "INSERT INTO group_members (group_id, user_id, role, group_trust_banned) VALUES ('SMALL0000001', ?, "
        "'member', 1)",
        banned);
    // The same game under two launchers comes once per launcher.
    user_game("cs2", "Counter-Strike 2", "steam");
    user_game("cs2", "Counter-Strike 2", "manual");

    const auto found = matches();
    // Two launchers times two groups. Were the "eu" and "us" rows not merged, there would be six.
    ASSERT_EQ(found.size(), 4u) << found.dump();
    EXPECT_EQ(keys_of(found[0]),
              (std::vector<std::string>{"user_game_id", "user_game_name", "user_game_source", "group_id", "group_name",
                                        "group_icon", "group_description", "member_count"}));
    EXPECT_EQ(found[0]["group_id"], "BIG000000001");
    EXPECT_EQ(found[0]["member_count"], 2);
    EXPECT_EQ(found[0]["group_icon"], "data:icon");
    EXPECT_EQ(found[0]["group_description"], "Les meilleurs");
    EXPECT_EQ(found[1]["group_id"], "BIG000000001");
    // The order of the two launchers is left open; they only have to differ.
    EXPECT_NE(found[0]["user_game_source"], found[1]["user_game_source"]);
    EXPECT_EQ(found[2]["group_id"], "SMALL0000001");
    // The group's one member row is banned and so not counted.
    EXPECT_EQ(found[2]["member_count"], 0);
    EXPECT_TRUE(found[2]["group_icon"].is_null());
    EXPECT_TRUE(found[2]["group_description"].is_null());

    // 60 matching pairs: the 50 with the most members.
    sql("DELETE FROM user_games");
    // One launcher this time, so each group gives one pair: the 58 below and the two above make
    // 60.
    user_game("cs2", "Counter-Strike 2");
    for (int i = 0; i < 58; ++i) {
        // Four letters and eight digits give the twelve characters of a real group id. The two
        // digits in the name make text order follow the number: unpadded, "Groupe 10" would come
        // before "Groupe 2".
        const auto id = fmt::format("MANY{:08d}", i);
        seed_group(id, fmt::format("Groupe {:02d}", i), official);
        group_game(id, "CS2");
    }
    const auto capped = matches();
    ASSERT_EQ(capped.size(), 50u);
    // Only this group has members that count. The other 59 tie at zero and follow by name, so
    // "Alpha" is second and "Groupe 00" third; the fiftieth is "Groupe 47" and ten are cut.
    EXPECT_EQ(capped[0]["group_id"], "BIG000000001");
    EXPECT_EQ(capped[1]["group_name"], "Alpha");
    EXPECT_EQ(capped[2]["group_name"], "Groupe 00");

    EXPECT_EQ(err("groups_match_installed_games", {{"token", " nope "}}), "Session expirée, reconnecte-toi");
}

TEST_F(InstalledGameGroupsTest, WithoutTheGameLibraryTableTheQueryFails) {
    sql("RENAME TABLE user_games TO user_games_away");
    const auto error = err("groups_match_installed_games", {{"token", token(player)}});
    // Put back before the check. With `user_games_away` left behind, a later rename to that name
    // would fail.
    sql("RENAME TABLE user_games_away TO user_games");
    // `rfind` from position 0 tests for a prefix. The text after the command's name is not
    // checked.
    EXPECT_EQ(error.rfind("groups_match_installed_games: ", 0), 0u) << error;
}

}  // namespace
}  // namespace qzn
