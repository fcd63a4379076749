#pragma once
// A signed-in user changes the password or the sign-in address of their own
// account; both require the current password and leave every session alive.
#include <span>
#include <string_view>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// The loose form check of a new address: one "@", something before it, a "."
// somewhere after it, and no space.
bool is_plausible_email(std::string_view email);

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& credential_changes_module();

}  // namespace qzn
