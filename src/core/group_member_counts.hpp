#pragma once
// The member count of each group kept on write: `groups.member_count` holds
// the members of the group who are not under its trust ban, so that the
// group lists (the search, the public browse, a user's groups, the place
// directories, the staff's queue of official requests) read their page from
// an index ordered by it, where they counted every group's members at each
// call.
//
// `group_members` is written by many modules and from outside this client
// (the trust ban, staff tools, plain SQL), so the count is kept by triggers
// on that table, in the writer's own statement and transaction: a join, a
// leave, a ban and a deletion move it whoever writes them. The counts of an
// existing database are taken by a resumable fill, in batches of groups
// under a cluster-wide lease, the cursor moved in each batch's transaction.
//
// A statement writing many memberships of one group moves the group's row
// for its first rows only and puts the rest in `group_member_count_deltas`
// (a group's count is its row's plus its delta, `QZN_KEPT_MEMBER_COUNT`),
// which a loop folds into the rows in batches: one statement's cost grows
// with its rows, not with their square.
//
// Until the fill ends, and wherever the triggers cannot be made (an account
// without the TRIGGER right, a server with a binary log that does not trust
// the account's triggers), `group_member_counts_kept` is false and the lists
// count at the call: exact, only slower.
#include <string_view>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// The count column, its two indexes, the triggers and the fill's state, once
// per process and database. Where the triggers cannot be made, the fill is
// set back to wait for them and the lists count at the call.
void ensure_group_member_counts(Ctx& ctx);

// Whether every group's `member_count` is its count now: the triggers are
// there and the fill ended. A failed bring-up of the counts answers false
// (the lists then count at the call); a failed read of the state fails.
bool group_member_counts_kept(Ctx& ctx);

// One pass of the fill: batches of groups for a few seconds under the fill's
// lease, then the rest is left to the next pass.
void fill_group_member_counts(Ctx& ctx);
// One batch of the fill in its transaction; false once the fill has ended
// (or is waiting for the triggers).
bool fill_group_member_counts_batch(Ctx& ctx);
// Whether the fill has groups left (the loop's work condition).
inline constexpr std::string_view kGroupMemberCountsWork =
    "EXISTS (SELECT 1 FROM group_member_counts_fill WHERE stage = 1)";
// One batch of the fold of the pending deltas into the groups' rows, in its
// transaction; false once none is left.
bool fold_group_member_counts_batch(Ctx& ctx);
// One pass of the fold: batches for a few seconds under its lease.
void fold_group_member_counts(Ctx& ctx);
inline constexpr std::string_view kGroupMemberDeltasWork = "EXISTS (SELECT 1 FROM group_member_count_deltas)";
// A kept count as read by the lists, of the group row of alias `g`: its
// count and its delta not folded yet.
#define QZN_KEPT_MEMBER_COUNT(g)                                                                            \
    "(" g ".member_count + COALESCE((SELECT d.delta FROM group_member_count_deltas d WHERE d.group_id = " g \
    ".id), "                                                                                                \
    "0))"

// Sets the fill back to the start, so every group is counted again (after
// memberships were written while the triggers were gone).
void restart_group_member_counts(Ctx& ctx);

// The module: the bring-up step and the fill's loop.
const ModuleDescriptor& group_member_counts_module();

}  // namespace qzn
