#pragma once
// A signed-in user changes the password or the sign-in address of their own
// account; both require the current password and leave every session alive.
#include <span>
#include <string_view>

#include "core/ctx.hpp"

namespace qzn {

// The loose form check of a new address: one "@", something before it, a "."
// somewhere after it, and no space.
bool is_plausible_email(std::string_view email);

json auth_change_password(Ctx& ctx, const Args& a);
json auth_change_email(Ctx& ctx, const Args& a);

std::span<const CommandBinding> credential_changes_commands();

}  // namespace qzn
