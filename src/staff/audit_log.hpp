#pragma once
// The administrative audit log as staff read it (the journal view). Staff
// commands write their rows on their own transaction, through
// accounts/audit_trail.hpp.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "accounts/audit_trail.hpp"
#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Appends one entry on a connection of its own, outside the action's
// transaction; answers the failure's text ("admin_audit_log create: {e}" or
// "admin_audit_log insert: {e}") instead of throwing. Being replaced by the
// transactional write of accounts/audit_trail.hpp.
std::optional<std::string> write_audit_log(Ctx& ctx, const AuditEntry& entry);

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& audit_log_module();

}  // namespace qzn
