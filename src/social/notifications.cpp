#include "social/notifications.hpp"

#include "core/db_steps.hpp"
#include "core/log.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"notifications"};

constexpr std::string_view kCreateNotifications =
    "CREATE TABLE IF NOT EXISTS `notifications` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`user_id` INT NOT NULL, "
    "`kind` VARCHAR(32) NOT NULL, "
    "`title` VARCHAR(180) NOT NULL, "
    "`body` TEXT NULL, "
    "`payload_json` TEXT NULL, "
    "`read_at` TIMESTAMP NULL DEFAULT NULL, "
    "`created_at` TIMESTAMP NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`id`), "
    "KEY `idx_notifications_user_created` (`user_id`, `created_at`), "
    "KEY `idx_notifications_user_unread` (`user_id`, `read_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kInsertNotification =
    "INSERT INTO notifications (user_id, kind, title, body, payload_json, created_at) VALUES (?, ?, ?, ?, ?, NOW())";

}  // namespace

void ensure_notifications_tables(Ctx& ctx) {
    ensure_once(ctx, "notifications", [&] {
        db_step("notifications create", [&] { return ctx.db().acquire()->exec_text(kCreateNotifications); });
    });
}

void insert_notification(Ctx& ctx, std::int32_t user_id, std::string_view kind, std::string_view title,
                         std::string_view body, std::string_view payload_json) {
    best_effort(kLog, fmt::format("insert for user {}", user_id),
                [&] { ctx.db().exec(kInsertNotification, user_id, kind, title, body, payload_json); });
}

json notification_row_json(const db::Row& row) {
    return json{
        {"id", i64_or(row, "id")},
        {"kind", str_or(row, "kind")},
        {"title", str_or(row, "title")},
        {"body", text_or_null(row, "body")},
        {"payload_json", text_or_null(row, "payload_json")},
        {"read_at", text_or_null(row, "read_at")},
        {"created_at", str_or(row, "created_at")},
    };
}

}  // namespace qzn
