#pragma once
// The accounts' upkeep: timed bans that ran out are lifted, and every account
// not under a staff ban gains its daily trust (5 points per calendar day
// since its last grant, up to 100). A background loop does it for every
// account, in batches, off the users' calls; a sign-in does it for its own
// account only, so that its checks and its answer read the account as the
// upkeep leaves it.
#include <chrono>
#include <cstdint>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Lifts the expired timed bans of every account, a batch of rows per
// statement. Fails with "expire_due_bans: {e}".
void lift_expired_bans(Ctx& ctx);
// Runs today's trust grant over every account, in batches by id, until it is
// done or `budget` is spent; true once today's run is done.
bool grant_daily_trust(Ctx& ctx, std::chrono::milliseconds budget = std::chrono::milliseconds::max());

// The same two for the one account signing in (one row each). Each failure
// is logged and dropped: the sign-in goes on.
void upkeep_own_account(Ctx& ctx, std::int32_t user_id);

// The module: the upkeep's background loop.
const ModuleDescriptor& account_upkeep_module();

}  // namespace qzn
