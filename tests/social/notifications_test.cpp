/*
 * Writes notifications through insert_notification and turns the stored rows into JSON, including
 * a row that was read with only some of its columns.
 */
#include <gtest/gtest.h>

#include "social/notifications.hpp"
#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn {
namespace {

class NotificationsTest : public test::BackendTest {};

TEST_F(NotificationsTest, InsertAndReadRows) {
    auto ctx = test::routine_ctx(*backend_);
    ensure_notifications_tables(ctx);
    insert_notification(ctx, 7, "friend_request", "Nouvelle demande", "x", R"({"from_user_id":7})");
    insert_notification(ctx, 7, std::string(40, 'k'), "trop long", "", "{}");  // refused by the column: dropped
    auto conn = database().connect();
    auto rows = conn->query(
        "SELECT id, kind, title, body, payload_json, DATE_FORMAT(read_at, '%Y-%m-%dT%H:%i:%sZ') AS read_at, "
        "DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at FROM notifications WHERE user_id = 7");
    // Two inserts and one row: the second one's kind has 40 characters, and its failure neither
    // threw nor stored a shortened value.
    ASSERT_EQ(rows.size(), 1u);
    auto v = notification_row_json(rows[0]);
    EXPECT_EQ(v["kind"], "friend_request");
    EXPECT_EQ(v["payload_json"], R"({"from_user_id":7})");
    EXPECT_EQ(v["read_at"], nullptr);
    // A stamp such as 2026-01-02T03:04:05Z has exactly 20 characters.
    EXPECT_EQ(v["created_at"].get<std::string>().size(), 20u);
    // With columns left out of the query, title and created_at fall back to an empty string but
    // body to null, so callers can tell an absent body from an empty one.
    auto bare = conn->query("SELECT id, kind FROM notifications WHERE user_id = 7");
    auto partial = notification_row_json(bare[0]);
    EXPECT_EQ(partial["title"], "");
    EXPECT_EQ(partial["body"], nullptr);
    EXPECT_EQ(partial["created_at"], "");
}

}  // namespace
}  // namespace qzn
