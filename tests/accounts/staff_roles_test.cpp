/*
 * Checks who may act as staff, who may change whose role, and how the owner's account keeps its
 * rank. The fixture seeds one signed-in account per role, and the tests find its id and token
 * under the role's name. Some tests call the guards and helpers directly with a routine context;
 * others go through the commands and then read the database to see what was stored or audited. The
 * promotion tests repeat the start-up steps for tiers and staff roles, because those steps put the
 * owner's role back and take stray ones away.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <map>

#include "accounts/audit_trail.hpp"
#include "accounts/staff_roles.hpp"
#include "accounts/tiers.hpp"
#include "accounts_support.hpp"
#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn {
namespace {

using test::seed_user;
using test::sign_in;

// Accounts are named after their role; 'none' is an ordinary user whose staff_role stays NULL.
class StaffRolesTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        // Both steps come before the seeding, which writes staff_role.
        ensure_tier_columns(ctx);
        ensure_staff_role_column(ctx);
        auto conn = database().connect();
        // Clearing the users lets SetUp run again inside a test, as the decision table does for
        // each case, without meeting the accounts seeded before.
        conn->exec_text("DELETE FROM users");
        for (const char* role : {"none", "moderation", "admin", "super_admin", "owner"}) {
            auto id = seed_user(*conn, role, std::string(role) + "@example.test");
            // The string_view makes this a comparison of text; two const char* would be compared
            // by address.
            if (std::string_view(role) != "none") conn->exec("UPDATE users SET staff_role = ? WHERE id = ?", role, id);
            ids[role] = id;
            tokens[role] = sign_in(*backend_, id, role);
        }
    }
    // Reads the database directly. "NULL" stands for both a missing account and an account without
    // a role.
    std::string role_of(std::int32_t id) {
        auto row = database().connect()->query_one("SELECT staff_role FROM users WHERE id = ?", id);
        return row && !row->is_null(0) ? row->str(0) : "NULL";
    }
    // Both maps are read with operator[], so a misspelt role name would quietly give id 0 or an
    // empty token instead of failing.
    std::map<std::string, std::int32_t> ids;
    std::map<std::string, std::string> tokens;
};

TEST_F(StaffRolesTest, ParseIsExactAndCaseSensitive) {
    // Names are neither trimmed nor lowercased: " admin", "owner " and "Admin" are refused like
    // unknown words.
    EXPECT_EQ(parse_staff_role("super_admin"), StaffRole::SuperAdmin);
    for (const char* text : {"", "Admin", " admin", "moderator", "owner "})
        EXPECT_FALSE(parse_staff_role(text)) << text;
}

TEST_F(StaffRolesTest, RequireStaffRoleAdminMinimum) {
    struct Case {
        std::string who;
        std::string expected;  // empty: passes
    };
    // A caller without a role and one whose role is too low get different sentences; the second
    // names the minimum.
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
            // On success the guard returns the caller's id. The next check then fails if this case
            // was meant to be refused, since an unexpected pass throws nothing.
            EXPECT_EQ(require_staff_role(ctx, Args("test", payload), StaffRole::Admin), ids[c.who]) << c.who;
            EXPECT_EQ(c.expected, "") << c.who;
        } catch (const CommandError& e) {
            EXPECT_EQ(e.what(), c.expected) << c.who;
        }
    }
    // The inner catch checks the sentence and throws again, so that EXPECT_THROW still sees the
    // exception and its type.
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
    // An unknown session answers null, the same as a user without a role, and not an error as the
    // staff guard gives.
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
    // The rows fix the order of the checks. A caller without a role is refused before the role
    // name is read, and a bad name is refused before authority is weighed. Asking for super_admin
    // or owner gives the owner-only sentence even to an admin, who could not manage lower roles
    // either. An empty string counts as removal, like null. Where actor and target are the same,
    // it is one account: a super_admin may drop his own role, but an owner may not change his.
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
        // Seeds the accounts afresh, since an allowed case changes a role that later cases count
        // on. Ids and tokens must be read after this call.
        SetUp();
        json args = {{"token", tokens[c.actor]}, {"targetUserId", ids[c.target]}};
        // A null role is sent by leaving the argument out.
        if (!c.new_role.is_null()) args["newRole"] = c.new_role;
        const auto before = role_of(ids[c.target]);
        auto r = call("admin_set_staff_role", args);
        if (c.expected.empty()) {
            // ASSERT, because the lines below read the value of a successful answer.
            ASSERT_TRUE(r.ok) << c.actor << " -> " << c.new_role << ": " << r.error();
            EXPECT_EQ(r.value["user_id"], ids[c.target]);
            EXPECT_EQ(r.value["staff_role"], c.new_role.is_null() ? json(nullptr) : c.new_role);
        } else {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error(), c.expected) << c.actor << " -> " << c.new_role;
            // A refusal must also leave the stored role as it was.
            EXPECT_EQ(role_of(ids[c.target]), before);
        }
    }
}

TEST_F(StaffRolesTest, ChangeIsAuditedEvenForMissingTarget) {
    // No account has this id, so the role read back is null, while the audit row below still
    // records the attempt with 'admin' as its new value.
    auto v = ok("admin_set_staff_role", {{"token", tokens["owner"]}, {"targetUserId", 999999}, {"newRole", "admin"}});
    EXPECT_EQ(v["staff_role"], nullptr);
    auto row = database().connect()->query_one(
        "SELECT actor_id, target_user, action, before_value, after_value FROM admin_audit_log ORDER BY id DESC LIMIT "
        "1");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->i32(0), ids["owner"]);
    EXPECT_EQ(row->i32(1), 999999);
    EXPECT_EQ(row->str(2), "set_staff_role");
    // No earlier role was found, so the value before is NULL rather than an empty string.
    EXPECT_TRUE(row->is_null(3));
    EXPECT_EQ(row->str(4), "admin");
}

TEST_F(StaffRolesTest, OwnerAccountIsPinnedAgain) {
    auto conn = database().connect();
    // Written with capitals, yet taken for the configured owner's address: the case of its letters
    // does not matter.
    auto owner_id = seed_user(*conn, "boss", "Owner@Qu3nzo.Local");
    conn->exec("UPDATE users SET tier = 'contributor' WHERE id = ?", owner_id);
    auto ctx = test::routine_ctx(*backend_);
    // SetUp already ran this step, before the account existed; running it again must promote the
    // account. The tier goes from 'contributor' to 'official' here, whereas the next test runs the
    // tier step as well and ends on 'owner'.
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
    // The caller is an ordinary user asking about himself, and his call still restores the owner's
    // role. The check just before shows that reading the row does not do it.
    ok("me_staff_role", {{"token", tokens["none"]}});
    EXPECT_EQ(role_of(owner_id), "owner");
}

// The promotions find the configured address through the unique index of
// `email`, whose collation compares without case, accents, width or
// ignorable characters: of the addresses it finds, only the owner's own (its
// ASCII letters in any case) is promoted and ranks as the owner's. An account
// whose address only looks like it, marked by the promotions of older
// clients, gets back what it had at the next start: no owner tier, and the
// role its last audited change gave it (an owner's audited change stays).
TEST_F(StaffRolesTest, ThePromotionsMarkOnlyTheOwnersOwnAddress) {
    const auto owner = backend_->runtime.settings.owner_email;
    // The mixed form below capitalises the first character, which changes the address only if it
    // is a letter.
    ASSERT_TRUE(owner.starts_with("owner@")) << owner;
    const auto [upper, accent, full_width, zero_width] = test::owner_address_forms(owner);
    std::string mixed = owner;
    mixed[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(mixed[0])));
    struct Case {
        std::string stored;
        std::string role_before;  // "NULL" for none
        std::string tier_before;
        std::optional<std::string> audited_role;  // what the last audited change gave
        std::string role_after;
        std::string tier_after;
    };
    // Each row gives the stored address, the state before the start and the state after it. The
    // full-width address marked 'owner' falls back to 'admin', its last audited role, while the
    // accented one has no audit row and falls back to none. In the last row the 'owner' role goes
    // but the tier 'official' stays, as only an 'owner' tier is taken back.
    const Case cases[] = {
        {owner, "NULL", "normal", std::nullopt, "owner", "owner"},
        {upper, "NULL", "normal", std::nullopt, "owner", "owner"},
        {mixed, "NULL", "normal", std::nullopt, "owner", "owner"},
        {"x" + owner, "NULL", "normal", std::nullopt, "NULL", "normal"},
        {owner + ".fr", "NULL", "normal", std::nullopt, "NULL", "normal"},
        {accent, "NULL", "normal", std::nullopt, "NULL", "normal"},
        {full_width, "NULL", "normal", std::nullopt, "NULL", "normal"},
        {zero_width, "NULL", "normal", std::nullopt, "NULL", "normal"},
        // Marked by older clients' promotions.
        {accent, "owner", "owner", std::nullopt, "NULL", "normal"},
        {full_width, "owner", "owner", "admin", "admin", "normal"},
        // Given by an audited change of an account that does not hold the
        // owner's address: one owner, so it goes too.
        {zero_width, "owner", "official", "owner", "NULL", "official"},
    };
    auto conn = database().connect();
    auto setup_ctx = test::routine_ctx(*backend_);
    // The loop deletes from this table before any command could have created it.
    ensure_admin_audit_table(setup_ctx);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored + " " + c.role_before + "/" + c.tier_before);
        // The unique index on email treats several of these spellings as equal, so the previous
        // case's account has to go before the next is inserted.
        conn->exec_text("DELETE FROM users WHERE username = 'patron'");
        conn->exec_text("DELETE FROM admin_audit_log");
        const auto id = seed_user(*conn, "patron", c.stored);
        // NULLIF stores SQL NULL when the case says "NULL".
        conn->exec("UPDATE users SET tier = ?, staff_role = NULLIF(?, 'NULL') WHERE id = ?", c.tier_before,
                   c.role_before, id);
        if (c.audited_role) {
            conn->exec(
                "INSERT INTO admin_audit_log (actor_id, target_user, action, before_value, after_value) "
                "VALUES (?, ?, 'set_staff_role', NULL, ?)",
                ids["owner"], id, *c.audited_role);
        }
        const bool is_owner = is_owner_address(c.stored, owner);
        // Before any promotion the rank checks read the address as it is.
        auto ctx = test::routine_ctx(*backend_);
        // Answers whether the super_admin outranks the account. The context is a parameter because
        // the question is put twice: to this client before the promotions, then to the newly
        // started one.
        const auto outranked = [&](Ctx& on) {
            try {
                require_outranks_target(on, ids["super_admin"], id);
                return true;
            } catch (const CommandError& e) {
                EXPECT_STREQ(e.what(), "Autorité insuffisante sur ce compte staff.");
                return false;
            }
        };
        // The owner's own address is enough to be out of reach: in the first row the role is NULL
        // and the tier 'normal', and the super_admin is still refused.
        EXPECT_EQ(outranked(ctx), !is_owner && c.role_before != "owner" && c.tier_before != "owner");
        // A start of another client on the same database: its steps of the
        // tiers and the staff roles, the stray owner roles' take-back last.
        Backend started([url = database().url()] { return url; }, 2);
        auto started_ctx = test::routine_ctx(started);
        ensure_tier_columns(started_ctx);
        ensure_staff_role_column(started_ctx);
        take_back_stray_owner_roles(started_ctx);
        EXPECT_EQ(role_of(id), c.role_after);
        EXPECT_EQ(fetch_tier_trust(started_ctx, id).tier, c.tier_after);
        // A look-alike that lost its owner marks can be managed again: the accented one goes from
        // 'owner'/'owner' to none/'normal', and the super_admin then outranks it.
        EXPECT_EQ(outranked(started_ctx), c.role_after != "owner" && c.tier_after != "owner");
    }
}

TEST_F(StaffRolesTest, GameGroupListsShowPlatformAdmins) {
    // A platform owner or admin is listed as at least 'admin' of the group: 'moderator' is raised,
    // but a group 'owner' is not lowered. Platform moderation raises nobody.
    EXPECT_EQ(listed_member_base_role("moderator", std::string("owner")), "admin");
    EXPECT_EQ(listed_member_base_role("owner", std::string("admin")), "owner");
    EXPECT_EQ(listed_member_base_role("member", std::string("moderation")), "member");
    EXPECT_EQ(listed_member_base_role("member", std::nullopt), "member");
}

TEST_F(StaffRolesTest, PlatformAdmin) {
    auto ctx = test::routine_ctx(*backend_);
    EXPECT_FALSE(is_platform_admin(ctx, ids["moderation"]));
    EXPECT_TRUE(is_platform_admin(ctx, ids["admin"]));
    // An id without an account answers false instead of throwing.
    EXPECT_FALSE(is_platform_admin(ctx, 424242));
}

}  // namespace
}  // namespace qzn
