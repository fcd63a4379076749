#pragma once
// The shared records below both the accounts and the staff modules: the
// administrative audit log (one row per staff action, written in the same
// transaction as the action), the masked addresses each user was seen from,
// and the table of content reports (filed and decided by staff modules, read
// by the trust view and closed by the tier review).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"

namespace qzn {

struct AuditEntry {
    std::int32_t actor_id = 0;
    std::optional<std::int32_t> target_user;
    std::string action;
    std::optional<std::string> before_value;
    std::optional<std::string> after_value;
    std::optional<std::string> note;
};

// Creates `admin_audit_log` once per process; throws "admin_audit_log
// create: {e}".
void ensure_admin_audit_table(Ctx& ctx);

// Creates `content_reports` (with `evidence_transcript`) once per process;
// throws "content_reports create: {e}" or "content_reports
// evidence_transcript: {e}".
void ensure_reports_table(Ctx& ctx);

// Appends one entry on `conn`, normally the action's own transaction, so the
// action and its audit row commit together or not at all. Throws
// "admin_audit_log insert: {e}". The table must have been ensured before the
// transaction began (DDL would end it).
void write_audit_log(db::Connection& conn, const AuditEntry& entry);

// An address with its third IPv4 part hidden (203.0.x.45) or only the first
// two IPv6 groups kept (2001:db8:x); nothing for anything else.
std::optional<std::string> mask_ip(std::string_view address);

// Records that `user_id` was seen from `address` (masked first; nothing is
// stored when the address cannot be masked). Best effort: a failure leaves a
// log line.
void record_ip_seen(Ctx& ctx, std::int32_t user_id, std::string_view address);
// The same on a pool, for work that outlives its command.
void record_ip_seen(db::Pool& pool, std::int32_t user_id, std::string_view address);

// Binds the report and audit tables' steps of the schema bring-up.
const ModuleDescriptor& audit_trail_module();

}  // namespace qzn
