/*
 * Prepares the database and accounts that the staff tests share. SetUp brings the schema up to
 * date, empties the tables, then seeds and signs in each account, leaving its id and token in two
 * maps keyed by name. Tests act through those tokens and check the outcome over conn.
 */
#pragma once
// A back end whose database holds one account per staff level plus plain
// users, with the moderation tables ready.
#include <map>
#include <string>

#include "accounts/staff_roles.hpp"
#include "accounts/tiers.hpp"
#include "staff/audit_log.hpp"
#include "staff/bans.hpp"
#include "staff/reports.hpp"
#include "staff/sanctions.hpp"
#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn::test {

class StaffFixture : public BackendTest {
protected:
    // The order matters: the base class provides backend_, the columns and tables must exist
    // before they are cleared or updated, and the rows go before the accounts are seeded again.
    void SetUp() override {
        BackendTest::SetUp();
        auto ctx = routine_ctx(*backend_);
        ensure_tier_columns(ctx);
        ensure_staff_role_column(ctx);
        ensure_reports_table(ctx);
        ensure_trust_ban_schema(ctx);
        ensure_sanctions_table(ctx);
        ensure_admin_audit_table(ctx);
        conn = database().connect();
        for (const char* table : {"users", "content_reports", "user_sanctions", "group_members", "admin_audit_log"}) {
            conn->exec_text(std::string("DELETE FROM ") + table);
        }
        for (const char* name : {"plain", "other", "third", "moderation", "admin", "super_admin", "owner"}) {
            auto id = seed_user(*conn, name, std::string(name) + "@example.test");
            const std::string_view role(name);
            if (role == "moderation" || role == "admin" || role == "super_admin" || role == "owner") {
                conn->exec("UPDATE users SET staff_role = ? WHERE id = ?", name, id);
            }
            ids[name] = id;
            tokens[name] = sign_in(*backend_, id, name);
        }
    }
    std::int32_t trust_of(std::int32_t id) {
        return conn->query_one("SELECT trust_score FROM users WHERE id = ?", id)->i32(0);
    }
    // Writes the score directly, so no command runs and no audit row appears.
    void set_trust(std::int32_t id, std::int32_t trust) {
        conn->exec("UPDATE users SET trust_score = ? WHERE id = ?", trust, id);
    }
    // The query must return a row whose first column is an integer.
    std::int64_t count(const std::string& sql) { return conn->query_one(sql)->i64(0); }

    std::unique_ptr<db::Connection> conn;
    // Looking up an unknown name with [] adds an entry with id 0, so names must match the seeded
    // ones.
    std::map<std::string, std::int32_t> ids;
    std::map<std::string, std::string> tokens;
};

}  // namespace qzn::test
