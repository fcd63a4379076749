/*
 * Sets up the database state a membership test starts from and seeds it by direct SQL, without
 * going through the commands under test. SetUp creates the extra tables and columns and empties
 * the tables; the helpers then write groups, codes and join settings, and role reads a membership
 * back for the checks.
 */
#include "membership_support.hpp"

#include "accounts/antibot.hpp"
#include "groups/custom_roles.hpp"
#include "groups/invites.hpp"
#include "groups/joining.hpp"
#include "social/notifications.hpp"
#include "social/profile_columns.hpp"

namespace qzn::test {

void MembershipTest::SetUp() {
    GroupsTest::SetUp();
    // These calls and the ALTER run before the loop below, since a DELETE from a table that does
    // not exist is an error.
    auto ctx = routine_ctx(*backend_);
    ensure_username_style_column(ctx);
    ensure_custom_roles_tables(ctx);
    ensure_invite_codes_table(ctx);
    ensure_group_join_tables(ctx);
    ensure_notifications_tables(ctx);
    ensure_antibot_schema(ctx);
    sql("ALTER TABLE users ADD COLUMN IF NOT EXISTS nickname VARCHAR(64) NULL AFTER username");
    for (const char* table : {"user_profiles", "group_custom_roles", "group_member_custom_roles", "quenzo_invite_codes",
                              "group_security_config", "group_join_requests", "notifications", "user_action_log"}) {
        sql(std::string("DELETE FROM ") + table);
    }
}

void MembershipTest::group(const std::string& id, std::int32_t owner, const std::string& privacy) {
    exec("INSERT INTO `groups` (id, name, created_by, privacy) VALUES (?, ?, ?, ?)", id, "Groupe " + id, owner,
         privacy);
    member(id, owner, "owner");
}

void MembershipTest::code(const std::string& code, const std::string& group_id, const std::string& max_uses,
                          const std::string& expires_at) {
    // max_uses and expires_at go in unquoted so that NULL or a date expression works; code and
    // group_id become quoted literals and must hold no quote themselves. The creator is user id 1,
    // whoever the test has seeded.
    sql("INSERT INTO quenzo_invite_codes (code, group_id, creator_user_id, max_uses, expires_at) VALUES ('" + code +
        "', '" + group_id + "', 1, " + max_uses + ", " + expires_at + ")");
}

void MembershipTest::security(const std::string& group_id, bool approval, bool challenge, bool honeypot) {
    exec(
        "REPLACE INTO group_security_config (group_id, require_approval, require_js_challenge, honeypot_enabled) "
        "VALUES (?, ?, ?, ?)",
        group_id, approval, challenge, honeypot);
}

std::string MembershipTest::role(const std::string& group_id, std::int32_t user) {
    auto row = conn->query_one("SELECT role FROM group_members WHERE group_id = ? AND user_id = ?", group_id, user);
    return row ? row->str(0) : "none";
}

}  // namespace qzn::test
