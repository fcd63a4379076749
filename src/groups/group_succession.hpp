#pragma once
// A group outlives the account that owns it. When an account's deletion
// begins, each group it owns passes to its longest-standing admin, else to
// its longest-standing member, of those who can run it
// (`able_heir_condition`), before the account's memberships go; a group
// with no one else left goes through the group deletion. A group it founded
// but no longer owns names its present owner as founder of record. A group
// that an older release's job passed to an owner who cannot run it passes on
// again, that owner back at the rank he held when the deletion began.
#include <cstdint>

#include "core/account_deletion.hpp"
#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// The hand-over of the account's groups, in the open transaction `tx`.
void hand_over_founded_groups(Ctx& ctx, db::Connection& tx, std::int32_t user_id);

// The module: the hand-over's place among the deletion's steps.
const ModuleDescriptor& group_succession_module();

}  // namespace qzn
