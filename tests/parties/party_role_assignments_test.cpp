/*
 * Checks who may give, take away and list the roles of a party. The tests start from a party with
 * its default roles, change assignments through the commands, and read party_role_members to see
 * what was really stored. Giving a role depends on the caller's own permission bits, while the
 * protection of "owner" depends on who is host at that moment. Host changes and the manager's
 * first role are written straight to the tables, since they are the starting point and not what is
 * tested.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>

#include "parties/party_roles.hpp"
#include "party_state_support.hpp"

namespace qzn {
namespace {

constexpr const char* kAssignRefused = "Permission refusée pour cette action.";

class PartyRoleAssignmentsTest : public test::PartyStateTest {
protected:
    // A party of group G hosted by `host_id`, with its four default roles.
    std::int64_t party_with_roles(std::int32_t host_id) {
        const auto id = seed_party(test::PartySeed("G", host_id));
        auto ctx = test::routine_ctx(*backend_);
        // Besides creating the roles, this gives "owner" to host_id, which is why the host heads
        // the assignment list in the last test.
        seed_default_party_roles(ctx, id, host_id);
        return id;
    }
    // Uses count to read a single number, here the role's id. The name has to be one that exists
    // once in the party.
    std::int64_t role(std::int64_t party_id, const std::string& name) {
        return count("SELECT id FROM party_roles WHERE party_id = ? AND name = ?", party_id, name);
    }
    // The argument object is the same for assigning and unassigning, so both commands use it. The
    // caller is identified by a token, the target by a plain user id.
    json change(std::int32_t caller, std::int64_t role_id, std::int32_t target) {
        return {{"token", token(caller)}, {"roleId", role_id}, {"targetUserId", target}};
    }
    // Asks for exactly one row, so a role stored twice for the same user also counts as a failure.
    bool holds(std::int64_t party_id, std::int32_t user_id, std::int64_t role_id) {
        return count("SELECT COUNT(*) FROM party_role_members WHERE party_id = ? AND user_id = ? AND role_id = ?",
                     party_id, user_id, role_id) == 1;
    }
};

TEST_F(PartyRoleAssignmentsTest, GivingARoleNeedsManageRolesAndTheBitsItCarries) {
    const auto host = user("host");
    const auto manager = user("manager");
    const auto fan = user("fan");
    const auto stranger = user("stranger");
    plain_group("G", "Guilde");
    const auto id = party_with_roles(host);
    join_row(id, manager);
    // Inserted directly, so the manager's rights don't depend on the command under test.
    join_row(id, fan);
    exec("INSERT INTO party_role_members (party_id, user_id, role_id) VALUES (?, ?, ?)", id, manager,
         role(id, "admin"));
    const auto owner = role(id, "owner");
    const auto moderator = role(id, "modérateur");
    // A role carrying a bit that "admin" lacks, so the manager can't give it at first.
    const auto server = party_role(id, "serveur", 64);

    struct Case {
        const char* name;
        std::int32_t caller;
        std::int64_t role_id;
        std::int32_t target;
        const char* error;  // nullptr: given
    };
    // The first rows fix the order of checks: an unknown role is reported even to a stranger, and
    // membership comes before permission. Refused cases also require that the target doesn't hold
    // the role, so the refusals for fan come before the host gives him "owner". The manager gets
    // "serveur" last, or he would no longer lack its bit in the earlier case.
    const Case cases[] = {
        {"no such role", stranger, 987654, fan, "Rôle introuvable."},
        {"caller outside the party", stranger, moderator, fan, "Tu n'es pas membre de cette partie."},
        {"member without MANAGE_ROLES", fan, moderator, fan, kAssignRefused},
        {"target outside the party", manager, moderator, stranger, "Cible non membre de la partie."},
        {"manager gives a role within his bits", manager, moderator, fan, nullptr},
        {"manager gives the same role again", manager, moderator, fan, nullptr},
        {"manager gives owner", manager, owner, fan, kAssignRefused},
        {"manager gives a bit he lacks", manager, server, fan, kAssignRefused},
        {"host gives owner", host, owner, fan, nullptr},
        {"host gives any bit", host, server, manager, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = call("party_role_assign", change(c.caller, c.role_id, c.target));
        if (c.error) {
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.error(), c.error);
            EXPECT_FALSE(holds(id, c.target, c.role_id));
        } else {
            EXPECT_TRUE(result.ok) << result.error();
            EXPECT_TRUE(holds(id, c.target, c.role_id));
        }
    }
    // The manager holds MANAGE_SERVER now: ADMIN-less, he may hand it on.
    EXPECT_TRUE(ok("party_role_unassign", change(host, server, fan)).is_null());
    EXPECT_TRUE(ok("party_role_assign", change(manager, server, fan)).is_null());
}

TEST_F(PartyRoleAssignmentsTest, OwnerStaysWithTheCurrentHost) {
    const auto creator = user("creator");
    const auto heir = user("heir");
    plain_group("G", "Guilde");
    const auto id = party_with_roles(creator);
    join_row(id, heir);
    const auto owner = role(id, "owner");
    const auto moderator = role(id, "modérateur");

    EXPECT_EQ(err("party_role_unassign", change(creator, owner, creator)),
              "Impossible de retirer le rôle host au créateur de la partie.");
    EXPECT_EQ(err("party_role_unassign", change(creator, 987654, creator)), "Rôle introuvable.");
    // A role not held is no error.
    EXPECT_TRUE(ok("party_role_unassign", change(creator, moderator, heir)).is_null());

    // After a transfer "owner" can be taken from the former host.
    ok("party_role_assign", change(creator, owner, heir));
    // The transfer changes the host column alone. Both users hold "owner" at this point, so what
    // follows depends on the host column and not on the role.
    exec("UPDATE group_parties SET host_user_id = ? WHERE id = ?", heir, id);
    EXPECT_TRUE(ok("party_role_unassign", change(heir, owner, creator)).is_null());
    EXPECT_FALSE(holds(id, creator, owner));
    // The protection has moved with the host column: the heir can't lose "owner" now, although the
    // message still speaks of the creator.
    EXPECT_EQ(err("party_role_unassign", change(heir, owner, heir)),
              "Impossible de retirer le rôle host au créateur de la partie.");
}

TEST_F(PartyRoleAssignmentsTest, AssignmentListIsOrderedByUserThenRole) {
    const auto host = user("host");
    const auto fan = user("fan");
    const auto neighbour = user("neighbour");
    const auto outsider = user("outsider");
    plain_group("G", "Guilde");
    member("G", neighbour);
    const auto id = party_with_roles(host);
    join_row(id, fan);
    const auto admin = role(id, "admin");
    const auto moderator = role(id, "modérateur");
    // The moderator role is given first but listed last: the order comes from the role ids, not
    // from the time of assignment.
    ok("party_role_assign", change(host, moderator, fan));
    ok("party_role_assign", change(host, admin, fan));

    const auto list = ok("party_role_members_list", on_party(neighbour, id));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], (json{{"party_id", id}, {"user_id", host}, {"role_id", role(id, "owner")}, {"pseudo", "host"}}));
    EXPECT_EQ(list[1]["user_id"], fan);
    EXPECT_EQ(list[1]["role_id"], admin);
    EXPECT_EQ(list[2]["role_id"], moderator);

    EXPECT_EQ(err("party_role_members_list", on_party(outsider, id)), "Tu n'as pas accès à cette partie.");
    EXPECT_EQ(err("party_role_members_list", on_party(outsider, 987654)), "Partie introuvable.");
    // seed_party alone creates no roles, so the list is empty. Public visibility is what lets the
    // outsider read it, after being refused on the other party.
    const auto empty = seed_party(test::PartySeed("G", host).with_visibility("public"));
    EXPECT_EQ(ok("party_role_members_list", on_party(outsider, empty)), json::array());
}

}  // namespace
}  // namespace qzn
