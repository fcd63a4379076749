#pragma once
// Staff changes to another user's standing: tier (and whether an official
// tier is given free), trust score, verified mark, and closing the open
// reports against the user. Each needs the "admin" staff level and writes
// one audit row.
#include <span>

#include "core/ctx.hpp"

namespace qzn {

json admin_set_user_tier(Ctx& ctx, const Args& a);
json admin_set_user_trust(Ctx& ctx, const Args& a);
json admin_set_user_verified(Ctx& ctx, const Args& a);
json admin_mark_reviewed(Ctx& ctx, const Args& a);

std::span<const CommandBinding> tier_admin_commands();

}  // namespace qzn
