/*
 * Tests how staff actions are written to the admin audit log and read back through the list
 * command. The fixture seeds one moderator and signs in, and the tests fill the log directly or
 * through the writer, then query it with that token. Tests that need a known row count first drop
 * or empty the table, because SetUp clears only the users.
 */
#include <gtest/gtest.h>

#include "accounts/staff_roles.hpp"
#include "accounts/tiers.hpp"
#include "staff/audit_log.hpp"
#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn {
namespace {

class AuditLogTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        // Both column helpers must run before the UPDATE below, which writes staff_role.
        ensure_tier_columns(ctx);
        ensure_staff_role_column(ctx);
        auto conn = database().connect();
        conn->exec_text("DELETE FROM users");
        staff_id = test::seed_user(*conn, "mod", "mod@example.test");
        conn->exec("UPDATE users SET staff_role = 'moderation' WHERE id = ?", staff_id);
        token = test::sign_in(*backend_, staff_id, "mod");
    }
    std::int32_t staff_id = 0;
    std::string token;
};

TEST_F(AuditLogTest, InvalidTokenStillCreatesTable) {
    database().connect()->exec_text("DROP TABLE IF EXISTS admin_audit_log");
    // The table was just dropped, so the count below can work only if the command creates it
    // before rejecting the token.
    EXPECT_EQ(err("admin_audit_log_list", {{"token", "bad"}}), "Session invalide.");
    EXPECT_TRUE(database().connect()->query_one("SELECT COUNT(*) FROM admin_audit_log"));
}

TEST_F(AuditLogTest, NonStaffIsRefused) {
    auto conn = database().connect();
    auto id = test::seed_user(*conn, "plain", "plain@example.test");
    EXPECT_EQ(err("admin_audit_log_list", {{"token", test::sign_in(*backend_, id, "plain")}}),
              "Accès refusé : consulter les logs de modération nécessite un rôle staff.");
}

TEST_F(AuditLogTest, WriteAndFilter) {
    database().connect()->exec_text("DROP TABLE IF EXISTS admin_audit_log");
    auto ctx = test::routine_ctx(*backend_);
    ensure_admin_audit_table(ctx);
    {
        auto conn = database().connect();
        write_audit_log(*conn, {staff_id, 7, "staff_ban", std::nullopt, "ban 3j", "spam"});
        write_audit_log(*conn, {staff_id, std::nullopt, "banned_word_add", std::nullopt, "fr:x", std::nullopt});
        write_audit_log(*conn, {4242, 7, "staff_unban", "banni", "actif", std::nullopt});
        // A hostile value is only data.
        write_audit_log(*conn, {staff_id, 8, "x'); DROP TABLE users; --", std::nullopt, std::nullopt, "\"\\"});
    }

    struct Case {
        json filters;
        std::size_t rows;
    };
    // Of the four rows, three have the moderator as actor and two target user 7; only the ban
    // satisfies both, so filters combine with AND. An empty action is a real filter that matches
    // nothing, not a missing one. A limit of 0 is raised to 1.
    const Case cases[] = {
        {json::object(), 4},
        {{{"action", "staff_ban"}}, 1},
        {{{"action", ""}}, 0},
        {{{"actorId", staff_id}}, 3},
        {{{"actorId", staff_id}, {"targetUser", 7}}, 1},
        {{{"targetUser", 7}}, 2},
        {{{"limit", 0}}, 1},
        {{{"limit", 100000}}, 4},
    };
    for (const auto& c : cases) {
        json args = c.filters;
        args["token"] = token;
        EXPECT_EQ(ok("admin_audit_log_list", args).size(), c.rows) << c.filters;
    }
    auto rows = ok("admin_audit_log_list", {{"token", token}, {"action", "staff_unban"}});
    EXPECT_EQ(rows[0]["actor_pseudo"], "");  // the actor has no account
    EXPECT_EQ(rows[0]["before_value"], "banni");
    auto word = ok("admin_audit_log_list", {{"token", token}, {"action", "banned_word_add"}});
    EXPECT_EQ(word[0]["target_user"], nullptr);
    EXPECT_EQ(word[0]["actor_pseudo"], "mod");
    EXPECT_EQ(word[0]["created_at"].get<std::string>().back(), 'Z');
    // The users table still answers, so the quoted DROP TABLE in the action was stored as text and
    // never run.
    EXPECT_TRUE(database().connect()->query_one("SELECT COUNT(*) FROM users"));
}

TEST_F(AuditLogTest, ListCapsAtFiveHundred) {
    auto conn = database().connect();
    auto ctx = test::routine_ctx(*backend_);
    ensure_admin_audit_table(ctx);
    conn->exec_text("DELETE FROM admin_audit_log");
    // With 600 rows, both bounds show: 100 without a limit, and 500 however large the limit asked
    // for.
    conn->exec_text(
        "INSERT INTO admin_audit_log (actor_id, action) SELECT 1, 'bulk' FROM "
        "(SELECT seq FROM seq_1_to_600) s");
    EXPECT_EQ(ok("admin_audit_log_list", {{"token", token}}).size(), 100u);
    EXPECT_EQ(ok("admin_audit_log_list", {{"token", token}, {"limit", 100000}}).size(), 500u);
}

}  // namespace
}  // namespace qzn
