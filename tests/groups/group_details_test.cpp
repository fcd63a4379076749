// A group's about page and its public preview.
#include "groups_support.hpp"

namespace qzn::test {
namespace {

class GroupDetailsTest : public GroupsTest {};

// The three members are an owner, a trust-banned admin and a moderator. Leaving bob out gives two
// members and one admin.
TEST_F(GroupDetailsTest, AboutIsForMembersAndCountsUnbannedAdmins) {
    const auto ana = user("ana");
    const auto bob = user("bob");
    const auto eve = user("eve");
    const auto out = user("out");
    const auto id = group(ana, "Escouade");
    add_member(id, bob, "admin");
    add_member(id, eve, "moderator");
    exec("UPDATE group_members SET group_trust_banned = 1 WHERE user_id = ?", bob);
    exec("INSERT INTO group_text_channels (group_id, name) VALUES (?, 'général'), (?, 'jeux')", id, id);

    // Both the token and the group are bad here, and the answer names the group: that check comes
    // before the session.
    EXPECT_EQ(err("group_about", {{"token", "nope"}, {"groupId", "  "}}), "Groupe manquant");
    EXPECT_EQ(err("group_about", {{"token", token(out)}, {"groupId", id}}),
              "Permission insuffisante (tu n'es pas membre de ce groupe)");
    // A trust-banned member still reads the page but is not counted.
    auto about = ok("group_about", {{"token", token(bob)}, {"groupId", " " + id}});
    EXPECT_EQ(about["owner_id"], std::to_string(ana));
    EXPECT_EQ(about["owner_pseudo"], "ana");
    EXPECT_EQ(about["member_count"], 2);
    EXPECT_EQ(about["admin_count"], 1);
    EXPECT_EQ(about["channels_count"], 2);
    // No forum yet: no topic.
    EXPECT_EQ(about["forum_topics_count"], 0);
    EXPECT_EQ(about["created_at"].get<std::string>().size(), 20u);
    std::vector<std::string> keys;
    // Keys are collected in the order the object holds them and compared as a vector, so moving a
    // field fails the test just as adding or removing one does.
    for (const auto& [key, value] : about.items()) keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"id", "name", "icon_url", "description", "group_type", "kind", "privacy",
                                        "created_at", "owner_id", "owner_pseudo", "member_count", "admin_count",
                                        "channels_count", "forum_topics_count", "is_official", "country", "city"}));

    exec("UPDATE `groups` SET is_official = 1 WHERE id = ?", id);
    about = ok("group_about", {{"token", token(eve)}, {"groupId", id}});
    // The official flag hides the real owner behind id 0 and a fixed name, although ana's account
    // still exists at this point.
    EXPECT_EQ(about["owner_id"], "0");
    EXPECT_EQ(about["owner_pseudo"], "Qu3nzo");
    // The flag is cleared before ana is deleted, otherwise the fixed name would hide the missing
    // owner. The page must still answer, with a null pseudo.
    exec("UPDATE `groups` SET is_official = 0 WHERE id = ?", id);
    exec("DELETE FROM users WHERE id = ?", ana);
    EXPECT_EQ(ok("group_about", {{"token", token(eve)}, {"groupId", id}})["owner_pseudo"], nullptr);
}

TEST_F(GroupDetailsTest, PreviewCountsRecentWritersAndListsGames) {
    const auto ana = user("ana");
    const auto bob = user("bob");
    const auto eve = user("eve");
    const auto zoe = user("zoe");
    const auto id = group(ana, "Escouade");
    add_member(id, bob);
    exec("UPDATE group_members SET group_trust_banned = 1 WHERE user_id = ?", bob);
    exec("INSERT INTO group_text_channels (id, group_id, name) VALUES (10, ?, 'général')", id);
    // Six days ago, exactly seven days ago, eight days ago, and channel ids
    // that only look like 10.
    exec(
        "INSERT INTO channel_messages (channel_id, user_id, created_at) VALUES ('10', ?, NOW() - INTERVAL 6 DAY), "
        "('10', ?, NOW() - INTERVAL 8 DAY), ('010', ?, NOW()), ('1e1', ?, NOW())",
        eve, zoe, ana, ana);
    // Adds the column only where the table lacks it, so the insert below works either way.
    sql("ALTER TABLE posts ADD COLUMN IF NOT EXISTS channel_id BIGINT NULL");
    exec("INSERT INTO posts (user_id, content, channel_id) VALUES (?, 'salut', 10)", zoe);
    for (int i = 0; i < 25; ++i)
        exec("INSERT INTO group_games (group_id, game, display_name, server_id) VALUES (?, ?, ?, 's')", id,
             "game" + std::to_string(i), "Jeu " + std::to_string(i));
    // A second server for game0, under another display name, to show that a game on two servers is
    // listed once.
    exec("INSERT INTO group_games (group_id, game, display_name, server_id) VALUES (?, 'game0', 'A premier', 't')", id);

    auto preview = ok("group_public_preview", {{"token", token(bob)}, {"groupId", id}});
    // Only ana counts, as bob is trust-banned; is_member below is still true for him.
    EXPECT_EQ(preview["member_count"], 1);
    EXPECT_EQ(preview["channels_count"], 1);
    // Eve counts by her message of six days ago and zoe by her post, though neither was added to
    // the group. Zoe's message is too old, and ana's channel ids equal 10 only when compared as
    // numbers, which would make the count 3.
    EXPECT_EQ(preview["recent_members_7d"], 2);
    EXPECT_EQ(preview["is_member"], true);
    ASSERT_EQ(preview["games"].size(), 20u);
    EXPECT_EQ(preview["games"][0].dump(), json({{"game", "game0"}, {"display_name", "A premier"}}).dump());
    // The 25 games are cut to 20 in the order they were added: sorting the ids as text would put
    // game4 in this place.
    EXPECT_EQ(preview["games"][19]["game"], "game19");
    EXPECT_EQ(ok("group_public_preview", {{"token", token(zoe)}, {"groupId", id}})["is_member"], false);

    exec("UPDATE `groups` SET privacy = 'private' WHERE id = ?", id);
    // Even the owner gets the same answer as for an id that does not exist, so a private group
    // cannot be told from a missing one.
    EXPECT_EQ(err("group_public_preview", {{"token", token(ana)}, {"groupId", id}}), "Groupe public introuvable.");
    EXPECT_EQ(err("group_public_preview", {{"token", token(ana)}, {"groupId", "NOPE"}}), "Groupe public introuvable.");
}

}  // namespace
}  // namespace qzn::test
