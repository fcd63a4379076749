/*
 * Prepares the schema and the empty tables that the social tests start from, and holds the helpers
 * that seed accounts and read single values. conn is the test's own connection beside the back
 * end's pool; sql, exec, count and text go through it, so it must be opened before the first of
 * them. tokens_ maps each seeded account to its session token, filled by user() and refreshed by
 * restart().
 */
#include "social_support.hpp"

#include <stdexcept>

#include "accounts/staff_roles.hpp"
#include "accounts/tiers.hpp"
#include "social/profile_columns.hpp"

namespace qzn::test {

void SocialTest::SetUp() {
    BackendTest::SetUp();
    auto ctx = routine_ctx(*backend_);
    ensure_tier_columns(ctx);
    ensure_staff_role_column(ctx);
    ensure_username_style_column(ctx);
    conn = database().connect();
    sql("ALTER TABLE users ADD COLUMN IF NOT EXISTS nickname VARCHAR(64) NULL AFTER username");
    sql("ALTER TABLE posts ADD COLUMN IF NOT EXISTS original_post_id INT NULL");
    // These tables are kept and only emptied; the ones in the next list are dropped, so they have
    // to be created again before use.
    for (const char* table : {"users", "user_profiles", "posts", "`groups`", "group_members", "streams"}) {
        sql(std::string("DELETE FROM ") + table);
    }
    for (const char* table :
         {"post_views", "profile_views", "user_followed_places", "group_parties", "friendships", "user_follows"}) {
        sql(std::string("DROP TABLE IF EXISTS ") + table);
    }
}

void SocialTest::restart(const Settings& settings) {
    const std::string url = database().url();
    backend_.reset();
    backend_ = std::make_unique<Backend>([url] { return url; }, 4, settings);
    // Sessions are opened again on the new back end and stored under the same ids, so token(id)
    // stays usable after a restart.
    for (auto& [id, token] : tokens_) {
        auto name = text("SELECT username FROM users WHERE id = " + std::to_string(id));
        token = sign_in(*backend_, id, name);
    }
}

std::pair<std::int64_t, std::int64_t> SocialTest::pool_updates() {
    auto ctx = routine_ctx(*backend_);
    // One statement reads both values, so the id and the counter belong to the same connection.
    auto row = ctx.db().query_one(
        "SELECT CONNECTION_ID(), CAST(VARIABLE_VALUE AS SIGNED) FROM information_schema.SESSION_STATUS WHERE "
        "VARIABLE_NAME = 'COM_UPDATE'");
    return {row->i64(0), row->i64(1)};
}

std::int32_t SocialTest::user(const std::string& name) {
    const auto id = seed_user(*conn, name, name + "@example.test");
    tokens_[id] = sign_in(*backend_, id, name);
    return id;
}

std::int64_t SocialTest::count(const std::string& query) {
    auto row = conn->query_one(query);
    if (!row) throw std::runtime_error("no row for: " + query);
    return row->i64(0);
}

std::string SocialTest::text(const std::string& query) {
    auto row = conn->query_one(query);
    return row ? row->str(0) : std::string();
}

}  // namespace qzn::test
