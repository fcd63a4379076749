#include "social/notifications.hpp"

#include <cstdio>

#include "core/db_steps.hpp"

namespace qzn {

namespace {

constexpr const char* kCreateNotifications =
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

constexpr const char* kInsertNotification =
    "INSERT INTO notifications (user_id, kind, title, body, payload_json, created_at) VALUES (?, ?, ?, ?, ?, NOW())";

}  // namespace

void ensure_notifications_tables(Ctx& ctx) {
    if (ctx.ensured().is_ensured("notifications")) return;
    db_step("notifications create", [&] { return ctx.db().acquire()->exec_text(kCreateNotifications); });
    ctx.ensured().mark("notifications");
}

void insert_notification(Ctx& ctx, std::int32_t user_id, std::string_view kind, std::string_view title,
                         std::string_view body, std::string_view payload_json) {
    try {
        ctx.db().exec(kInsertNotification, user_id, kind, title, body, payload_json);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[notifications] insert for user %d: %s\n", user_id, e.what());
    }
}

json notification_row_json(const db::Row& row) {
    return json{
        {"id", read_or<std::int64_t>([&] { return row.i64("id"); }, 0)},
        {"kind", read_or<std::string>([&] { return row.str("kind"); }, "")},
        {"title", read_or<std::string>([&] { return row.str("title"); }, "")},
        {"body", text_or_null(row, "body")},
        {"payload_json", text_or_null(row, "payload_json")},
        {"read_at", text_or_null(row, "read_at")},
        {"created_at", read_or<std::string>([&] { return row.str("created_at"); }, "")},
    };
}

}  // namespace qzn
