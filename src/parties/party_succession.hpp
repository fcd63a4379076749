#pragma once
// The parties and listings of an account being deleted. Each open party it
// hosts passes to its longest-standing other member who can run it
// (`able_heir_condition`, the bar of the party's group included), as a host
// transfer would (the pending transfer offers lapse), and so does one that
// an older release's job passed to a host who cannot; one with no such
// member ends, as when its host closes it, for the parties' clean-up to
// remove. Its open listings close, their members let go, as when their host
// leaves them.
#include <cstdint>

#include "core/account_deletion.hpp"
#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// The hand-over of the account's parties and listings, in the open
// transaction `tx`.
void hand_over_hosted_parties(Ctx& ctx, db::Connection& tx, std::int32_t user_id);

// The module: the hand-over's place among the deletion's steps.
const ModuleDescriptor& party_succession_module();

}  // namespace qzn
