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

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& audit_log_module();

}  // namespace qzn
