#pragma once
// How the anti-bot defence treats an account, seen from three sides: the
// user's own status and appeal, and the weekly figures for everyone and for
// staff.
#include <span>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& bot_status_module();

}  // namespace qzn
