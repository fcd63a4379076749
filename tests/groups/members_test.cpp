/*
 * Checks what members see and may do in a group: the member lists with presence and roles,
 * permission keys, invite codes, security settings and custom roles, and also the repair of role
 * tables at bring-up. Most tests set up rows with the fixture's helpers or plain SQL, then send
 * commands as users of different standing and compare replies or refusal texts. The role name,
 * colour and permission rules are called directly as functions. The two bring-up tests call the
 * schema routines with a context built from the fixture's backend.
 */
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "groups/custom_roles.hpp"
#include "membership_support.hpp"
#include "schema/bringup.hpp"

namespace qzn {
namespace {

// Adds nothing to the base; it gives these tests their own suite name. GoogleTest builds a new
// fixture object for each test, so a backend_ replaced in one test does not carry over to the
// next.
class MembersTest : public test::MembershipTest {};

// The shown status comes from the stored one and the age of the last login together. Stored
// "offline" with a login 328 s ago shows as online, and at 332 s as offline. "away" is kept within
// the window, "invisible" is shown as offline, and a login that is missing or in the future counts
// as offline whatever is stored.
TEST_F(MembersTest, PresenceAtTheWindowEdge) {
    const auto owner = user("owner");
    group("G", owner);
    struct Case {
        const char* name;
        const char* stored;
        const char* login;  // SQL expression
        const char* shown;
    };
    const Case cases[] = {
        // Two seconds either side of the 330-s window: the list is read a
        // moment after the row is written.
        {"328 s, offline", "offline", "NOW() - INTERVAL 328 SECOND", "online"},
        {"332 s", "offline", "NOW() - INTERVAL 332 SECOND", "offline"},
        {"away within the window", "away", "NOW() - INTERVAL 10 SECOND", "away"},
        {"invisible", "invisible", "NOW()", "offline"},
        {"login in the future", "online", "NOW() + INTERVAL 60 SECOND", "offline"},
        {"never logged in", "online", "NULL", "offline"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto u = user("m" + std::to_string(n++));
        member("G", u);
        // The login goes in unquoted so that the database evaluates NOW() or NULL itself. Its
        // clock then sets the time, and a difference from the test machine's clock cannot shift
        // the edge. The status below is quoted as plain text.
        sql(fmt::format("UPDATE users SET last_login_at = {} WHERE id = {}", c.login, u));
        sql(fmt::format("INSERT INTO user_profiles (user_id, last_status) VALUES ({}, '{}')", u, c.stored));
        const auto list = ok("group_members_with_roles", {{"token", token(owner)}, {"groupId", "G"}});
        // Without this flag, a user missing from the list would pass, since the status check
        // inside the loop would not run.
        bool found = false;
        for (const auto& m : list) {
            if (m["user_id"] != std::to_string(u)) continue;
            found = true;
            EXPECT_EQ(m["status"], c.shown);
        }
        EXPECT_TRUE(found);
        // Takes the user out of the group again, so the next case starts with the owner alone.
        sql(fmt::format("DELETE FROM group_members WHERE user_id = {}", u));
    }
}

// The names are chosen so that alphabetical order (amy, bob, zed) is the reverse of the expected
// order by role: owner, moderator, member.
TEST_F(MembersTest, ListsOrderRolesAndCustomRoles) {
    const auto owner = user("zed");
    const auto plain = user("amy");
    const auto moderator = user("bob");
    const auto banned = user("eve");
    const auto outsider = user("out");
    group("G", owner);
    member("G", plain);
    member("G", moderator, "moderator");
    member("G", banned);
    // Four rows are in the group, but the flagged one is left out, hence the size of 3 in both
    // lists.
    sql(fmt::format("UPDATE group_members SET group_trust_banned = 1 WHERE user_id = {}", banned));
    // Blank nickname and tier "owner" on a plain member test two things: the nickname falls back
    // to the pseudo, and the two list commands differ on the tier. The full list shows "normal",
    // the compact one "owner".
    sql(fmt::format("UPDATE users SET nickname = '   ', tier = 'owner' WHERE id = {}", plain));
    ok("group_custom_role_seed_defaults", {{"token", token(owner)}, {"groupId", "G"}});

    // A game of blanks is accepted and leaves game_role null.
    const auto list = ok("group_members_with_roles", {{"token", token(owner)}, {"groupId", "G"}, {"game", "  "}});
    ASSERT_EQ(list.size(), 3U);
    EXPECT_EQ(list[0]["pseudo"], "zed");
    EXPECT_EQ(list[1]["pseudo"], "bob");
    EXPECT_EQ(list[2]["pseudo"], "amy");
    // A nickname of blanks compares equal to '' under the table's collation.
    EXPECT_EQ(list[2]["nickname"], "amy");
    EXPECT_EQ(list[2]["tier"], "normal");
    EXPECT_EQ(list[2]["game_role"], nullptr);
    // Seeding has given the group's owner the Owner role. The moderator gets none and must show an
    // empty array, not null.
    ASSERT_EQ(list[0]["custom_roles"].size(), 1U);
    EXPECT_EQ(list[0]["custom_roles"][0]["name"], "Owner");
    EXPECT_EQ(list[1]["custom_roles"], json::array());
    // Comparing vectors checks the order of the keys as well as their names, so moving a field in
    // the reply fails here.
    std::vector<std::string> keys;
    for (const auto& [key, value] : list[0].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"user_id", "pseudo", "nickname", "avatar_url", "banner_url",
                                              "trust_score", "status", "last_login_at", "base_role", "game_role",
                                              "tier", "username_style", "custom_roles"}));

    // The flagged member may still read this list, although he does not appear in it himself.
    const auto compact = ok("group_members_list", {{"token", token(banned)}, {"groupId", "G"}});
    ASSERT_EQ(compact.size(), 3U);
    // Looks for amy by name because the order of the compact list is not what is tested.
    for (const auto& m : compact) {
        if (m["pseudo"] == "amy") {
            EXPECT_EQ(m["nickname"], "amy");
            EXPECT_EQ(m["tier"], "owner");
        }
    }
    EXPECT_EQ(err("group_members_list", {{"token", token(outsider)}, {"groupId", "G"}}),
              "Permission insuffisante (tu n'es pas membre de ce groupe)");
    // Both arguments are bad, and the answer names the group: the blank group is noticed before
    // the token is judged.
    EXPECT_EQ(err("group_members_list", {{"token", "bad"}, {"groupId", "  "}}), "Groupe manquant");
}

TEST_F(MembersTest, PermissionKeys) {
    const auto owner = user("owner");
    const auto plain = user("plain");
    const auto moderator = user("moderator");
    const auto capital = user("capital");
    const auto staff = user("staff");
    group("G", owner);
    group("GAME", owner);
    // Makes GAME a group of another kind, where a super_admin gets the admin keys without a
    // membership row. In G, the same user is refused as a non-member.
    sql("UPDATE `groups` SET kind = 'game' WHERE id = 'GAME'");
    member("G", plain);
    member("G", moderator, "moderator");
    // Role names are matched with their case: "Owner" is not "owner", so this member receives the
    // plain member's keys.
    member("G", capital, "Owner");
    sql(fmt::format("UPDATE users SET staff_role = 'super_admin' WHERE id = {}", staff));
    // One key of this role, send_messages, is also a plain member's key. The moderator's expected
    // list shows it once, so the role's keys are merged with the base keys without repeats.
    sql("INSERT INTO group_custom_roles (group_id, name, permissions_json) VALUES ('G', 'Vigie', "
        "'[\"kick_members\",\"send_messages\"]')");
    // The role's id is assigned by the database, so it is looked up by name while inserting.
    sql(
        fmt::format("INSERT INTO group_member_custom_roles (group_id, user_id, role_id) SELECT 'G', {}, id FROM "
                    "group_custom_roles WHERE name = 'Vigie'",
                    moderator));
    // JSON arrays compare in order, so the expected lists are written alphabetically, as the
    // command returns them.
    const json member_keys = {"invite_create", "read_messages", "send_messages"};
    const json admin_keys = {"ban_members",  "invite_create", "kick_members",  "manage_channels",
                             "manage_guild", "manage_roles",  "read_messages", "send_messages"};
    struct Case {
        std::int32_t caller;
        const char* group;
        json keys;
    };
    const Case cases[] = {
        {plain, "G", member_keys},
        {owner, "G", admin_keys},
        {moderator, "G", {"invite_create", "kick_members", "manage_messages", "read_messages", "send_messages"}},
        {capital, "G", member_keys},
        {staff, "GAME", admin_keys},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ok("group_permissions", {{"token", token(c.caller)}, {"groupId", c.group}}), c.keys);
    }
    EXPECT_EQ(err("group_permissions", {{"token", token(staff)}, {"groupId", "G"}}),
              "Groupe introuvable ou tu n'en es pas membre");
}

TEST_F(MembersTest, InviteCodes) {
    const auto owner = user("owner");
    const auto plain = user("plain");
    const auto outsider = user("outsider");
    group("G", owner);
    member("G", plain);
    // Returns the raw result because the cases expect both successes and refusals. The blanks in "
    // G " are deliberate: the reply must carry "G".
    const auto create = [&](std::int32_t who, json extra) {
        json args = {{"token", token(who)}, {"groupId", " G "}};
        for (const auto& [k, v] : extra.items()) args[k] = v;
        return call("group_invite_create", args);
    };
    struct Case {
        json extra;
        const char* refusal;
    };
    // Each limit is tried on both sides. maxUses runs from 1 to 10000 and the expiry from 1 to
    // 2592000 seconds, which is 30 * 24 * 3600. A null refusal marks an accepted case; the last
    // one gives neither value, so both are optional.
    const Case cases[] = {
        {{{"maxUses", 0}}, "max_uses doit être entre 1 et 10000"},
        {{{"maxUses", 10001}}, "max_uses doit être entre 1 et 10000"},
        {{{"expiresInSeconds", 0}}, "Expiration max : 30 jours"},
        {{{"expiresInSeconds", 2592001}}, "Expiration max : 30 jours"},
        {{{"maxUses", 1}, {"expiresInSeconds", 2592000}}, nullptr},
        {{{"maxUses", 10000}, {"expiresInSeconds", 1}}, nullptr},
        {json::object(), nullptr},
    };
    for (const auto& c : cases) {
        const auto result = create(plain, c.extra);
        if (c.refusal) {
            EXPECT_EQ(result.error(), c.refusal) << c.extra.dump();
        } else {
            ASSERT_TRUE(result.ok) << result.error();
            const auto& row = result.value;
            EXPECT_EQ(row["group_id"], "G");
            EXPECT_EQ(row["creator_id"], std::to_string(plain));
            EXPECT_EQ(row["creator_pseudo"], "plain");
            // A code is ten characters out of 0-9 and A-F, with no lower-case letters.
            EXPECT_EQ(row["code"].get<std::string>().size(), 10U);
            EXPECT_EQ(row["code"].get<std::string>().find_first_not_of("0123456789ABCDEF"), std::string::npos);
        }
    }
    EXPECT_EQ(create(outsider, json::object()).error(), "Permission insuffisante (invite_create requis)");
    const auto list = ok("group_invite_list", {{"token", token(owner)}, {"groupId", "G"}});
    // Three of the seven cases were accepted, and the refused ones must not have stored a row.
    ASSERT_EQ(list.size(), 3U);
    // Only the reply to the creation carries the creator's name; here the list leaves it null.
    EXPECT_EQ(list[0]["creator_pseudo"], nullptr);
    // All codes so far were made by the plain member, so whichever comes first is his own.
    const auto code = list[0]["code"].get<std::string>();
    // Owner's own code: a plain member may not revoke it; the owner may.
    const auto owners = create(owner, json::object()).value["code"].get<std::string>();
    EXPECT_EQ(err("group_invite_revoke", {{"token", token(plain)}, {"groupId", "G"}, {"code", owners}}),
              "Permission insuffisante (manage_guild requis)");
    // The creator may revoke his own code without the manage_guild permission that the refusal
    // above asks for.
    EXPECT_EQ(ok("group_invite_revoke", {{"token", token(plain)}, {"groupId", "G"}, {"code", code}}), nullptr);
    EXPECT_EQ(ok("group_invite_revoke", {{"token", token(owner)}, {"groupId", "G"}, {"code", owners}}), nullptr);
    // Three codes from the cases plus the owner's one, less the two revoked, leaves 2.
    EXPECT_EQ(ok("group_invite_list", {{"token", token(owner)}, {"groupId", "G"}}).size(), 2U);
    EXPECT_EQ(err("group_invite_list", {{"token", token(outsider)}, {"groupId", "G"}}),
              "Permission insuffisante (tu n'es pas membre de ce groupe)");
}

// Any member may read the settings, but changing them takes manage_guild, and an outsider may not
// even read them.
TEST_F(MembersTest, SecuritySettings) {
    const auto owner = user("owner");
    const auto plain = user("plain");
    const auto outsider = user("outsider");
    group("G", owner);
    member("G", plain);
    // Nothing has been saved for the group yet, and the read answers with all three off rather
    // than with an error.
    const json off = {{"require_approval", false}, {"require_js_challenge", false}, {"honeypot_enabled", false}};
    EXPECT_EQ(ok("group_security_get", {{"token", token(plain)}, {"groupId", "G"}}), off);
    // The request spells its keys in camel case, while the reply uses underscores. One value stays
    // false so that a mix-up between the settings would show.
    const json set = {{"token", token(owner)},
                      {"groupId", "G"},
                      {"requireApproval", true},
                      {"requireJsChallenge", false},
                      {"honeypotEnabled", true}};
    const json saved = {{"require_approval", true}, {"require_js_challenge", false}, {"honeypot_enabled", true}};
    EXPECT_EQ(ok("group_security_set", set), saved);
    EXPECT_EQ(ok("group_security_get", {{"token", token(plain)}, {"groupId", "G"}}), saved);
    // A copy with another token, so the refusal can come only from who is asking and not from the
    // values.
    auto by_plain = set;
    by_plain["token"] = token(plain);
    EXPECT_EQ(err("group_security_set", by_plain), "Permission insuffisante (manage_guild requis)");
    EXPECT_EQ(err("group_security_get", {{"token", token(outsider)}, {"groupId", "G"}}),
              "Permission insuffisante (membre requis)");
}

TEST_F(MembersTest, CustomRoleRules) {
    // Repeats whole pieces of text, since "é" takes two bytes in UTF-8 and cannot be repeated as a
    // single char.
    const auto repeat = [](const char* piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += piece;
        return out;
    };
    struct NameCase {
        std::string input;
        const char* refusal;
    };
    // The limit counts characters, not bytes: sixty "é" are 120 bytes and pass, sixty-one do not.
    // The blanks around the first name are trimmed before counting.
    const NameCase names[] = {
        {"  " + repeat("é", 60) + " ", nullptr},
        {repeat("é", 61), "Le nom du rôle ne peut pas dépasser 60 caractères"},
        {"   ", "Le nom du rôle est obligatoire"},
    };
    for (const auto& c : names) {
        try {
            const auto name = validate_role_name(c.input);
            // Reached only when nothing was thrown, so a name that should have been refused fails
            // here.
            EXPECT_EQ(c.refusal, nullptr);
            EXPECT_EQ(name, repeat("é", 60));
        } catch (const CommandError& e) {
            // Must stop before the next comparison, which needs a text and not a null pointer.
            ASSERT_NE(c.refusal, nullptr);
            EXPECT_EQ(std::string(e.what()), c.refusal);
        }
    }
    // The second value is either the colour returned or the message thrown. Length is judged
    // before the digits, and in bytes: "#ééé" is 1 + 6 = 7 bytes, passes as #RRGGBB and fails on
    // its digits, while "#éé" is 5 bytes and fails on format. Blank input gives the default grey,
    // and letters keep their case.
    const std::pair<const char*, const char*> colors[] = {
        {" ", "#9ca3af"},
        {"#ABC", "#ABC"},
        {"#a1B2c3", "#a1B2c3"},
        {"#abcd", "Couleur invalide (format #RGB ou #RRGGBB attendu)"},
        {"abc123", "Couleur invalide (format #RGB ou #RRGGBB attendu)"},
        {"#12345g", "Couleur invalide (caractères hexadécimaux attendus)"},
        {"#ééé", "Couleur invalide (caractères hexadécimaux attendus)"},
        {"#éé", "Couleur invalide (format #RGB ou #RRGGBB attendu)"},
    };
    for (const auto& [input, expected] : colors) {
        try {
            EXPECT_EQ(validate_role_color(input), expected);
        } catch (const CommandError& e) {
            EXPECT_EQ(std::string(e.what()), expected) << input;
        }
    }
    // The result is sorted, repeats are merged and unknown keys are dropped without an error.
    // Matching respects case, so "Manage_Roles" is dropped just like "foo".
    EXPECT_EQ(normalize_permission_keys(
                  {"send_messages", "ban_members", "send_messages", "Manage_Roles", "foo", "mention_everyone"}),
              (std::vector<std::string>{"ban_members", "mention_everyone", "send_messages"}));
}

// Covers two ways a group gets roles: the owner's command creates the full set, and the bring-up
// adds only the Owner role to a group that has none.
TEST_F(MembersTest, SeedingAndBringUpBackFill) {
    const auto owner = user("owner");
    const auto plain = user("plain");
    const auto moderator = user("moderator");
    const auto outsider = user("outsider");
    group("SEEDED", owner);
    group("BACKFILLED", owner);
    member("SEEDED", plain);
    member("SEEDED", moderator, "moderator");
    // A moderator's standing does not include manage_roles. The outsider below is refused with a
    // different message, as a non-member.
    EXPECT_EQ(err("group_custom_role_seed_defaults", {{"token", token(moderator)}, {"groupId", "SEEDED"}}),
              "Permission insuffisante (manage_roles requis)");
    EXPECT_EQ(err("group_custom_role_seed_defaults", {{"token", token(outsider)}, {"groupId", "SEEDED"}}),
              "Tu n'es pas membre de ce groupe");
    const auto roles = ok("group_custom_role_seed_defaults", {{"token", token(owner)}, {"groupId", "SEEDED"}});
    ASSERT_EQ(roles.size(), 5U);
    EXPECT_EQ(roles[0]["name"], "Owner");
    EXPECT_EQ(roles[0]["memberCount"], 1);
    EXPECT_EQ(roles[0]["permissions"].size(), 16U);
    EXPECT_EQ(roles[4]["name"], "Nouvel arrivant");
    EXPECT_EQ(roles[4]["autoOnJoin"], true);
    // The emoji is two code points, the scales and a variation selector, and both must survive
    // storage.
    EXPECT_EQ(roles[2]["emoji"], "\u2696\uFE0F");
    std::vector<std::string> keys;
    for (const auto& [key, value] : roles[0].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "groupId", "name", "color", "permissions", "position",
                                              "memberCount", "autoOnJoin", "emoji"}));

    // The bring-up gives every other group its Owner role; seeding adds nothing after.
    auto ctx = test::routine_ctx(*backend_);
    // Run after SEEDED has its roles and before BACKFILLED has any, so one call shows both
    // outcomes.
    backfill_owner_role(ctx);
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_custom_roles WHERE group_id = 'BACKFILLED'"), 1);
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM group_member_custom_roles WHERE group_id = 'BACKFILLED' AND "
                                "user_id = {}",
                                owner)),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_custom_roles WHERE group_id = 'SEEDED'"), 5);
    // The group now has one role, and that is enough for seeding to leave it alone: the count
    // stays at 1 instead of growing to 5.
    ok("group_custom_role_seed_defaults", {{"token", token(owner)}, {"groupId", "BACKFILLED"}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_custom_roles WHERE group_id = 'BACKFILLED'"), 1);
}

// Rebuilds the role tables in an older shape, without auto_on_join and emoji and with nothing to
// prevent two roles of the same name in a group, then checks that the repair brings them up to
// date.
TEST_F(MembersTest, OldRoleTableIsRepaired) {
    sql("DROP TABLE group_custom_roles");
    sql("DROP TABLE group_member_custom_roles");
    sql("CREATE TABLE group_custom_roles (id BIGINT AUTO_INCREMENT PRIMARY KEY, group_id VARCHAR(100) NOT NULL, name "
        "VARCHAR(60) NOT NULL, color VARCHAR(20) NOT NULL DEFAULT '#9ca3af', permissions_json TEXT NOT NULL, position "
        "INT NOT NULL DEFAULT 0)");
    sql("CREATE TABLE group_member_custom_roles (group_id VARCHAR(100) NOT NULL, user_id INT NOT NULL, role_id BIGINT "
        "NOT NULL, PRIMARY KEY (group_id, user_id, role_id))");
    // Two roles with the same group and name, each held by a different user below, so that
    // removing the double also touches an assignment.
    sql("INSERT INTO group_custom_roles (id, group_id, name, permissions_json) VALUES (1, 'G', 'Admin', '[]'), (2, "
        "'G', 'Admin', '[]')");
    sql("INSERT INTO group_member_custom_roles VALUES ('G', 7, 1), ('G', 8, 2)");
    // The routine runs on a new backend, created after the old tables are in place. The context
    // must be built after this assignment, because the previous Backend is destroyed by it. The
    // address is captured by value, so the lambda does not go back to the fixture when called.
    backend_ = std::make_unique<Backend>([url = database().url()] { return url; }, 4);
    auto ctx = test::routine_ctx(*backend_);
    ensure_custom_roles_tables(ctx);
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_custom_roles"), 1);
    // Of the two doubles, the one with the lower id is kept.
    EXPECT_EQ(count("SELECT id FROM group_custom_roles"), 1);
    // Two assignments went in and one remains after the double is gone.
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_member_custom_roles"), 1);
    // Restricted to the current database, as information_schema covers the other schemas on the
    // server too. A count of 2 means both columns were added.
    EXPECT_EQ(count("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
                    "'group_custom_roles' AND COLUMN_NAME IN ('auto_on_join', 'emoji')"),
              2);
}

}  // namespace
}  // namespace qzn
