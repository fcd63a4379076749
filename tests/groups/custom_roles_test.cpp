/*
 * Checks the custom role commands (list, create, update, delete, assign, unassign) and the
 * permission lookups behind them. The tests go from the seeding and repair done by listing,
 * through who may hand out which keys, to field rules and limits. Roles are made through the
 * commands so that the caller's rights apply, and SQL steps in to force a state such as a renamed
 * Owner role or an unreadable key list. Commands on an existing role take its id, and default
 * roles exist only once the group has been listed.
 */
#include <gtest/gtest.h>

#include "groups/custom_roles.hpp"
#include "membership_support.hpp"

namespace qzn {
namespace {

class CustomRolesTest : public test::MembershipTest {
protected:
    // Creates a role as `caller`; its id.
    std::int64_t create_role(std::int32_t caller, const std::string& group_id, const std::string& name,
                             const json& keys) {
        const auto role =
            ok("group_custom_role_create",
               {{"token", token(caller)}, {"groupId", group_id}, {"name", name}, {"color", ""}, {"permissions", keys}});
        return role["id"].get<std::int64_t>();
    }
    // The result is dereferenced unchecked, so the role must exist. For a default role such as
    // "Owner" or "Membre", call group_custom_role_list on the group first.
    std::int64_t role_id(const std::string& group_id, const std::string& name) {
        return conn
            ->query_one("SELECT id FROM group_custom_roles WHERE group_id = ? AND name = ? LIMIT 1", group_id, name)
            ->i64(0);
    }
    // Arguments shared by assign and unassign. No group is sent: the role id determines it.
    json role_call(std::int32_t caller, std::int64_t role, std::int32_t target) {
        return {{"token", token(caller)}, {"roleId", role}, {"targetUserId", target}};
    }
};

TEST_F(CustomRolesTest, ListingSeedsRepairsOwnerAndReadsKeys) {
    const auto owner = user("owner");
    const auto plain = user("plain");
    const auto staff = user("staff");
    group("G", owner);
    member("G", plain);
    make_platform_admin(staff);

    const auto roles = ok("group_custom_role_list", {{"token", token(plain)}, {"groupId", "  G "}});
    // The test has created no role, so all five come from the listing itself, and a plain member's
    // call is enough to trigger it. The spaces around the group id are trimmed.
    ASSERT_EQ(roles.size(), 5U);
    EXPECT_EQ(roles[0]["name"], "Owner");
    // Nobody assigned the role: listing also gave "Owner" to the group's owner.
    EXPECT_EQ(roles[0]["memberCount"], 1);
    EXPECT_EQ(roles[3]["position"], 30);
    // A second listing seeds nothing more and returns the same five roles.
    EXPECT_EQ(ok("group_custom_role_list", {{"token", token(plain)}, {"groupId", "G"}}), roles);

    // A renamed Owner role comes back under its name, with its 16 keys, held by the owner.
    sql("UPDATE group_custom_roles SET name = 'Chef' WHERE group_id = 'G' AND name = 'Owner'");
    const auto repaired = ok("group_custom_role_list", {{"token", token(plain)}, {"groupId", "G"}});
    // The Owner role is recognised by its name, so after the rename it counts as missing. The old
    // row is kept as an ordinary role and a new one is added: 5 + 1 = 6.
    ASSERT_EQ(repaired.size(), 6U);
    EXPECT_EQ(repaired[0]["name"], "Chef");
    EXPECT_EQ(repaired[1]["name"], "Owner");
    EXPECT_EQ(repaired[1]["permissions"].size(), 16U);
    EXPECT_EQ(repaired[1]["memberCount"], 1);

    // A platform admin outside the group manages its roles but does not list them.
    EXPECT_EQ(err("group_custom_role_list", {{"token", token(staff)}, {"groupId", "G"}}),
              "Tu n'es pas membre de ce groupe");
    auto ctx = test::routine_ctx(*backend_);
    // The check returns the rank it was passed under. A platform admin gets "admin" here even
    // though he is not a member of G.
    EXPECT_EQ(require_group_manage_roles(ctx, "G", staff), "admin");
    EXPECT_EQ(require_group_manage_roles(ctx, "G", owner), "owner");

    // Keys of Membre and Nouvel arrivant, each once, in byte order; an unreadable list adds none.
    ok("group_custom_role_assign", role_call(owner, role_id("G", "Membre"), plain));
    const auto newcomer = role_id("G", "Nouvel arrivant");
    ok("group_custom_role_assign", role_call(owner, newcomer, plain));
    const auto broken = create_role(owner, "G", "Cassé", json::array());
    // The doubled braces are fmt escapes, so the stored value is an object with one field "a":
    // valid JSON, but not a list of keys. SQL is needed because the create command stores a
    // filtered list.
    sql(fmt::format("UPDATE group_custom_roles SET permissions_json = '{{\"a\":1}}' WHERE id = {}", broken));
    ok("group_custom_role_assign", role_call(owner, broken, plain));
    EXPECT_EQ(has_group_permission(ctx, "G", plain),
              (std::vector<std::string>{"connect_voice", "invite_create", "read_message_history", "send_messages",
                                        "speak_voice", "use_emoji"}));
    // Loading the role directly gives no keys either, rather than an error.
    EXPECT_EQ(load_group_custom_role(ctx, broken).permissions.size(), 0U);

    const auto held =
        ok("group_member_custom_roles_list", {{"token", token(plain)}, {"groupId", "G"}, {"targetUserId", plain}});
    // Membre, Nouvel arrivant and Cassé: a role whose keys cannot be read still counts as held.
    EXPECT_EQ(held.size(), 3U);
    // A target outside the group yields an empty list, whereas a caller outside it is refused.
    EXPECT_EQ(
        ok("group_member_custom_roles_list", {{"token", token(plain)}, {"groupId", "G"}, {"targetUserId", staff}}),
        json::array());
}

// Who may hand out what: group owners, group admins and platform admins reach
// every key; a member who manages roles through a custom role reaches only
// the keys he holds; "Owner" moves only by the owner or a platform admin.
TEST_F(CustomRolesTest, EscalationTable) {
    const auto owner = user("owner");
    const auto admin = user("admin");
    const auto holder = user("holder");
    const auto target = user("target");
    const auto staff = user("staff");
    group("G", owner);
    member("G", admin, "admin");
    member("G", holder);
    member("G", target);
    make_platform_admin(staff);
    // Called for its side effect: it seeds the default roles, without which the lookups of "Owner"
    // and "Admin" below would find no row.
    ok("group_custom_role_list", {{"token", token(owner)}, {"groupId", "G"}});
    // These three keys set the holder's reach. "Aide" with send_messages lies within it;
    // manage_guild and the 15 keys of "Admin" do not.
    const auto manager_role = create_role(owner, "G", "Gestion", json{"manage_roles", "send_messages", "kick_members"});
    ok("group_custom_role_assign", role_call(owner, manager_role, holder));
    const auto helper = create_role(owner, "G", "Aide", json{"send_messages"});
    const auto owner_role = role_id("G", "Owner");
    const auto admin_role = role_id("G", "Admin");
    // One text serves both for lacking manage_roles and for reaching beyond one's own keys. The
    // table keeps pointers into this string, so it has to outlive the cases and stay unchanged.
    const std::string refused = "Permission insuffisante (manage_roles requis)";

    // A row holds one caller and the expected outcome of six actions, run in this order. An empty
    // string means success, other text is the exact error.
    struct Case {
        const char* name;
        std::int32_t caller;
        const char* grant_guild;   // create a role with manage_guild
        const char* give_owner;    // assign "Owner" to the target
        const char* take_owner;    // unassign "Owner" from the owner
        const char* self_helper;   // self-assign a role within reach
        const char* self_admin;    // self-assign "Admin" (15 keys)
        const char* widen_helper;  // add manage_guild to a role
    };
    // The platform admin may do everything to others, but his two self-assignments fail because he
    // is not a member, not for want of rights.
    const Case cases[] = {
        {"owner", owner, "", "", "", "", "", ""},
        {"admin", admin, "", refused.c_str(), refused.c_str(), "", "", ""},
        {"manage_roles holder", holder, refused.c_str(), refused.c_str(), refused.c_str(), "", refused.c_str(),
         refused.c_str()},
        {"platform admin outside the group", staff, "", "", "", "Cible non membre du groupe",
         "Cible non membre du groupe", ""},
    };
    // Role names are unique within a group and the created roles stay, so each caller needs a
    // fresh name: "Garde 0" for the owner up to "Garde 3" for the platform admin. The number also
    // advances when creation is refused.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto expect = [&](const char* command, const json& args, const std::string& expected) {
            if (expected.empty()) {
                ok(command, args);
            } else {
                EXPECT_EQ(err(command, args), expected) << command;
            }
        };
        expect("group_custom_role_create",
               {{"token", token(c.caller)},
                {"groupId", "G"},
                {"name", "Garde " + std::to_string(n++)},
                {"color", "#123"},
                {"permissions", json{"manage_guild"}}},
               c.grant_guild);
        expect("group_custom_role_assign", role_call(c.caller, owner_role, target), c.give_owner);
        // In the owner's own case this takes the role from him, yet his next three calls succeed:
        // his rights come from owning the group, not from holding "Owner".
        expect("group_custom_role_unassign", role_call(c.caller, owner_role, owner), c.take_owner);
        expect("group_custom_role_assign", role_call(c.caller, helper, c.caller), c.self_helper);
        expect("group_custom_role_assign", role_call(c.caller, admin_role, c.caller), c.self_admin);
        // The holder has just assigned himself this role, so adding manage_guild to it would hand
        // him the key by a detour. That is why changing a role's keys is bound by the same reach
        // as assigning it.
        expect("group_custom_role_update",
               {{"token", token(c.caller)}, {"roleId", helper}, {"permissions", json{"send_messages", "manage_guild"}}},
               c.widen_helper);
        // Put things back for the next caller.
        ok("group_custom_role_update",
           {{"token", token(owner)}, {"roleId", helper}, {"permissions", json{"send_messages"}}});
        // These run whatever the caller achieved, so assigning a role already held and removing
        // one not held must both succeed. The reset of "Aide" just above matters too: with
        // manage_guild left in it, the holder could no longer assign it to himself.
        ok("group_custom_role_assign", role_call(owner, owner_role, owner));
        ok("group_custom_role_unassign", role_call(owner, owner_role, target));
    }
    // The holder never got more than he had.
    auto ctx = test::routine_ctx(*backend_);
    // The keys of "Gestion" together with those of "Aide", whose send_messages is already among
    // them, so still three.
    EXPECT_EQ(has_group_permission(ctx, "G", holder),
              (std::vector<std::string>{"kick_members", "manage_roles", "send_messages"}));
    // A plain member without the key is refused before anything else; an unknown role first.
    EXPECT_EQ(err("group_custom_role_assign", role_call(target, helper, target)), refused);
    // The same caller without rights gets the missing role reported, so the role is looked up
    // before the rights are checked.
    EXPECT_EQ(err("group_custom_role_assign", role_call(target, 999999, target)), "Rôle introuvable");
}

TEST_F(CustomRolesTest, CreateUpdateDelete) {
    const auto owner = user("owner");
    const auto plain = user("plain");
    const auto outsider = user("outsider");
    group("G", owner);
    group("H", owner);
    member("G", plain);

    const auto base = json{{"token", token(owner)}, {"groupId", "G"}, {"color", ""}, {"permissions", json::array()}};
    // Copies the base arguments and overrides the given top-level keys, leaving the base
    // untouched. The base has no name, so each use supplies one; passing a token replaces the
    // owner's.
    const auto with = [&](json changes) {
        auto args = base;
        for (auto& [key, value] : changes.items()) args[key] = value;
        return args;
    };
    struct Case {
        const char* name;
        json args;
        std::string expected;  // an error text, or empty for success
    };
    // In UTF-8 this is 120 bytes but 60 characters, so the first case passes only if the limit
    // counts characters. One more "x" makes 61 and is refused.
    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty += "é";
    const Case cases[] = {
        {"60 accented letters", with({{"name", sixty}}), ""},
        {"61 characters", with({{"name", sixty + "x"}}), "Le nom du rôle ne peut pas dépasser 60 caractères"},
        {"spaces only", with({{"name", "   "}}), "Le nom du rôle est obligatoire"},
        {"bad name before rights", with({{"name", ""}, {"token", token(outsider)}}), "Le nom du rôle est obligatoire"},
        {"group of spaces", with({{"name", "x"}, {"groupId", "  "}}), "Groupe manquant"},
        {"bad colour", with({{"name", "x"}, {"color", "#12"}}), "Couleur invalide (format #RGB ou #RRGGBB attendu)"},
        {"outsider", with({{"name", "x"}, {"token", token(outsider)}}), "Tu n'es pas membre de ce groupe"},
        {"plain member", with({{"name", "x"}, {"token", token(plain)}}),
         "Permission insuffisante (manage_roles requis)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expected.empty()) {
            ok("group_custom_role_create", c.args);
        } else {
            EXPECT_EQ(err("group_custom_role_create", c.args), c.expected);
        }
    }
    // Of the eight cases only the first stored a role. It also shows that creating a role does not
    // seed the default ones, as listing does.
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_custom_roles WHERE group_id = 'G'"), 1);

    // Fields as stored: trimmed name, keys sorted once, emoji of 4 kept and of 5 dropped, next position.
    const auto role = ok("group_custom_role_create",
                         with({{"name", "  Veille  "},
                               {"color", "#ABC"},
                               {"permissions", json{"use_emoji", "ban_members", "use_emoji", "Ban_Members", "x"}},
                               {"emoji", "abcd"}}));
    EXPECT_EQ(role["name"], "Veille");
    EXPECT_EQ(role["color"], "#ABC");
    // Five entries went in: the repeated use_emoji is kept once, while "Ban_Members" is dropped
    // because keys match by case, and "x" because it is unknown. Unknown keys raise no error.
    EXPECT_EQ(role["permissions"], (json{"ban_members", "use_emoji"}));
    EXPECT_EQ(role["position"], 1);
    EXPECT_EQ(role["emoji"], "abcd");
    EXPECT_EQ(role["autoOnJoin"], false);
    EXPECT_EQ(role["memberCount"], 0);
    // An emoji that is too long does not fail the call: the role is created without one. "Cinq" is
    // needed again below as the name already taken.
    EXPECT_TRUE(ok("group_custom_role_create", with({{"name", "Cinq"}, {"emoji", "abcde"}}))["emoji"].is_null());
    EXPECT_EQ(err("group_custom_role_create", with({{"name", "Veille"}})),
              "Erreur création rôle : un rôle de ce groupe porte déjà ce nom.");
    // The same name is accepted in another group, as names are unique per group.
    ok("group_custom_role_create", with({{"name", "Veille"}, {"groupId", "H"}}));

    // Update: only the given fields change; an empty emoji removes it; a taken name fails.
    const auto id = role["id"].get<std::int64_t>();
    // Negative positions are accepted and stored as given.
    const auto moved = ok("group_custom_role_update", {{"token", token(owner)}, {"roleId", id}, {"position", -3}});
    EXPECT_EQ(moved["position"], -3);
    EXPECT_EQ(moved["permissions"], role["permissions"]);
    EXPECT_EQ(moved["emoji"], "abcd");
    // Comparing the whole object shows what an empty string does per field: the emoji becomes null
    // while the colour falls back to the default grey. The position of -3 survives from the
    // previous call.
    EXPECT_EQ(ok("group_custom_role_update", {{"token", token(owner)}, {"roleId", id}, {"emoji", ""}, {"color", ""}}),
              (json{{"id", id},
                    {"groupId", "G"},
                    {"name", "Veille"},
                    {"color", "#9ca3af"},
                    {"permissions", json{"ban_members", "use_emoji"}},
                    {"position", -3},
                    {"memberCount", 0},
                    {"autoOnJoin", false},
                    {"emoji", nullptr}}));
    EXPECT_EQ(err("group_custom_role_update", {{"token", token(owner)}, {"roleId", id}, {"name", "Cinq"}}),
              "Erreur mise à jour rôle : un rôle de ce groupe porte déjà ce nom.");
    // An outsider asking for an unknown role learns that it does not exist, so here too the role
    // is looked up before the membership.
    EXPECT_EQ(err("group_custom_role_update", {{"token", token(outsider)}, {"roleId", 424242}}), "Rôle introuvable");

    // Delete takes the assignments with the role; a second delete finds nothing.
    ok("group_custom_role_assign", {{"token", token(owner)}, {"roleId", id}, {"targetUserId", plain}});
    EXPECT_EQ(err("group_custom_role_assign", {{"token", token(owner)}, {"roleId", id}, {"targetUserId", outsider}}),
              "Cible non membre du groupe");
    ok("group_custom_role_delete", {{"token", token(owner)}, {"roleId", id}});
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM group_member_custom_roles WHERE role_id = {}", id)), 0);
    EXPECT_EQ(err("group_custom_role_delete", {{"token", token(owner)}, {"roleId", id}}), "Rôle introuvable");

    // Fifty roles per group, counted before the insert.
    for (auto k = count("SELECT COUNT(*) FROM group_custom_roles WHERE group_id = 'G'"); k < 50; ++k)
        ok("group_custom_role_create", with({{"name", "R" + std::to_string(k)}}));
    // The loop starts from the real count, so it reaches 50 whatever the steps above left. With
    // the 60-letter role and "Cinq" remaining, it adds R2 to R49, 48 roles, and this one would be
    // the 51st.
    EXPECT_EQ(err("group_custom_role_create", with({{"name", "Trop"}})), "Limite atteinte (50 rôles par groupe)");
}

}  // namespace
}  // namespace qzn
