#include "social/notifications.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/binding.hpp"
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
    "KEY `idx_notifications_user_unread` (`user_id`, `read_at`), "
    "KEY `idx_notifications_user_kind_unread` (`user_id`, `kind`, `read_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// Whether one kind of the user's notifications waits unread (the friend
// requests' poll asks every few seconds) is one step of this index, however
// many notifications of other kinds he has. Tables made before it get it.
constexpr std::string_view kAddKindIndex =
    "CREATE INDEX IF NOT EXISTS `idx_notifications_user_kind_unread` ON `notifications` (`user_id`, `kind`, "
    "`read_at`)";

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

struct NotificationsListArgs {
    SessionToken token;
    std::optional<std::int64_t> limit;
};
constexpr std::string_view record_name(const NotificationsListArgs*) {
    return "NotificationsListArgs";
}
template <typename V, typename R>
requires same_record<R, NotificationsListArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("limit", r.limit);
}

struct NotificationsMarkReadArgs {
    SessionToken token;
    std::vector<std::int64_t> ids;
};
constexpr std::string_view record_name(const NotificationsMarkReadArgs*) {
    return "NotificationsMarkReadArgs";
}
template <typename V, typename R>
requires same_record<R, NotificationsMarkReadArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("ids", r.ids);
}

std::vector<NotificationEntry> notifications_list(Ctx& ctx, const Caller& me, const NotificationsListArgs& r) {
    const auto limit = std::clamp<std::int64_t>(r.limit.value_or(kDefaultListRows), 1, kMaxListRows);
    ctx.require_db();
    ensure_notifications_tables(ctx);
    auto rows =
        db_step("DB notifications_list ", [&] { return ctx.db().query(kListNotifications, me.user_id, limit); });
    std::vector<NotificationEntry> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(notification_of(row));
    return out;
}

Nothing notifications_mark_read(Ctx& ctx, const Caller& me, const NotificationsMarkReadArgs& r) {
    auto ids = r.ids;
    if (ids.empty()) return nullptr;
    ctx.require_db();
    ensure_notifications_tables(ctx);
    if (ids.size() > kMaxMarkedIds) ids.resize(kMaxMarkedIds);
    const auto sql = fmt::format("{}{})", kMarkReadHead, db::placeholder_list(ids.size()));
    std::vector<db::Value> values{db::to_value(me.user_id)};
    for (const auto id : ids) values.push_back(db::to_value(id));
    db_step("DB notifications_mark_read ",
            [&] { return ctx.db().acquire()->exec(sql, std::span<const db::Value>(values)); });
    return nullptr;
}

}  // namespace

void ensure_notifications_tables(Ctx& ctx) {
    ensure_once(ctx, "notifications", [&] {
        db_step("notifications create", [&] {
            auto conn = ctx.db().acquire();
            exec_schema_change(*conn, kCreateNotifications);
            exec_schema_change(*conn, kAddKindIndex);
        });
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

NotificationEntry notification_of(const db::Row& row) {
    return NotificationEntry{
        i64_or(row, "id"),
        str_or(row, "kind"),
        str_or(row, "title"),
        opt_str_or_none(row, "body"),
        opt_str_or_none(row, "payload_json"),
        opt_str_or_none(row, "read_at"),
        str_or(row, "created_at"),
    };
}

json notification_row_json(const db::Row& row) {
    return record_value(notification_of(row));
}

const ModuleDescriptor& notifications_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "notifications_list", .fn = bind<notifications_list>(), .needs = Needs::Session},
        {.name = "notifications_mark_read", .fn = bind<notifications_mark_read>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_notifications_tables", ensure_notifications_tables}};
    static constexpr ModuleDescriptor kModule{"notifications", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
