// The staff hierarchy on every staff action that targets an account: nobody
// acts on an account whose staff rank is at or above his own, and the owner
// account (by role or by tier) is never a target.
#include <gtest/gtest.h>

#include "staff_fixture.hpp"

namespace qzn {
namespace {

const std::string kOutranked = "Autorité insuffisante sur ce compte staff.";

class StaffRankTest : public test::StaffFixture {
protected:
    void SetUp() override {
        StaffFixture::SetUp();
        // A second moderator and admin (peers of the callers), and the owner
        // account known by its tier alone.
        for (const char* name : {"moderation2", "admin2", "founder"}) {
            ids[name] = test::seed_user(*conn, name, std::string(name) + "@example.test");
        }
        conn->exec("UPDATE users SET staff_role = 'moderation' WHERE id = ?", ids["moderation2"]);
        conn->exec("UPDATE users SET staff_role = 'admin' WHERE id = ?", ids["admin2"]);
        conn->exec("UPDATE users SET tier = 'owner' WHERE id = ?", ids["founder"]);
    }
    std::int64_t sanction_on(const std::string& who) {
        conn->exec(
            "INSERT INTO user_sanctions (target_user_id, scope, reason, created_by, created_by_is_staff) VALUES "
            "(?, 'post', 'x', ?, 1)",
            ids[who], ids["owner"]);
        return conn->query_one("SELECT MAX(id) FROM user_sanctions")->i64(0);
    }
    std::int64_t report_on(const std::string& who) {
        conn->exec(
            "INSERT INTO content_reports (content_kind, content_id, reporter_user_id, target_user_id, category, "
            "reason) VALUES ('post', ?, ?, ?, 'spam', 'r')",
            "rank-" + who, ids["plain"], ids[who]);
        return conn->query_one("SELECT MAX(id) FROM content_reports")->i64(0);
    }
};

TEST_F(StaffRankTest, NobodyActsOnAnAccountRankedAtOrAboveHim) {
    struct Case {
        std::string actor;
        std::string command;
        std::string target;
        json args;          // besides the token and the target
        std::string error;  // empty: allowed
    };
    const json ban = {{"reason", "r"}};
    const Case cases[] = {
        // The fault found: a moderator banning the owner.
        {"moderation", "admin_ban_user", "owner", ban, kOutranked},
        {"moderation", "admin_ban_user", "moderation2", ban, kOutranked},
        {"moderation", "admin_ban_user", "admin", ban, kOutranked},
        {"super_admin", "admin_ban_user", "owner", ban, kOutranked},
        {"owner", "admin_ban_user", "founder", ban, kOutranked},
        {"admin", "admin_ban_user", "moderation2", ban, ""},
        {"moderation", "admin_ban_user", "other", ban, ""},
        {"moderation", "admin_unban_user", "admin", json::object(), kOutranked},
        {"admin", "admin_unban_user", "moderation2", json::object(), ""},
        {"admin", "admin_set_user_tier", "admin2", {{"newTier", "contributor"}}, kOutranked},
        {"admin", "admin_set_user_tier", "founder", {{"newTier", "normal"}}, kOutranked},
        {"super_admin", "admin_set_user_tier", "admin2", {{"newTier", "contributor"}}, ""},
        {"admin", "admin_set_user_trust", "owner", {{"newTrust", 0}}, kOutranked},
        {"admin", "admin_set_user_trust", "third", {{"newTrust", 40}}, ""},
        {"admin", "admin_set_user_verified", "super_admin", {{"verified", true}}, kOutranked},
        {"admin", "admin_set_user_verified", "admin", {{"verified", true}}, kOutranked},
        {"admin", "admin_mark_reviewed", "super_admin", json::object(), kOutranked},
        {"admin", "admin_mark_reviewed", "third", json::object(), ""},
        {"moderation", "admin_sanction_user", "admin", {{"scope", "post"}, {"reason", "r"}}, kOutranked},
        {"moderation", "admin_sanction_user", "third", {{"scope", "post"}, {"reason", "r"}}, ""},
        // Role changes: a super admin may no longer demote the owner, an
        // owner another owner; lowering one's own role stays allowed.
        {"super_admin", "admin_set_staff_role", "owner", {{"newRole", "moderation"}}, kOutranked},
        {"super_admin", "admin_set_staff_role", "super_admin", {{"newRole", "admin"}}, ""},
        {"owner", "admin_set_staff_role", "founder", {{"newRole", "admin"}}, kOutranked},
        {"owner", "admin_set_staff_role", "moderation2", {{"newRole", "admin"}}, ""},
        {"moderation", "admin_delete_user", "founder", json::object(),
         "Autorité insuffisante pour supprimer ce compte staff."},
        {"admin2", "admin_delete_user", "admin", json::object(),
         "Autorité insuffisante pour supprimer ce compte staff."},
    };
    tokens["admin2"] = test::sign_in(*backend_, ids["admin2"], "admin2");
    for (const auto& c : cases) {
        json args = c.args;
        args["token"] = tokens[c.actor];
        args["targetUserId"] = ids[c.target];
        const auto r = call(c.command, args);
        const auto label = c.actor + " " + c.command + " " + c.target;
        if (c.error.empty()) {
            EXPECT_TRUE(r.ok) << label << ": " << r.error();
        } else {
            EXPECT_FALSE(r.ok) << label;
            EXPECT_EQ(r.error(), c.error) << label;
        }
    }
    // Refused actions changed nothing.
    // Of the bans, moderation2's was lifted again: only "other" stays banned.
    EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE trust_banned = 1"), 1);
    EXPECT_EQ(conn->query_one("SELECT staff_role FROM users WHERE id = ?", ids["owner"])->str(0), "owner");
    EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE id = " + std::to_string(ids["admin"])), 1);
}

// Actions reached through a record of the target: a sanction to lift, a
// report whose resolution costs trust. (Deciding a verification request the
// account filed itself is not one.)
TEST_F(StaffRankTest, RecordsOfAHigherRankedAccount) {
    const auto lift = [&](const std::string& actor, std::int64_t id) {
        return call("admin_lift_sanction", {{"token", tokens[actor]}, {"sanctionId", id}});
    };
    EXPECT_EQ(lift("moderation", sanction_on("admin")).error(), kOutranked);
    EXPECT_TRUE(lift("admin", sanction_on("moderation2")).ok);

    const auto owner_trust = trust_of(ids["owner"]);
    const auto resolve = [&](std::int64_t id, json gravity) {
        return call("report_resolve",
                    {{"token", tokens["moderation"]}, {"reportId", id}, {"note", ""}, {"gravity", gravity}});
    };
    const auto on_owner = report_on("owner");
    EXPECT_EQ(resolve(on_owner, 4).error(), kOutranked);
    EXPECT_EQ(conn->query_one("SELECT status FROM content_reports WHERE id = ?", on_owner)->str(0), "open");
    // Closing the report without a penalty does not act on the account.
    EXPECT_TRUE(resolve(on_owner, 0).ok);
    EXPECT_TRUE(resolve(report_on("third"), 2).ok);
    EXPECT_EQ(trust_of(ids["owner"]), owner_trust);
}

}  // namespace
}  // namespace qzn
