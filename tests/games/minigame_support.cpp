/*
 * Prepares the database for the mini-game tests and gives them helpers for profiles, the clock and
 * the ids on a board. SetUp() creates the tables, empties them and adds a moderator; the helpers
 * then work on the connection and backend it leaves ready.
 */
#include "minigame_support.hpp"

#include "accounts/antibot.hpp"
#include "accounts/audit_trail.hpp"
#include "accounts/staff_roles.hpp"
#include "games/minigame_store.hpp"
#include "market/gems.hpp"

namespace qzn::test {

void MinigameTest::SetUp() {
    // Must come first: conn and backend_ are used from here on.
    MmSoloTest::SetUp();
    conn->exec_text("ALTER TABLE users ADD COLUMN IF NOT EXISTS nickname VARCHAR(64) NULL");
    auto ctx = routine_ctx(*backend_);
    ensure_staff_role_column(ctx);
    ensure_gems_tables(ctx);
    ensure_antibot_schema(ctx);
    ensure_admin_audit_table(ctx);
    ensure_minigame_tables(ctx);
    // The steps above have to create these tables before they can be emptied.
    for (const char* table : {"user_profiles", "gems_ledger", "bot_signals", "admin_audit_log", "minigame_scores",
                              "minigame_bests", "minigame_disabled", "minigame_playtime"})
        conn->exec_text(std::string("DELETE FROM ") + table);
    moderator = user("modo");
    // Set directly, so the audit log stays empty for the tests that count its rows.
    exec("UPDATE users SET staff_role = 'moderation' WHERE id = ?", moderator);
}

void MinigameTest::profile(std::int32_t id, const json& city, const json& country, int age_seconds) {
    // A JSON null cannot be read as a string, so it becomes an empty optional.
    const auto text = [](const json& v) { return v.is_null() ? std::optional<std::string>() : v.get<std::string>(); };
    exec(
        "INSERT INTO user_profiles (user_id, avatar, city, country, updated_at) VALUES (?, ?, ?, ?, NOW() - "
        "INTERVAL ? SECOND)",
        id, "https://img.test/" + std::to_string(id), text(city), text(country), age_seconds);
}

void MinigameTest::pin_clock(std::int64_t unix_time) {
    auto pool = backend_->runtime.pool.get();
    std::vector<db::PooledConnection> held;
    // The timestamp belongs to one database session. All connections are held at once, because one
    // returned early could be handed out again while another kept the real time. The count is the
    // default maximum, so the backend's pool must not be larger.
    for (unsigned i = 0; i < db::PoolSettings{}.max_connections; ++i) held.push_back(pool->acquire());
    for (auto& c : held) c->exec_text("SET timestamp = " + std::to_string(unix_time));
    // Keeps NOW() in the test's own queries in step with the commands.
    conn->exec_text("SET timestamp = " + std::to_string(unix_time));
}

std::vector<std::int32_t> MinigameTest::ids(const json& lines) {
    std::vector<std::int32_t> out;
    for (const auto& line : lines) out.push_back(line["user_id"].get<std::int32_t>());
    return out;
}

}  // namespace qzn::test
