/*
 * Rebuilds the relation tables before a test and gives it direct SQL access to friendship, privacy
 * and notification rows. set_pair and pair share one storage rule, the smaller user id in user_a,
 * so callers may name the two users in either order. The helpers use the test's own connection,
 * not the commands under test.
 */
#include "relations_support.hpp"

#include <algorithm>

#include "social/friendships.hpp"
#include "social/notifications.hpp"
#include "social/privacy.hpp"

namespace qzn::test {

void RelationsTest::SetUp() {
    SocialTest::SetUp();
    for (const char* table : {"user_privacy", "stream_live_notify_log", "channel_subscriptions"})
        sql(std::string("DROP TABLE IF EXISTS ") + table);
    auto ctx = routine_ctx(*backend_);
    ensure_friendships_table(ctx);
    ensure_privacy_table(ctx);
    ensure_notifications_tables(ctx);
    // Cleared last, because the table is only certain to exist once ensure_notifications_tables
    // has run.
    sql("DELETE FROM notifications");
}

void RelationsTest::set_pair(std::int32_t a, std::int32_t b, const std::string& status, std::int32_t initiator) {
    // Removing the old row first leaves one row per pair: set_pair(7, 3, ...) clears and then
    // writes user_a = 3, user_b = 7.
    exec("DELETE FROM friendships WHERE user_a = ? AND user_b = ?", std::min(a, b), std::max(a, b));
    if (status == "none") return;
    exec("INSERT INTO friendships (user_a, user_b, status, initiator) VALUES (?, ?, ?, ?)", std::min(a, b),
         std::max(a, b), status, initiator);
}

std::string RelationsTest::pair(std::int32_t a, std::int32_t b) {
    auto row = conn->query_one("SELECT status, initiator FROM friendships WHERE user_a = ? AND user_b = ?",
                               std::min(a, b), std::max(a, b));
    return row ? row->str(0) + "/" + std::to_string(row->i32(1)) : "none";
}

std::int64_t RelationsTest::notes(std::int32_t user, const std::string& kind) {
    return conn->query_one("SELECT COUNT(*) FROM notifications WHERE user_id = ? AND kind = ?", user, kind)->i64(0);
}

std::int64_t RelationsTest::unread(std::int32_t user, const std::string& kind) {
    return conn
        ->query_one("SELECT COUNT(*) FROM notifications WHERE user_id = ? AND kind = ? AND read_at IS NULL", user, kind)
        ->i64(0);
}

void RelationsTest::set_privacy(std::int32_t user, const std::string& column, const std::string& value) {
    // Makes sure a row exists, since the UPDATE below would change nothing for a user without one.
    exec("INSERT IGNORE INTO user_privacy (user_id) VALUES (?)", user);
    // The column comes from the test's own table of cases.
    exec("UPDATE user_privacy SET " + column + " = ? WHERE user_id = ?", value, user);
}

}  // namespace qzn::test
