// Who may open the staff consoles of violations, per-user audit, metrics,
// health and storage: every command checks the staff role itself.
#include <gtest/gtest.h>

#include "staff_fixture.hpp"

namespace qzn {
namespace {

constexpr const char* kOpsRefused = "Accès refusé : consulter les logs de modération nécessite un rôle staff.";
constexpr const char* kInvalid = "Session invalide.";

class AdminOpsGateTest : public test::StaffFixture {
protected:
    void SetUp() override {
        StaffFixture::SetUp();
        conn->exec_text("ALTER TABLE users ADD COLUMN IF NOT EXISTS nickname VARCHAR(64) NULL AFTER username");
    }
    // The commands with the arguments each needs besides the token.
    std::vector<std::pair<std::string, json>> commands() {
        return {
            {"admin_violations_list", json::object()},
            {"admin_scan_violations", json::object()},
            {"admin_user_audit", {{"targetUserId", ids["plain"]}}},
            {"admin_metrics_snapshot", json::object()},
            {"admin_system_health", json::object()},
            {"admin_server_storage", json::object()},
        };
    }
    test::CallResult as(const std::string& token, const std::string& name, json args) {
        args["token"] = token;
        return call(name, std::move(args));
    }
    std::string expired_token() {
        auto token = test::sign_in(*backend_, ids["admin"], "admin");
        backend_->runtime.states.find<SessionState>()->with_map(
            [&](auto& map) { map.at(token).expires_at = MonoClock::now() - std::chrono::seconds(1); });
        return token;
    }
};

TEST_F(AdminOpsGateTest, RefusesEveryCallerWithoutAStaffRole) {
    // A role the column cannot hold, written by a server that does not refuse
    // it, reads back as an empty text.
    conn->exec_text("SET SESSION sql_mode = ''");
    conn->exec("UPDATE users SET staff_role = 'chef' WHERE id = ?", ids["third"]);
    ASSERT_EQ(conn->query_one("SELECT staff_role FROM users WHERE id = ?", ids["third"])->str(0), "");
    const auto expired = expired_token();
    struct Caller {
        const char* who;
        std::string token;
        std::string answer;
    };
    const Caller callers[] = {
        {"unknown token", "nope", kInvalid},
        {"expired", expired, kInvalid},
        // The token is looked up exactly as sent.
        {"padded token", " " + tokens["owner"], kInvalid},
        {"plain user", tokens["plain"], kOpsRefused},
        {"empty role", tokens["third"], kOpsRefused},
    };
    for (const auto& [name, args] : commands()) {
        EXPECT_FALSE(call(name, args).ok) << name << ": a call without a token";
        for (const auto& c : callers) EXPECT_EQ(as(c.token, name, args).error(), c.answer) << name << " / " << c.who;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM admin_audit_log"), 0);
}

TEST_F(AdminOpsGateTest, AFailedRoleReadRefuses) {
    conn->exec_text(
        "ALTER TABLE users CHANGE staff_role staff_role_gone ENUM('moderation','admin','super_admin','owner') NULL");
    std::vector<std::string> answers;
    for (const auto& [name, args] : commands()) answers.push_back(as(tokens["owner"], name, args).error());
    conn->exec_text(
        "ALTER TABLE users CHANGE staff_role_gone staff_role ENUM('moderation','admin','super_admin','owner') NULL");
    for (const auto& answer : answers) EXPECT_EQ(answer, kOpsRefused);
}

TEST_F(AdminOpsGateTest, AdmitsEveryStaffLevel) {
    for (const char* level : {"moderation", "admin", "super_admin", "owner"}) {
        for (const auto& [name, args] : commands()) {
            const auto r = as(tokens[level], name, args);
            // No media host is configured here: the storage report gets past
            // the gate and stops at the host.
            if (name == "admin_server_storage") {
                EXPECT_EQ(r.error(), "Serveur média non configuré.") << level;
            } else {
                EXPECT_TRUE(r.ok) << name << " / " << level << ": " << r.error();
            }
        }
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM admin_audit_log WHERE action = 'view_user_audit'"), 4);
}

}  // namespace
}  // namespace qzn
