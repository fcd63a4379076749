#pragma once
// Account creation (`auth_register`): the checks on e-mail, user name and
// password, the sign-up defences, the account row, the anti-bot sign-up step
// and the first session.
#include <span>
#include <string_view>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Whether a user name reads as one of the reserved names once folded
// (Adm1n, r00t, A.D.M.I.N and the like) or looks like one (Аdmin written
// with a Cyrillic А), or has the form the deletion gives an erased account
// ("deleted_" and digits, in any case, width or script).
bool is_reserved_username(std::string_view name);

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& registration_module();

}  // namespace qzn
