// The caller's groups, another user's groups and public browsing.
#include "groups_support.hpp"

namespace qzn::test {
namespace {

class GroupListsTest : public GroupsTest {
protected:
    // Keeps the list's order, so comparing the result checks sorting and membership at once.
    std::vector<std::string> names(const json& list) {
        std::vector<std::string> out;
        for (const auto& g : list) out.push_back(g["name"].get<std::string>());
        return out;
    }
};

TEST_F(GroupListsTest, MyListShowsRoleAndCountsWithoutTrustBannedMembers) {
    const auto ana = user("ana");
    const auto bob = user("bob");
    const auto eve = user("eve");
    const auto zeta = group(ana, "Zeta");
    const auto alpha = group(bob, "Alpha");
    const auto hidden = group(bob, "Cachés");
    add_member(zeta, bob, "moderator");
    add_member(zeta, eve);
    add_member(alpha, ana, "admin");
    add_member(hidden, ana);
    // Both members of this group are banned, so it must vanish from Ana's list and from Bob's,
    // although he created it.
    exec("UPDATE group_members SET group_trust_banned = 1 WHERE group_id = ? AND user_id IN (?, ?)", hidden, ana, bob);
    // Clearing the creator shows that `owner_id` then reads "0" while the member's role still
    // comes from the membership. The theme is answered as the stored text, not as a parsed object.
    exec("UPDATE `groups` SET created_by = NULL, theme_config = '{\"a\":1}' WHERE id = ?", alpha);

    auto mine = ok("group_my_list", {{"token", token(ana)}});
    ASSERT_EQ(names(mine), (std::vector<std::string>{"Alpha", "Zeta"}));
    // Dumping both sides makes the order of the keys part of the check.
    EXPECT_EQ(mine[0].dump(), json({{"id", alpha},
                                    {"name", "Alpha"},
                                    {"icon_url", nullptr},
                                    {"description", nullptr},
                                    {"owner_id", "0"},
                                    {"role", "admin"},
                                    {"member_count", 2},
                                    {"group_type", "gaming"},
                                    {"kind", "community"},
                                    {"banner_url", nullptr},
                                    {"theme_accent", nullptr},
                                    {"is_official", false},
                                    {"theme_config", "{\"a\":1}"},
                                    {"home_config", nullptr}})
                                  .dump());
    // Zeta has its owner, Bob and Eve. It was created before Alpha but is listed after it.
    EXPECT_EQ(mine[1]["member_count"], 3);
    EXPECT_EQ(mine[1]["role"], "owner");

    // The banned-only group counts nobody and stays out of both lists.
    auto bobs = ok("group_list_by_user", {{"token", token(ana)}, {"targetUserId", bob}});
    EXPECT_EQ(names(bobs), (std::vector<std::string>{"Alpha", "Zeta"}));
    EXPECT_EQ(bobs[1]["role"], "moderator");
    // Zero is refused as an id, while an unknown positive id on the next line is simply a user
    // without groups.
    EXPECT_EQ(err("group_list_by_user", {{"token", token(ana)}, {"targetUserId", 0}}), "target_user_id invalide");
    EXPECT_EQ(ok("group_list_by_user", {{"token", token(ana)}, {"targetUserId", 999999}}), json::array());
    EXPECT_EQ(err("group_my_list", {{"token", "nope"}}), "Session expirée, reconnecte-toi");
}

TEST_F(GroupListsTest, BrowsingListsUnjoinedPublicGroupsAsGuest) {
    const auto ana = user("ana");
    const auto bob = user("bob");
    const auto eve = user("eve");
    exec("UPDATE users SET tier = 'contributor' WHERE id = ?", bob);
    const auto abc = group(bob, "abc");
    const auto big = group(bob, "Big");
    group(bob, "Bravo");
    const auto priv = group(bob, "Privé");
    const auto joined = group(bob, "Joined");
    const auto banned_in = group(bob, "Banned");
    add_member(big, eve);
    add_member(joined, ana);
    add_member(banned_in, ana);
    // A banned membership still counts as having joined: the group stays out of browsing and is
    // not offered again as new.
    exec("UPDATE group_members SET group_trust_banned = 1 WHERE group_id = ? AND user_id = ?", banned_in, ana);
    exec("UPDATE `groups` SET privacy = 'private' WHERE id = ?", priv);
    // The banner and accent are set so that the nulls expected below show browsing leaves them
    // out. The description is there for the "meute" search.
    exec("UPDATE `groups` SET banner_url = 'https://b', theme_accent = '#FFFFFF', description = 'Meute' WHERE id = ?",
         abc);
    // A public group nobody has joined, yet the expected list does not contain it.
    sql("INSERT INTO `groups` (id, name, privacy) VALUES ('QU3NZO000000', 'Qu3nzo', 'public')");

    auto all = ok("group_browse_public", {{"token", token(ana)}});
    // Big has two members and comes before abc and Bravo with one each. Sorting by bytes would put
    // Bravo before abc, since capitals come first.
    ASSERT_EQ(names(all), (std::vector<std::string>{"Big", "abc", "Bravo"}));
    EXPECT_EQ(all[1]["role"], "guest");
    EXPECT_EQ(all[1]["banner_url"], nullptr);
    EXPECT_EQ(all[1]["theme_accent"], nullptr);
    EXPECT_EQ(all[1]["group_type"], nullptr);
    EXPECT_EQ(all[0]["member_count"], 2);

    struct Case {
        json query;
        json limit;
        std::vector<std::string> expected;
    };
    // A blank query filters nothing, and "_" matches any one character, so "a_c" finds "abc".
    // "meute" is found in the description, whatever the case. A limit of 2 cuts Bravo, 0 gives an
    // empty list, and 5000 is accepted.
    const Case cases[] = {
        {"   ", nullptr, {"Big", "abc", "Bravo"}},
        {"a_c", nullptr, {"abc"}},
        {"meute", nullptr, {"abc"}},
        {"B", 2, {"Big", "abc"}},
        {nullptr, 0, {}},
        {nullptr, 5000, {"Big", "abc", "Bravo"}},
    };
    for (const auto& c : cases) {
        // Query and limit are sent even when null, so a null must act like a missing argument.
        auto list = ok("group_browse_public", {{"token", token(ana)}, {"query", c.query}, {"limit", c.limit}});
        EXPECT_EQ(names(list), c.expected) << c.query.dump() << " " << c.limit.dump();
    }
}

}  // namespace
}  // namespace qzn::test
