#include "social/notifications.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/db_steps.hpp"
#include "core/guards.hpp"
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

constexpr std::string_view kListNotifications =
    "SELECT id, kind, title, body, payload_json, DATE_FORMAT(read_at, '%Y-%m-%dT%H:%i:%sZ') AS read_at, "
    "DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at FROM notifications WHERE user_id = ? "
    "ORDER BY created_at DESC, id DESC LIMIT ?";
constexpr std::string_view kMarkReadHead =
    "UPDATE notifications SET read_at = NOW() WHERE user_id = ? AND read_at IS NULL AND id IN (";

constexpr std::int64_t kDefaultListRows = 50;
constexpr std::int64_t kMaxListRows = 200;
constexpr std::size_t kMaxMarkedIds = 200;

json notifications_list(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto limit_arg = a.opt_i64("limit");
    const auto uid = require_session(ctx, token);
    const auto limit = std::clamp<std::int64_t>(limit_arg.value_or(kDefaultListRows), 1, kMaxListRows);
    ctx.require_db();
    ensure_notifications_tables(ctx);
    auto rows = db_step("DB notifications_list ", [&] { return ctx.db().query(kListNotifications, uid, limit); });
    json out = json::array();
    for (const auto& row : rows) out.push_back(notification_row_json(row));
    return out;
}

json notifications_mark_read(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    auto ids = a.i64_list("ids");
    const auto uid = require_session(ctx, token);
    if (ids.empty()) return nullptr;
    ctx.require_db();
    ensure_notifications_tables(ctx);
    if (ids.size() > kMaxMarkedIds) ids.resize(kMaxMarkedIds);
    const auto sql = fmt::format("{}{})", kMarkReadHead, db::placeholder_list(ids.size()));
    std::vector<db::Value> values{db::to_value(uid)};
    for (const auto id : ids) values.push_back(db::to_value(id));
    db_step("DB notifications_mark_read ",
            [&] { return ctx.db().acquire()->exec(sql, std::span<const db::Value>(values)); });
    return nullptr;
}

}  // namespace

void ensure_notifications_tables(Ctx& ctx) {
    ensure_once(ctx, "notifications", [&] {
        db_step("notifications create", [&] { return ctx.db().acquire()->exec_text(kCreateNotifications); });
    });
}

void insert_notification(db::Connection& conn, std::int32_t user_id, std::string_view kind, std::string_view title,
                         std::string_view body, std::string_view payload_json) {
    conn.exec(kInsertNotification, user_id, kind, title, body, payload_json);
}

void insert_notification(Ctx& ctx, std::int32_t user_id, std::string_view kind, std::string_view title,
                         std::string_view body, std::string_view payload_json) {
    best_effort(kLog, fmt::format("insert for user {}", user_id),
                [&] { insert_notification(*ctx.db().acquire(), user_id, kind, title, body, payload_json); });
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

const ModuleDescriptor& notifications_module() {
    static constexpr CommandBinding kCommands[] = {
        {"notifications_list", notifications_list},
        {"notifications_mark_read", notifications_mark_read},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_notifications_tables", ensure_notifications_tables}};
    static constexpr ModuleDescriptor kModule{"notifications", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
