#pragma once
// The deletion of a group with its members. The call does the first step at
// once, in the caller's transaction: the group's row goes (so every list,
// page, search and join that reads the group finds it gone), and a job row
// of `group_deletions` records what is left: the memberships and the other
// rows kept per member of the group. The background loop empties them,
// table by table, in batches that each stay far inside the server's
// statement bound, under one cluster-wide lease so one client works the
// jobs; the job's stage is its cursor, moved in each batch's transaction.
// A job stopped anywhere (a client killed, a lost node) goes on at the next
// pass of any client once the lease runs out.
#include <cstdint>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates the job table when missing, once per process; call it before the
// caller's transaction (a table creation would end it).
void ensure_group_deletion_tables(Ctx& ctx);

// The first step, inside the caller's open transaction `tx`: the group's row
// goes, its search entry too, and its job is recorded. False when the group
// was not there (nothing is written then). The caller commits, then calls
// `group_deletion_started`.
bool start_group_deletion(Ctx& ctx, db::Connection& tx, std::string_view group_id);
// After the first step committed: the loop is woken to start on the job.
void group_deletion_started(Ctx& ctx);

// Rows deleted per statement by the loop.
inline constexpr std::int64_t kGroupDeletionRowsPerBatch = 5000;
// One batch of the oldest job in its transaction (`rows` rows of its current
// table at most); false once no job is left.
bool drain_group_deletions_batch(Ctx& ctx, std::int64_t rows = kGroupDeletionRowsPerBatch);
// One pass of the loop: batches for a few seconds under the lease.
void drain_group_deletions(Ctx& ctx);
// Whether jobs are left (the loop's work condition).
inline constexpr std::string_view kGroupDeletionsWork = "EXISTS (SELECT 1 FROM group_deletions)";

// What hangs on a group without being kept per member (its parties) reads as
// gone from the first step on, and goes with the group in the background: a
// job ends once the group's parties are gone too, which the parties' own
// loop removes with their rows.

// The module: the job table's bring-up step and the loop.
const ModuleDescriptor& group_deletion_module();

}  // namespace qzn
