#include "core/group_deletion.hpp"

#include <chrono>

#include "core/db_steps.hpp"
#include "core/deletion_hooks.hpp"
#include "core/leases.hpp"
#include "core/log.hpp"
#include "core/loop_wakeup.hpp"
#include "core/schema_changes.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"group deletion"};

// One row per group being emptied; `stage` is the next table of
// `kMemberTables` to empty.
constexpr std::string_view kCreateJobs =
    "CREATE TABLE IF NOT EXISTS `group_deletions` (`group_id` VARCHAR(64) NOT NULL, `stage` INT NOT NULL DEFAULT 0, "
    "`requested_at` DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, PRIMARY KEY (`group_id`), KEY "
    "`idx_group_deletions_requested` (`requested_at`, `group_id`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 "
    "COLLATE=utf8mb4_unicode_ci";

// The row lock makes a join under way finish first (its membership is then
// emptied with the others) or find the group gone.
constexpr std::string_view kDeleteGroup = "DELETE FROM `groups` WHERE id = ?";
constexpr std::string_view kRecordJob = "INSERT IGNORE INTO group_deletions (group_id) VALUES (?)";

// The group's rows kept per member, in the order they go: the member's
// roles, the memberships, then the feed's heads (made from the memberships:
// a member's post adds none once his membership is gone) and what guarded
// the memberships. Each statement deletes one batch from the head of an
// index led by the group.
constexpr std::string_view kMemberTables[] = {
    "DELETE FROM `group_member_custom_roles` WHERE group_id = ? LIMIT ?",
    "DELETE FROM `group_member_roles` WHERE group_id = ? LIMIT ?",
    "DELETE FROM `group_members` WHERE group_id = ? LIMIT ?",
    "DELETE FROM `feed_group_heads` WHERE group_id = ? LIMIT ?",
    "DELETE FROM `group_member_guards` WHERE group_id = ? LIMIT ?",
    "DELETE FROM `group_bans` WHERE group_id = ? LIMIT ?",
    "DELETE FROM `group_join_requests` WHERE group_id = ? LIMIT ?",
};

constexpr std::string_view kOldestJob =
    "SELECT group_id, stage FROM group_deletions ORDER BY requested_at, group_id LIMIT 1 FOR UPDATE";
constexpr std::string_view kNextStage = "UPDATE group_deletions SET stage = ? WHERE group_id = ?";
constexpr std::string_view kEndJob = "DELETE FROM group_deletions WHERE group_id = ?";
constexpr std::string_view kAnyJob = "SELECT 1 FROM group_deletions LIMIT 1";
// Read with a share lock (on the row, or on its place while it is gone): a
// group made again under the same id (the platform's own group, made again
// by its first party) waits for the batch, and the next batch finds it there
// and leaves its rows alone.
constexpr std::string_view kGroupBack = "SELECT 1 FROM `groups` WHERE id = ? LOCK IN SHARE MODE";
// The group's member count not folded yet goes with the job's end, so that
// it never lands on a group made again under the id.
constexpr std::string_view kDropDelta = "DELETE FROM group_member_count_deltas WHERE group_id = ?";

// The group's parties are removed, with their own rows, by the parties'
// loop; the job waits for them to be gone, so that its row marks them gone
// until then.
constexpr std::string_view kPartiesLeft = "SELECT 1 FROM group_parties WHERE group_id = ? LIMIT 1";

constexpr std::string_view kLeaseName = "group_deletions";
constexpr std::chrono::seconds kLeaseTtl{60};
// One pass of the loop empties this long, then leaves the rest to the next.
constexpr std::chrono::seconds kPassTime{3};

// "Table doesn't exist": the module that owns it never ran here.
constexpr unsigned kMissingTable = 1146;

// One statement of the job's deletions (with its row limit, or without
// one); 0 for a table that was never made here.
template <typename... Limit>
std::uint64_t delete_batch(db::Connection& tx, std::string_view sql, std::string_view group_id, Limit... rows) {
    try {
        return tx.exec(sql, group_id, rows...).affected_rows;
    } catch (const db::DbError& e) {
        if (e.code() == kMissingTable) return 0;
        throw;
    }
}

bool parties_left(db::Connection& tx, std::string_view group_id) {
    try {
        return tx.query_one(kPartiesLeft, group_id).has_value();
    } catch (const db::DbError& e) {
        if (e.code() == kMissingTable) return false;
        throw;
    }
}

}  // namespace

void ensure_group_deletion_tables(Ctx& ctx) {
    ensure_once(ctx, "group_deletions", [&] {
        auto conn = ctx.db().acquire();
        db_step("group_deletions create", [&] { exec_schema_change(*conn, kCreateJobs); });
    });
    ensure_deletion_search_tables(ctx);
}

void ensure_deletion_search_tables(Ctx& ctx) {
    const auto hooks = ctx.runtime().states.find<DeletionSearchHooks>();
    if (hooks && hooks->ensure_tables) db_step("search index", [&] { hooks->ensure_tables(ctx); });
}

bool start_group_deletion(Ctx& ctx, db::Connection& tx, std::string_view group_id) {
    if (tx.exec(kDeleteGroup, group_id).affected_rows == 0) return false;
    ctx.state<DeletionSearchHooks>().forget_group(ctx, tx, group_id);
    tx.exec(kRecordJob, group_id);
    return true;
}

void group_deletion_started(Ctx& ctx) {
    notify_loop_work(ctx);
}

bool drain_group_deletions_batch(Ctx& ctx, std::int64_t rows) {
    return db_transaction_step("group deletion", [&] {
        auto tx = ctx.db().begin();
        const auto job = tx->query_one(kOldestJob);
        if (!job) return false;
        const auto group_id = job->str(0);
        if (tx->query_one(kGroupBack, group_id)) {
            tx->exec(kEndJob, group_id);
            tx.commit();
            return true;
        }
        auto stage = job->i64(1);
        // A table whose batch came short is empty of the group (nothing can
        // be added to a gone group): the job moves to the next one.
        while (stage < static_cast<std::int64_t>(std::size(kMemberTables))) {
            const auto sql = kMemberTables[static_cast<std::size_t>(stage)];
            if (delete_batch(*tx, sql, group_id, rows) >= static_cast<std::uint64_t>(rows)) break;
            ++stage;
        }
        const bool emptied = stage >= static_cast<std::int64_t>(std::size(kMemberTables));
        if (emptied && parties_left(*tx, group_id)) {
            // Nothing to do here until the parties' loop has passed: the
            // pass ends rather than asking again at once.
            if (stage != job->i64(1)) tx->exec(kNextStage, stage, group_id);
            tx.commit();
            return false;
        }
        if (emptied) {
            delete_batch(*tx, kDropDelta, group_id);
            tx->exec(kEndJob, group_id);
        } else if (stage != job->i64(1))
            tx->exec(kNextStage, stage, group_id);
        tx.commit();
        return true;
    });
}

void drain_group_deletions(Ctx& ctx) {
    ctx.require_db();
    ensure_group_deletion_tables(ctx);
    auto& pool = ctx.db();
    if (!db_step("group deletion jobs", [&] { return pool.query_one(kAnyJob); })) return;
    // One client works the jobs at a time; one stopped mid-job leaves the
    // lease to run out and the next pass of any client goes on.
    run_batches_under_lease(pool, kLeaseName, kLeaseTtl, kPassTime, [&] {
        const auto more = best_effort(kLog, "batch", [&] { return drain_group_deletions_batch(ctx); });
        return more.value_or(false);
    });
}

const ModuleDescriptor& group_deletion_module() {
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_group_deletion_tables", ensure_group_deletion_tables}};
    static constexpr LoopBinding kLoops[] = {{"drain_group_deletions", drain_group_deletions, kGroupDeletionsWork}};
    static constexpr ModuleDescriptor kModule{"group_deletion", {}, kSteps, kLoops};
    return kModule;
}

}  // namespace qzn
