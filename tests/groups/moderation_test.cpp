#include <gtest/gtest.h>

#include <cctype>
#include <map>

#include "membership_support.hpp"

namespace qzn {
namespace {

class ModerationTest : public test::MembershipTest {
protected:
    // One group "G" with a member of each rank and a platform admin outside.
    void seed() {
        owner = user("owner");
        admin = user("admin");
        admin2 = user("admin2");
        moderator = user("moderator");
        moderator2 = user("moderator2");
        plain = user("plain");
        plain2 = user("plain2");
        staff = user("staff");
        group("G", owner);
        member("G", admin, "Admin");
        member("G", admin2, "admin");
        member("G", moderator, "moderator");
        member("G", moderator2, "moderator");
        member("G", plain);
        member("G", plain2);
        make_platform_admin(staff);
    }
    std::int32_t by_name(char who) const {
        switch (who) {
            case 'O': return owner;
            case 'A': return admin;
            case 'a': return admin2;
            case 'M': return moderator;
            case 'm': return moderator2;
            case 'P': return plain;
            case 'p': return plain2;
            default: return staff;
        }
    }
    std::int32_t owner = 0, admin = 0, admin2 = 0, moderator = 0, moderator2 = 0, plain = 0, plain2 = 0, staff = 0;
};

// Caller × target × command: who may set whose role, kick and ban. O owner,
// A/a admins, M/m moderators, P/p members, S a platform admin outside.
TEST_F(ModerationTest, RankTable) {
    struct Case {
        const char* command;
        char caller;
        char target;
        const char* role;   // set-role only
        const char* after;  // target's role afterwards ("none": removed)
        const char* refusal = nullptr;
    };
    const char* denied = "Permission insuffisante";
    const Case cases[] = {
        {"group_member_set_role", 'O', 'P', "Moderator ", "moderator"},
        {"group_member_set_role", 'O', 'A', "member", "member"},
        {"group_member_set_role", 'O', 'P', "owner", "member", denied},
        {"group_member_set_role", 'O', 'O', "admin", "owner", "Tu ne peux pas te cibler toi-même"},
        {"group_member_set_role", 'A', 'P', "admin", "admin"},
        {"group_member_set_role", 'A', 'M', "mod", "member"},
        {"group_member_set_role", 'A', 'a', "member", "admin", denied},
        {"group_member_set_role", 'A', 'O', "member", "owner", denied},
        {"group_member_set_role", 'M', 'P', "moderator", "member", denied},
        {"group_member_set_role", 'P', 'p', "member", "member", denied},
        {"group_member_set_role", 'S', 'A', "moderator", "moderator"},
        {"group_member_set_role", 'S', 'O', "admin", "owner", denied},
        {"group_member_set_role", 'S', 'P', "owner", "member", denied},
        {"group_kick_member", 'M', 'P', nullptr, "none"},
        {"group_kick_member", 'M', 'm', nullptr, "moderator", denied},
        {"group_kick_member", 'M', 'A', nullptr, "Admin", denied},
        {"group_kick_member", 'A', 'M', nullptr, "none"},
        {"group_kick_member", 'A', 'O', nullptr, "owner", denied},
        {"group_kick_member", 'P', 'p', nullptr, "member", denied},
        {"group_kick_member", 'S', 'A', nullptr, "none"},
        {"group_kick_member", 'S', 'O', nullptr, "owner", denied},
        {"group_kick_member", 'O', 'O', nullptr, "owner", "Tu ne peux pas te cibler toi-même"},
        {"group_ban_member", 'M', 'P', nullptr, "member", denied},
        {"group_ban_member", 'A', 'a', nullptr, "admin", denied},
        {"group_ban_member", 'A', 'M', nullptr, "none"},
        {"group_ban_member", 'O', 'A', nullptr, "none"},
        {"group_ban_member", 'S', 'O', nullptr, "owner", denied},
        {"group_ban_member", 'S', 'P', nullptr, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {} -> {}", c.command, c.caller, c.target));
        sql("DELETE FROM users");
        sql("DELETE FROM `groups`");
        sql("DELETE FROM group_members");
        sql("DELETE FROM group_bans");
        seed();
        const auto target = by_name(c.target);
        json args = {{"token", token(by_name(c.caller))}, {"groupId", "G"}, {"userId", std::to_string(target)}};
        if (c.role) args["role"] = c.role;
        const auto result = call(c.command, args);
        if (c.refusal) {
            EXPECT_EQ(result.error(), c.refusal);
        } else {
            EXPECT_TRUE(result.ok) << result.error();
        }
        EXPECT_EQ(role("G", target), c.after);
    }
}

// A caller whose right in the group comes from his platform role acts as
// staff: he never reaches a staff peer, a higher staff rank or the owner
// account. The group's own leaders keep their powers over every member.
TEST_F(ModerationTest, PlatformStaffMeetTheStaffRankRule) {
    const std::string outranked = "Autorité insuffisante sur ce compte staff.";
    const std::string denied = "Permission insuffisante";
    seed();
    const auto founder = user("founder");     // the owner account, outside the group
    const auto chief = user("chief");         // a super admin, plain member
    const auto peer = user("peer");           // a platform admin, plain member
    const auto helper = user("helper");       // moderation staff, plain member
    const auto leader = user("leader");       // a platform admin who is a group admin
    const auto top_admin = user("topadmin");  // a super admin who is a group admin
    exec("UPDATE users SET tier = 'owner' WHERE id = ?", founder);
    exec("UPDATE users SET staff_role = 'super_admin' WHERE id IN (?, ?)", chief, top_admin);
    exec("UPDATE users SET staff_role = 'moderation' WHERE id = ?", helper);
    make_platform_admin(peer);
    make_platform_admin(leader);
    member("G", chief);
    member("G", peer);
    member("G", helper);
    member("G", leader, "admin");
    member("G", top_admin, "admin");
    ok("group_custom_role_seed_defaults", {{"token", token(owner)}, {"groupId", "G"}});
    const auto role_id = [&](const std::string& name) {
        return count("SELECT id FROM group_custom_roles WHERE group_id = 'G' AND name = '" + name + "'");
    };
    const auto owner_role = role_id("Owner");
    const auto member_role = role_id("Membre");
    struct Case {
        std::string command;
        std::int32_t caller;
        std::int32_t target;
        std::string refusal;    // empty: allowed
        std::int64_t role = 0;  // custom-role commands only
    };
    const Case cases[] = {
        // The faults found: a platform admin outside the group banning the
        // owner account and kicking a super admin.
        {"group_ban_member", staff, founder, outranked},
        {"group_kick_member", staff, chief, outranked},
        {"group_kick_member", staff, peer, outranked},
        {"group_member_set_role", staff, chief, outranked},
        {"group_ban_member", staff, helper, ""},
        {"group_unban_member", staff, founder, outranked},
        {"group_unban_member", staff, helper, ""},
        {"group_custom_role_assign", staff, chief, outranked, member_role},
        {"group_custom_role_unassign", staff, founder, outranked, member_role},
        {"group_custom_role_assign", staff, plain, "", member_role},
        // A group admin who is a platform admin: over members ranked below
        // him his group role serves, past it he acts as staff.
        {"group_kick_member", leader, chief, ""},
        {"group_member_set_role", leader, admin2, ""},
        {"group_kick_member", leader, top_admin, outranked},
        {"group_custom_role_assign", leader, chief, "", member_role},
        {"group_custom_role_assign", leader, chief, outranked, owner_role},
        // The group's own leaders, whatever the member's staff rank.
        {"group_kick_member", moderator, chief, ""},
        {"group_ban_member", owner, founder, ""},
        {"group_ban_member", owner, top_admin, ""},
        {"group_kick_member", admin, peer, ""},
        {"group_custom_role_assign", owner, helper, "", owner_role},
        // The group's owner stays out of reach of everybody here.
        {"group_kick_member", staff, owner, denied},
    };
    // Each case starts from the seeded group: the target keeps his place,
    // without a ban or custom role.
    std::map<std::int32_t, std::string> places;
    for (const auto& c : cases) places[c.target] = role("G", c.target);
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {} -> {}", c.command, c.caller, c.target));
        exec("DELETE FROM group_members WHERE group_id = 'G' AND user_id = ?", c.target);
        if (places[c.target] != "none") member("G", c.target, places[c.target]);
        exec("DELETE FROM group_bans WHERE user_id = ?", c.target);
        exec("DELETE FROM group_member_custom_roles WHERE user_id = ?", c.target);
        const bool custom = c.command.starts_with("group_custom_role");
        json args = {{"token", token(c.caller)}};
        if (custom) {
            args["roleId"] = c.role;
            args["targetUserId"] = c.target;
        } else {
            args["groupId"] = "G";
            args["userId"] = std::to_string(c.target);
        }
        if (c.command == "group_member_set_role") args["role"] = "member";
        if (c.command == "group_unban_member")
            exec("INSERT INTO group_bans (group_id, user_id, banned_by) VALUES ('G', ?, ?)", c.target, owner);
        if (c.command == "group_custom_role_unassign")
            exec("INSERT INTO group_member_custom_roles (group_id, user_id, role_id) VALUES ('G', ?, ?)", c.target,
                 c.role);
        const auto before = role("G", c.target);
        const auto bans_before = count("SELECT COUNT(*) FROM group_bans");
        const auto assigned_before = count("SELECT COUNT(*) FROM group_member_custom_roles");
        const auto result = call(c.command, args);
        if (c.refusal.empty()) {
            EXPECT_TRUE(result.ok) << result.error();
            continue;
        }
        EXPECT_EQ(result.error(), c.refusal);
        EXPECT_EQ(role("G", c.target), before);
        EXPECT_EQ(count("SELECT COUNT(*) FROM group_bans"), bans_before);
        EXPECT_EQ(count("SELECT COUNT(*) FROM group_member_custom_roles"), assigned_before);
    }
}

// The account of the configured owner address is the owner account from the
// moment it exists, whether or not a staff call has written its role since:
// a platform admin outside the groups neither bans it from one nor kicks it
// from another, nor changes its place in a third.
TEST_F(ModerationTest, TheConfiguredOwnerIsOutOfStaffReachBeforeAnyPin) {
    seed();
    const auto& address = backend_->runtime.settings.owner_email;
    ASSERT_FALSE(address.empty());
    // Stored in capitals, as an address written before e-mails were folded.
    std::string stored = address;
    for (auto& c : stored) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto founder = test::seed_user(*conn, "founder", stored);
    group("H", owner);
    member("H", founder);
    member("H", plain);
    member("G", founder, "moderator");
    struct Case {
        std::string command;
        std::string group;
    };
    const Case cases[] = {{"group_ban_member", "G"}, {"group_kick_member", "H"}, {"group_member_set_role", "G"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        json args = {{"token", token(staff)}, {"groupId", c.group}, {"userId", std::to_string(founder)}};
        if (c.command == "group_member_set_role") args["role"] = "member";
        EXPECT_EQ(err(c.command, args), "Autorité insuffisante sur ce compte staff.");
    }
    EXPECT_EQ(role("G", founder), "moderator");
    EXPECT_EQ(role("H", founder), "member");
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_bans"), 0);
    // Another account is still within the admin's reach.
    EXPECT_EQ(ok("group_kick_member", {{"token", token(staff)}, {"groupId", "H"}, {"userId", std::to_string(plain)}}),
              nullptr);
    EXPECT_EQ(role("H", plain), "none");
}

TEST_F(ModerationTest, BanUnbanRejoinKeepsNoOldCustomRole) {
    seed();
    ok("group_custom_role_seed_defaults", {{"token", token(owner)}, {"groupId", "G"}});
    sql("INSERT INTO group_member_custom_roles (group_id, user_id, role_id) SELECT 'G', " + std::to_string(plain) +
        ", id FROM group_custom_roles WHERE name = 'Admin'");
    ok("group_ban_member", {{"token", token(owner)},
                            {"groupId", "G"},
                            {"userId", "+" + std::to_string(plain)},
                            {"reason", std::string(600, 'x')},
                            {"durationDays", 7}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_member_custom_roles WHERE user_id = " + std::to_string(plain)), 0);
    EXPECT_EQ(count("SELECT CHAR_LENGTH(reason) FROM group_bans"), 500);
    EXPECT_EQ(count("SELECT TIMESTAMPDIFF(DAY, banned_at, expires_at) FROM group_bans"), 7);
    const auto bans = ok("group_bans_list", {{"token", token(owner)}, {"groupId", "G"}});
    ASSERT_EQ(bans.size(), 1U);
    EXPECT_EQ(bans[0]["user_id"], std::to_string(plain));
    EXPECT_EQ(bans[0]["banned_by_pseudo"], "owner");
    EXPECT_EQ(err("group_bans_list", {{"token", token(moderator)}, {"groupId", "G"}}), "Permission insuffisante");
    EXPECT_EQ(err("group_join_by_id", {{"token", token(plain)}, {"groupId", "G"}}), "Tu es banni de ce groupe");

    ok("group_unban_member", {{"token", token(owner)}, {"groupId", "G"}, {"userId", std::to_string(plain)}});
    EXPECT_EQ(ok("group_bans_list", {{"token", token(owner)}, {"groupId", "G"}}).size(), 0U);
    ok("group_join_by_id", {{"token", token(plain)}, {"groupId", "G"}});
    EXPECT_EQ(text("SELECT GROUP_CONCAT(r.name) FROM group_member_custom_roles a JOIN group_custom_roles r ON r.id = "
                   "a.role_id WHERE a.user_id = " +
                   std::to_string(plain)),
              "Nouvel arrivant");
}

TEST_F(ModerationTest, ArgumentOrder) {
    seed();
    const auto t = token(owner);
    EXPECT_EQ(err("group_kick_member", {{"token", ""}, {"groupId", " "}, {"userId", ""}}), "Groupe manquant");
    EXPECT_EQ(err("group_kick_member", {{"token", ""}, {"groupId", "G"}, {"userId", " "}}), "Utilisateur manquant");
    EXPECT_EQ(err("group_kick_member", {{"token", " "}, {"groupId", "G"}, {"userId", "1"}}),
              "Session expirée, reconnecte-toi");
    EXPECT_EQ(err("group_kick_member", {{"token", t}, {"groupId", "G"}, {"userId", "12a"}}), "user_id invalide");
    EXPECT_EQ(err("group_kick_member", {{"token", token(plain)}, {"groupId", "G"}, {"userId", "abc"}}),
              "Permission insuffisante");
    EXPECT_EQ(err("group_unban_member", {{"token", t}, {"groupId", "G"}, {"userId", ""}}), "user_id invalide");
    EXPECT_EQ(err("group_member_set_role", {{"token", t}, {"groupId", "G"}, {"userId", "99999999999"}, {"role", "x"}}),
              "user_id invalide");
    EXPECT_EQ(ok("group_kick_member", {{"token", t}, {"groupId", "G"}, {"userId", "424242"}}), nullptr);
}

TEST_F(ModerationTest, TransferLeavesOneOwner) {
    seed();
    const json args = {{"token", token(owner)}, {"groupId", "G"}, {"newOwnerPseudo", "  PLAIN "}};
    EXPECT_EQ(err("group_transfer_ownership", {{"token", token(admin)}, {"groupId", "G"}, {"newOwnerPseudo", "plain"}}),
              "Réservé au propriétaire du groupe ou Owner Qu3nzo.");
    EXPECT_EQ(
        err("group_transfer_ownership", {{"token", token(owner)}, {"groupId", "G"}, {"newOwnerPseudo", "Qu3 nzo"}}),
        "Transférer à Qu3nzo est réservé au staff Qu3nzo.");
    EXPECT_EQ(
        err("group_transfer_ownership", {{"token", token(owner)}, {"groupId", "G"}, {"newOwnerPseudo", "Nobody"}}),
        "Utilisateur « Nobody » introuvable.");
    EXPECT_EQ(err("group_transfer_ownership", {{"token", token(owner)}, {"groupId", "G"}, {"newOwnerPseudo", "owner"}}),
              "Tu es déjà propriétaire (rien à transférer).");
    // Only the name itself, its letters in any case, is the new owner: not a
    // name the names' collation takes for it.
    for (const std::string look_alike : {"pl\u00e1in", "\uff50\uff4c\uff41\uff49\uff4e", "pl\u200bain", "PLA\u0130N"}) {
        EXPECT_EQ(err("group_transfer_ownership",
                      {{"token", token(owner)}, {"groupId", "G"}, {"newOwnerPseudo", look_alike}}),
                  "Utilisateur « " + look_alike + " » introuvable.");
    }
    EXPECT_EQ(role("G", owner), "owner");
    ok("group_transfer_ownership", args);
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_members WHERE group_id = 'G' AND role = 'owner'"), 1);
    EXPECT_EQ(role("G", plain), "owner");
    EXPECT_EQ(role("G", owner), "admin");
    EXPECT_EQ(count("SELECT created_by FROM `groups` WHERE id = 'G'"), plain);

    // The platform owner hands it to the platform.
    sql("UPDATE users SET tier = 'owner' WHERE id = " + std::to_string(staff));
    ok("group_transfer_ownership", {{"token", token(staff)}, {"groupId", "G"}, {"newOwnerPseudo", "QU3NZO"}});
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_members WHERE group_id = 'G' AND role = 'owner'"), 0);
    EXPECT_EQ(count("SELECT is_official FROM `groups` WHERE id = 'G'"), 1);
    EXPECT_TRUE(conn->query_one("SELECT created_by FROM `groups` WHERE id = 'G'")->is_null(0));
}

}  // namespace
}  // namespace qzn
