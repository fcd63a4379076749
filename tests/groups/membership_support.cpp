#include "membership_support.hpp"

#include "accounts/antibot.hpp"
#include "accounts/staff_roles.hpp"
#include "accounts/tiers.hpp"
#include "groups/custom_roles.hpp"
#include "groups/group_schema.hpp"
#include "groups/invites.hpp"
#include "groups/joining.hpp"
#include "social/notifications.hpp"
#include "social/profile_columns.hpp"

namespace qzn::test {

void MembershipTest::SetUp() {
    BackendTest::SetUp();
    auto ctx = routine_ctx(*backend_);
    ensure_tier_columns(ctx);
    ensure_staff_role_column(ctx);
    ensure_username_style_column(ctx);
    ensure_groups_schema(ctx);
    ensure_custom_roles_tables(ctx);
    ensure_invite_codes_table(ctx);
    ensure_group_join_tables(ctx);
    ensure_notifications_tables(ctx);
    ensure_antibot_schema(ctx);
    conn = database().connect();
    sql("ALTER TABLE users ADD COLUMN IF NOT EXISTS nickname VARCHAR(64) NULL AFTER username");
    for (const char* table : {"users", "user_profiles", "`groups`", "group_members", "group_bans", "group_custom_roles",
                              "group_member_custom_roles", "quenzo_invite_codes", "group_security_config",
                              "group_join_requests", "notifications", "user_action_log"}) {
        sql(std::string("DELETE FROM ") + table);
    }
    tokens_.clear();
}

std::int32_t MembershipTest::user(const std::string& name) {
    const auto id = seed_user(*conn, name, name + "@example.test");
    tokens_[id] = sign_in(*backend_, id, name);
    return id;
}

void MembershipTest::group(const std::string& id, std::int32_t owner, const std::string& privacy) {
    conn->exec("INSERT INTO `groups` (id, name, created_by, privacy) VALUES (?, ?, ?, ?)", id, "Groupe " + id, owner,
               privacy);
    member(id, owner, "owner");
}

void MembershipTest::member(const std::string& group_id, std::int32_t user, const std::string& role) {
    conn->exec("INSERT INTO group_members (group_id, user_id, role) VALUES (?, ?, ?)", group_id, user, role);
}

void MembershipTest::code(const std::string& code, const std::string& group_id, const std::string& max_uses,
                          const std::string& expires_at) {
    sql("INSERT INTO quenzo_invite_codes (code, group_id, creator_user_id, max_uses, expires_at) VALUES ('" + code +
        "', '" + group_id + "', 1, " + max_uses + ", " + expires_at + ")");
}

void MembershipTest::security(const std::string& group_id, bool approval, bool challenge, bool honeypot) {
    conn->exec(
        "REPLACE INTO group_security_config (group_id, require_approval, require_js_challenge, "
        "honeypot_enabled) VALUES (?, ?, ?, ?)",
        group_id, approval, challenge, honeypot);
}

std::string MembershipTest::text(const std::string& query) {
    auto row = conn->query_one(query);
    return row ? row->str(0) : std::string();
}

std::string MembershipTest::role(const std::string& group_id, std::int32_t user) {
    auto row = conn->query_one("SELECT role FROM group_members WHERE group_id = ? AND user_id = ?", group_id, user);
    return row ? row->str(0) : "none";
}

}  // namespace qzn::test
