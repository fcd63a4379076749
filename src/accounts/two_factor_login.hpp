#pragma once
// The second step of a sign-in for an account protected by a one-time code:
// everything is checked again from the e-mail and password, then the code.
#include <span>

#include "core/ctx.hpp"

namespace qzn {

json auth_login_2fa(Ctx& ctx, const Args& a);

std::span<const CommandBinding> two_factor_login_commands();

}  // namespace qzn
