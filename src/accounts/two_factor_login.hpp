#pragma once
// The second step of a sign-in for an account protected by a one-time code:
// everything is checked again from the e-mail and password, then the code.
#include <span>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& two_factor_login_module();

}  // namespace qzn
