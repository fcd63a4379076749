/*
 * Brings the schema up to date, then empties the listed tables, so that the counts in a test start
 * from zero. `user` must come before `token` and `group`, because it stores the session token that
 * `token` looks up by account id, and an unknown id throws. Groups are founded through the
 * command, while members and staff roles are written straight to the tables through `conn`.
 */
#include "groups_support.hpp"

#include "accounts/staff_roles.hpp"
#include "accounts/tiers.hpp"
#include "groups/group_schema.hpp"

namespace qzn::test {

void GroupsTest::SetUp() {
    BackendTest::SetUp();
    auto ctx = routine_ctx(*backend_);
    ensure_tier_columns(ctx);
    ensure_staff_role_column(ctx);
    ensure_groups_schema(ctx);
    conn = database().connect();
    // GROUPS is a reserved word in MySQL 8, hence the backticks.
    for (const char* table : {"users", "`groups`", "group_members", "group_bans", "group_games", "group_text_channels",
                              "channel_messages", "posts"}) {
        sql(std::string("DELETE FROM ") + table);
    }
}

std::int32_t GroupsTest::user(const std::string& name) {
    const auto id = seed_user(*conn, name, name + "@example.test");
    tokens_[id] = sign_in(*backend_, id, name);
    return id;
}

void GroupsTest::make_platform_admin(std::int32_t id) {
    exec("UPDATE users SET staff_role = 'admin' WHERE id = ?", id);
}

std::string GroupsTest::group(std::int32_t owner, const std::string& name) {
    auto card = ok("group_create", {{"token", token(owner)}, {"name", name}});
    return card.value("id", std::string());
}

void GroupsTest::add_member(const std::string& group_id, std::int32_t user_id, const std::string& role) {
    exec("INSERT INTO group_members (group_id, user_id, role) VALUES (?, ?, ?)", group_id, user_id, role);
}

std::string GroupsTest::text(const std::string& query) {
    auto row = conn->query_one(query);
    return row ? row->str(0) : std::string();
}

}  // namespace qzn::test
