#pragma once
// How the anti-bot defence treats an account, seen from three sides: the
// user's own status and appeal, and the weekly figures for everyone and for
// staff.
#include <span>

#include "core/ctx.hpp"

namespace qzn {

json quarantine_status(Ctx& ctx, const Args& a);
json account_status(Ctx& ctx, const Args& a);
json bot_appeal_submit(Ctx& ctx, const Args& a);
json transparency_stats(Ctx& ctx, const Args& a);
json admin_anti_abuse_metrics(Ctx& ctx, const Args& a);

std::span<const CommandBinding> bot_status_commands();

}  // namespace qzn
