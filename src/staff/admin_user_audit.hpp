#pragma once
// The per-user audit staff open from an account: its profile header, latest
// login attempts, recorded actions and posts. Every consultation is itself
// journaled ("view_user_audit").
#include "core/module.hpp"

namespace qzn {

// The module: `admin_user_audit`.
const ModuleDescriptor& admin_user_audit_module();

}  // namespace qzn
