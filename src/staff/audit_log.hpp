#pragma once
// The administrative audit log: one row per staff action, written best effort
// by every staff command, read by the staff journal view.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/ctx.hpp"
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

// Creates `admin_audit_log` when missing; throws "admin_audit_log create: {e}".
void ensure_admin_audit_table(Ctx& ctx);

// Appends one entry. Best effort: the staff action has already happened, so a
// failure is answered as its text ("admin_audit_log create: {e}" or
// "admin_audit_log insert: {e}") and never thrown; callers usually drop it.
std::optional<std::string> write_audit_log(Ctx& ctx, const AuditEntry& entry);

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& audit_log_module();

}  // namespace qzn
