#pragma once
// The notification inbox every subsystem writes into: its table, the one
// insert helper, the row reader of the listing and the inbox commands.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

// Creates `notifications` when missing, once per process. Throws
// CommandError naming the step.
void ensure_notifications_tables(Ctx& ctx);

// Writes one unread row for `user_id`. Best effort: a failure never fails the
// caller's own work, so it is dropped (and logged) here.
void insert_notification(Ctx& ctx, std::int32_t user_id, std::string_view kind, std::string_view title,
                         std::string_view body, std::string_view payload_json);
// The same on a connection the caller holds (inside its transaction); a
// failure is thrown, so that the caller's transaction decides.
void insert_notification(db::Connection& conn, std::int32_t user_id, std::string_view kind, std::string_view title,
                         std::string_view body, std::string_view payload_json);

// One row of the inbox listing, times already formatted as text.
struct NotificationEntry {
    std::int64_t id = 0;
    std::string kind;
    std::string title;
    std::optional<std::string> body;
    std::optional<std::string> payload_json;
    std::optional<std::string> read_at;
    std::string created_at;
};
constexpr std::string_view record_name(const NotificationEntry*) {
    return "NotificationEntry";
}
template <typename V, typename R>
requires same_record<R, NotificationEntry>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("kind", r.kind);
    v.field("title", r.title);
    v.field("body", r.body);
    v.field("payload_json", r.payload_json);
    v.field("read_at", r.read_at);
    v.field("created_at", r.created_at);
}

// One listing row as the inbox shows it (a missing column reads empty or
// null); never fails.
NotificationEntry notification_of(const db::Row& row);
// The same as its JSON value.
json notification_row_json(const db::Row& row);

const ModuleDescriptor& notifications_module();

}  // namespace qzn
