#include <gtest/gtest.h>

#include <cctype>
#include <map>

#include "accounts/staff_roles.hpp"
#include "accounts/tiers.hpp"
#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn {
namespace {

using test::seed_user;
using test::sign_in;

class StaffRolesTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_tier_columns(ctx);
        ensure_staff_role_column(ctx);
        auto conn = database().connect();
        conn->exec_text("DELETE FROM users");
        for (const char* role : {"none", "moderation", "admin", "super_admin", "owner"}) {
            auto id = seed_user(*conn, role, std::string(role) + "@example.test");
            if (std::string_view(role) != "none") conn->exec("UPDATE users SET staff_role = ? WHERE id = ?", role, id);
            ids[role] = id;
            tokens[role] = sign_in(*backend_, id, role);
        }
    }
    std::string role_of(std::int32_t id) {
        auto row = database().connect()->query_one("SELECT staff_role FROM users WHERE id = ?", id);
        return row && !row->is_null(0) ? row->str(0) : "NULL";
    }
    std::map<std::string, std::int32_t> ids;
    std::map<std::string, std::string> tokens;
};

TEST_F(StaffRolesTest, ParseIsExactAndCaseSensitive) {
    EXPECT_EQ(parse_staff_role("super_admin"), StaffRole::SuperAdmin);
    for (const char* text : {"", "Admin", " admin", "moderator", "owner "})
        EXPECT_FALSE(parse_staff_role(text)) << text;
}

TEST_F(StaffRolesTest, RequireStaffRoleAdminMinimum) {
    struct Case {
        std::string who;
        std::string expected;  // empty: passes
    };
    const Case cases[] = {
        {"none", "Accès refusé : rôle staff requis."},
        {"moderation", "Accès refusé : rôle staff 'admin' minimum requis."},
        {"admin", ""},
        {"super_admin", ""},
        {"owner", ""},
    };
    auto ctx = test::routine_ctx(*backend_);
    for (const auto& c : cases) {
        try {
            // Surrounding white space is trimmed when the guard reads the token.
            const auto payload = Payload::from_json({{"token", " " + tokens[c.who] + "\n"}});
            EXPECT_EQ(require_staff_role(ctx, Args("test", payload), StaffRole::Admin), ids[c.who]) << c.who;
            EXPECT_EQ(c.expected, "") << c.who;
        } catch (const CommandError& e) {
            EXPECT_EQ(e.what(), c.expected) << c.who;
        }
    }
    EXPECT_THROW(
        {
            try {
                require_staff_role(ctx, SessionToken{"nope"}, StaffRole::Moderation);
            } catch (const CommandError& e) {
                EXPECT_STREQ(e.what(), "Session invalide.");
                throw;
            }
        },
        CommandError);
}

TEST_F(StaffRolesTest, MeStaffRole) {
    EXPECT_EQ(ok("me_staff_role", {{"token", "unknown"}}), nullptr);
    EXPECT_EQ(ok("me_staff_role", {{"token", tokens["none"]}}), nullptr);
    EXPECT_EQ(ok("me_staff_role", {{"token", "  " + tokens["super_admin"] + " "}}), "super_admin");
}

TEST_F(StaffRolesTest, SetStaffRoleDecisionTable) {
    struct Case {
        std::string actor;
        std::string target;
        json new_role;
        std::string expected;  // empty: allowed
    };
    const std::string remove_needs = "Super Admin requis pour retirer un staff.";
    const std::string manage_needs = "Super Admin requis pour gérer Modération/Admin.";
    const std::string owner_only = "Seul l'Owner peut promouvoir Super Admin ou Owner.";
    const std::string own_owner = "Impossible de modifier son propre statut Owner.";
    const Case cases[] = {
        {"none", "none", "not-a-role", "Accès refusé : staff requis."},
        {"moderation", "none", "not-a-role", "Rôle invalide : moderation | admin | super_admin | owner."},
        {"moderation", "none", "Admin", "Rôle invalide : moderation | admin | super_admin | owner."},
        {"moderation", "none", " admin", "Rôle invalide : moderation | admin | super_admin | owner."},
        {"moderation", "none", "admin", manage_needs},
        {"admin", "none", nullptr, remove_needs},
        {"admin", "none", "", remove_needs},
        {"admin", "none", "super_admin", owner_only},
        {"super_admin", "super_admin", "super_admin", owner_only},
        {"super_admin", "none", "owner", owner_only},
        {"owner", "owner", nullptr, own_owner},
        {"owner", "owner", "admin", own_owner},
        {"super_admin", "none", "moderation", ""},
        // Nobody changes the role of an account ranked at or above his own.
        {"super_admin", "owner", "moderation", "Autorité insuffisante sur ce compte staff."},
        {"super_admin", "super_admin", nullptr, ""},
        {"owner", "admin", "owner", ""},
    };
    for (const auto& c : cases) {
        SetUp();
        json args = {{"token", tokens[c.actor]}, {"targetUserId", ids[c.target]}};
        if (!c.new_role.is_null()) args["newRole"] = c.new_role;
        const auto before = role_of(ids[c.target]);
        auto r = call("admin_set_staff_role", args);
        if (c.expected.empty()) {
            ASSERT_TRUE(r.ok) << c.actor << " -> " << c.new_role << ": " << r.error();
            EXPECT_EQ(r.value["user_id"], ids[c.target]);
            EXPECT_EQ(r.value["staff_role"], c.new_role.is_null() ? json(nullptr) : c.new_role);
        } else {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error(), c.expected) << c.actor << " -> " << c.new_role;
            EXPECT_EQ(role_of(ids[c.target]), before);
        }
    }
}

TEST_F(StaffRolesTest, ChangeIsAuditedEvenForMissingTarget) {
    auto v = ok("admin_set_staff_role", {{"token", tokens["owner"]}, {"targetUserId", 999999}, {"newRole", "admin"}});
    EXPECT_EQ(v["staff_role"], nullptr);
    auto row = database().connect()->query_one(
        "SELECT actor_id, target_user, action, before_value, after_value FROM admin_audit_log ORDER BY id DESC LIMIT "
        "1");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->i32(0), ids["owner"]);
    EXPECT_EQ(row->i32(1), 999999);
    EXPECT_EQ(row->str(2), "set_staff_role");
    EXPECT_TRUE(row->is_null(3));
    EXPECT_EQ(row->str(4), "admin");
}

TEST_F(StaffRolesTest, OwnerAccountIsPinnedAgain) {
    auto conn = database().connect();
    auto owner_id = seed_user(*conn, "boss", "Owner@Qu3nzo.Local");
    conn->exec("UPDATE users SET tier = 'contributor' WHERE id = ?", owner_id);
    auto ctx = test::routine_ctx(*backend_);
    ensure_staff_role_column(ctx);
    EXPECT_EQ(role_of(owner_id), "owner");
    EXPECT_EQ(fetch_tier_trust(ctx, owner_id).tier, "official");

    // The owner account is never a staff target; a role changed outside the
    // commands is put back.
    EXPECT_EQ(err("admin_set_staff_role",
                  {{"token", tokens["super_admin"]}, {"targetUserId", owner_id}, {"newRole", "moderation"}}),
              "Autorité insuffisante sur ce compte staff.");
    conn->exec("UPDATE users SET staff_role = 'moderation' WHERE id = ?", owner_id);
    EXPECT_EQ(role_of(owner_id), "moderation");
    ok("me_staff_role", {{"token", tokens["none"]}});
    EXPECT_EQ(role_of(owner_id), "owner");
}

// The promotions find the configured address through the unique index of
// `email`, whose collation compares without case: the owner's account is
// promoted however its address was typed, and an account whose address is
// only close to it is not.
TEST_F(StaffRolesTest, ThePromotionsFindTheOwnerAddressInAnyCase) {
    const auto owner = backend_->runtime.settings.owner_email;
    ASSERT_FALSE(owner.empty());
    std::string upper = owner;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string mixed = owner;
    mixed[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(mixed[0])));
    struct Case {
        std::string stored;
        bool promoted;
    };
    const Case cases[] = {
        {owner, true}, {upper, true}, {mixed, true}, {"x" + owner, false}, {owner + ".fr", false},
    };
    auto conn = database().connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        conn->exec_text("DELETE FROM users WHERE username = 'patron'");
        const auto id = seed_user(*conn, "patron", c.stored);
        conn->exec("UPDATE users SET tier = 'normal', staff_role = NULL WHERE id = ?", id);
        Backend started([url = database().url()] { return url; }, 2);
        auto ctx = test::routine_ctx(started);
        ensure_tier_columns(ctx);
        ensure_staff_role_column(ctx);
        EXPECT_EQ(role_of(id), c.promoted ? "owner" : "NULL");
        EXPECT_EQ(fetch_tier_trust(ctx, id).tier, c.promoted ? "owner" : "normal");
    }
}

TEST_F(StaffRolesTest, GameGroupListsShowPlatformAdmins) {
    EXPECT_EQ(listed_member_base_role("moderator", std::string("owner")), "admin");
    EXPECT_EQ(listed_member_base_role("owner", std::string("admin")), "owner");
    EXPECT_EQ(listed_member_base_role("member", std::string("moderation")), "member");
    EXPECT_EQ(listed_member_base_role("member", std::nullopt), "member");
}

TEST_F(StaffRolesTest, PlatformAdmin) {
    auto ctx = test::routine_ctx(*backend_);
    EXPECT_FALSE(is_platform_admin(ctx, ids["moderation"]));
    EXPECT_TRUE(is_platform_admin(ctx, ids["admin"]));
    EXPECT_FALSE(is_platform_admin(ctx, 424242));
}

}  // namespace
}  // namespace qzn
