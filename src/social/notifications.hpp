#pragma once
// The notification inbox every subsystem writes into: its table, the one
// insert helper, the row reader of the listing and the inbox commands.
#include <cstdint>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates `notifications` when missing. Throws CommandError naming the step.
void ensure_notifications_tables(Ctx& ctx);

// Writes one unread row for `user_id`. Best effort: a failure never fails the
// caller's own work, so it is dropped (and logged) here.
void insert_notification(Ctx& ctx, std::int32_t user_id, std::string_view kind, std::string_view title,
                         std::string_view body, std::string_view payload_json);
// The same on a connection the caller holds (inside its transaction); a
// failure is thrown, so that the caller's transaction decides.
void insert_notification(db::Connection& conn, std::int32_t user_id, std::string_view kind, std::string_view title,
                         std::string_view body, std::string_view payload_json);

// One listing row (id, kind, title, body, payload_json, read_at, created_at,
// times already formatted as text) as the inbox shows it; never fails.
json notification_row_json(const db::Row& row);

const ModuleDescriptor& notifications_module();

}  // namespace qzn
