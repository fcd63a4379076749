#include "core/group_member_counts.hpp"

#include <chrono>
#include <string>
#include <vector>

#include "core/db_steps.hpp"
#include "core/leases.hpp"
#include "core/log.hpp"
#include "core/schema_changes.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"groups"};

// The count and the two orders the lists read it in: the search and the
// directories by size then newest id, the public browse by size then name.
// A list reads its page from the head of one of them.
// Apart: a column added with an index in one statement has the server build
// the whole table again, where alone it is added at once.
constexpr std::string_view kAddCounts[] = {
    "ALTER TABLE `groups` ADD COLUMN IF NOT EXISTS `member_count` INT NOT NULL DEFAULT 0",
    "ALTER TABLE `groups` ADD INDEX IF NOT EXISTS `idx_groups_size` (`privacy`, `member_count` DESC, `id` DESC), ADD "
    "INDEX IF NOT EXISTS `idx_groups_size_name` (`privacy`, `member_count` DESC, `name`)",
};

// How far the fill went: stage 0 waits for the triggers, 1 counts the groups
// after `next_after`, 2 is done (the counts are kept).
constexpr std::string_view kCreateFill =
    "CREATE TABLE IF NOT EXISTS `group_member_counts_fill` (`name` VARCHAR(32) NOT NULL, `stage` TINYINT NOT NULL "
    "DEFAULT 0, `next_after` VARCHAR(64) NOT NULL DEFAULT '', PRIMARY KEY (`name`)) ENGINE=InnoDB DEFAULT "
    "CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";
constexpr std::string_view kFillName = "groups";
constexpr std::int64_t kWaiting = 0;
constexpr std::int64_t kFilling = 1;
constexpr std::int64_t kDone = 2;

// Every change of a membership moves the count of the group it leaves and of
// the group it enters, in the writer's statement. A member under the group's
// trust ban is not counted, so setting or lifting that ban moves it too.
//
// The count sits in the size indexes: a transaction that rewrote one group's
// row once per membership would pay, at each rewrite, for every version of
// the row it made before (a statement over n memberships of one group grew
// as n squared). So a statement moves the group's row directly for the
// first rows of each run of one group (a join, a leave, a few members at
// once: the lists' order holds at once) and, past them, adds to the group's
// row of `group_member_count_deltas`, which no index orders; readers add a
// group's pending delta to its count, and the fold moves the deltas into the
// groups' rows in batches, off the writer's statement. Which way a row goes
// is only a matter of cost: either keeps the count exact. The rows of a
// statement are told apart by the statement's start time, which every row of
// it shares.
#define QZN_COUNT_MOVE(row, step)                                                                                 \
    "SET @qzn_member_count_run = IF(@qzn_member_count_at <=> NOW(6) + 0 AND @qzn_member_count_group <=> " row     \
    ".group_id, @qzn_member_count_run + 1, 1), @qzn_member_count_rows = IF(@qzn_member_count_at <=> NOW(6) + 0, " \
    "@qzn_member_count_rows + 1, 1), @qzn_member_count_at = NOW(6) + 0, @qzn_member_count_group = " row           \
    ".group_id; IF @qzn_member_count_run <= 100 AND @qzn_member_count_rows <= 20000 THEN UPDATE `groups` SET "    \
    "member_count = member_count " step " WHERE id = " row                                                        \
    ".group_id; ELSE INSERT INTO group_member_count_deltas (group_id, delta) VALUES (" row ".group_id, 0 " step   \
    ") ON DUPLICATE KEY UPDATE delta = delta " step "; END IF;"
constexpr std::string_view kTriggers[] = {
    "CREATE TRIGGER IF NOT EXISTS `count_group_member_joined` AFTER INSERT ON `group_members` FOR EACH ROW BEGIN IF "
    "NEW.group_trust_banned = 0 THEN " QZN_COUNT_MOVE("NEW", "+ 1") " END IF; END",
    "CREATE TRIGGER IF NOT EXISTS `count_group_member_gone` AFTER DELETE ON `group_members` FOR EACH ROW BEGIN IF "
    "OLD.group_trust_banned = 0 THEN " QZN_COUNT_MOVE("OLD", "- 1") " END IF; END",
    "CREATE TRIGGER IF NOT EXISTS `count_group_member_moved` AFTER UPDATE ON `group_members` FOR EACH ROW BEGIN IF "
    "OLD.group_id <> NEW.group_id OR (OLD.group_trust_banned = 0) <> (NEW.group_trust_banned = 0) THEN IF "
    "OLD.group_trust_banned = 0 THEN " QZN_COUNT_MOVE(
        "OLD", "- 1") " END IF; IF NEW.group_trust_banned = 0 THEN " QZN_COUNT_MOVE("NEW",
                                                                                    "+ 1") " END IF; END IF; END",
};
#undef QZN_COUNT_MOVE
constexpr std::string_view kTriggerNames[] = {"count_group_member_joined", "count_group_member_gone",
                                              "count_group_member_moved"};
// The first triggers moved the group's row for every membership; their
// names stay taken, so that an older client's start does not count every
// membership twice.
constexpr std::pair<std::string_view, std::string_view> kFormerTriggers[] = {
    {"count_group_member_added", "AFTER INSERT"},
    {"count_group_member_removed", "AFTER DELETE"},
    {"count_group_member_changed", "AFTER UPDATE"},
};

// A group's count not yet moved into its row, by group; rows of groups that
// are gone are dropped by the fold.
constexpr std::string_view kCreateDeltas =
    "CREATE TABLE IF NOT EXISTS `group_member_count_deltas` (`group_id` VARCHAR(64) NOT NULL, `delta` INT NOT NULL "
    "DEFAULT 0, PRIMARY KEY (`group_id`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

constexpr std::string_view kStartFill = "INSERT IGNORE INTO group_member_counts_fill (name, stage) VALUES (?, 0)";
constexpr std::string_view kFillStage = "SELECT stage FROM group_member_counts_fill WHERE name = ?";
constexpr std::string_view kSetStage =
    "UPDATE group_member_counts_fill SET stage = ?, next_after = '' WHERE name = ? AND stage <> ?";
constexpr std::string_view kRestart = "UPDATE group_member_counts_fill SET stage = ?, next_after = '' WHERE name = ?";
// With no membership anywhere and every count at its default, there is
// nothing to count.
constexpr std::string_view kAnyMember = "SELECT 1 FROM group_members LIMIT 1";
constexpr std::string_view kAnyCount = "SELECT 1 FROM `groups` WHERE member_count <> 0 LIMIT 1";

enum class Triggers { There, Made, Refused };

Triggers make_triggers(db::Connection& conn) {
    const auto shape = read_table_shape(conn, "group_members");
    bool made = false;
    for (std::size_t i = 0; i < std::size(kTriggers); ++i) {
        if (shape.triggers.count(std::string(kTriggerNames[i]))) continue;
        try {
            exec_schema_change(conn, kTriggers[i]);
            made = true;
        } catch (const db::DbError& e) {
            if (!is_refused_trigger(e)) throw;
            kLog.warn(
                "member counts are not kept (the account may not make the triggers on group_members: {}); the group "
                "lists count their members at each call",
                e.cause());
            return Triggers::Refused;
        }
    }
    // The former triggers give way once the new ones are there; a
    // membership written in between counted twice, which the fill started
    // after a change of the triggers counts again.
    for (const auto& [former, timing] : kFormerTriggers) {
        if (hold_retired_trigger(conn, "group_members", former, timing)) made = true;
    }
    return made ? Triggers::Made : Triggers::There;
}

// The fill starts over; a database without memberships has nothing to fill.
// The triggers exist by then, so a membership written after these reads is
// counted by its own statement.
void start_fill(db::Connection& conn) {
    const bool nothing = !conn.query_one(kAnyMember) && !conn.query_one(kAnyCount);
    conn.exec(kRestart, nothing ? kDone : kFilling, kFillName);
}

// --- The fill -------------------------------------------------------------

constexpr std::string_view kFillLease = "group_member_counts_fill";
constexpr std::chrono::seconds kFillLeaseTtl{60};
// One pass fills this long, then leaves the rest to the next one.
constexpr std::chrono::seconds kFillPassTime{4};
// A batch holds this many groups: its count reads their members, well inside
// the server's bound on one statement, and its transaction stays small
// enough for a cluster to certify at once.
constexpr std::int64_t kGroupsPerBatch = 500;

constexpr std::string_view kFillStateHeld =
    "SELECT stage, next_after FROM group_member_counts_fill WHERE name = ? FOR UPDATE";
constexpr std::string_view kHoldGroups =
    "SELECT id FROM `groups` FORCE INDEX (PRIMARY) WHERE id > ? ORDER BY id LIMIT ? FOR UPDATE";
constexpr std::string_view kCountGroups =
    "SELECT g.id, g.member_count, COUNT(gm.user_id) FROM `groups` g FORCE INDEX (PRIMARY) LEFT JOIN group_members gm "
    "FORCE INDEX (PRIMARY) ON gm.group_id = g.id AND gm.group_trust_banned = 0 WHERE g.id >= ? AND g.id <= ? GROUP "
    "BY g.id, g.member_count";
// The deltas of the batch's groups, held so that a change that would add
// to one waits for the batch; the range also holds the place of those not
// written yet.
constexpr std::string_view kHoldDeltas =
    "SELECT group_id FROM group_member_count_deltas WHERE group_id >= ? AND group_id <= ? FOR UPDATE";
constexpr std::string_view kDropHeldDeltas =
    "DELETE FROM group_member_count_deltas WHERE group_id >= ? AND group_id <= ?";
// The fold: a batch of deltas, moved into their groups' rows and dropped in
// one transaction, so that a reader sees each change once, in the row or in
// the delta.
constexpr std::string_view kFoldLease = "group_member_counts_fold";
constexpr std::string_view kHoldFoldBatch =
    "SELECT group_id, delta FROM group_member_count_deltas ORDER BY group_id LIMIT ? FOR UPDATE";
constexpr std::string_view kAnyDelta = "SELECT 1 FROM group_member_count_deltas LIMIT 1";
constexpr std::string_view kFillAdvance = "UPDATE group_member_counts_fill SET next_after = ? WHERE name = ?";
constexpr std::string_view kFillDone = "UPDATE group_member_counts_fill SET stage = 2 WHERE name = ? AND stage = 1";

// "UPDATE `groups` SET member_count = CASE id WHEN ? THEN ? ... END WHERE id
// IN (?, ...)": the statement's shape follows the count only.
std::string set_counts_sql(std::size_t count) {
    std::string cases;
    for (std::size_t i = 0; i < count; ++i) cases += " WHEN ? THEN ?";
    return fmt::format("UPDATE `groups` SET member_count = CASE id{} END WHERE id IN ({})", cases,
                       db::placeholder_list(count));
}

// "UPDATE `groups` SET member_count = member_count + CASE id WHEN ? THEN ?
// ... END WHERE id IN (?, ...)".
std::string add_counts_sql(std::size_t count) {
    std::string cases;
    for (std::size_t i = 0; i < count; ++i) cases += " WHEN ? THEN ?";
    return fmt::format("UPDATE `groups` SET member_count = member_count + CASE id{} END WHERE id IN ({})", cases,
                       db::placeholder_list(count));
}

}  // namespace

void ensure_group_member_counts(Ctx& ctx) {
    ensure_once(ctx, "group_member_counts_fill", [&] {
        auto conn = ctx.db().acquire();
        exec_schema_change(*conn, kCreateFill);
        exec_schema_change(*conn, kCreateDeltas);
        if (!conn->query_one(kFillStage, kFillName)) conn->exec(kStartFill, kFillName);
    });
    if (ctx.ensured().is_ensured("group_member_counts")) return;
    // The triggers read the trust-ban flag, a late column of the group
    // tables' own step: until it is there the counts wait (and so does the
    // fill), and the next call looks again.
    {
        auto conn = ctx.db().acquire();
        if (!read_table_shape(*conn, "group_members").column_types.count("group_trust_banned")) return;
    }
    ensure_once(ctx, "group_member_counts", [&] {
        auto conn = ctx.db().acquire();
        for (const auto statement : kAddCounts) exec_schema_change(*conn, statement);
        switch (make_triggers(*conn)) {
            case Triggers::Refused: conn->exec(kSetStage, kWaiting, kFillName, kWaiting); break;
            // Memberships written before the triggers were not counted.
            case Triggers::Made: start_fill(*conn); break;
            case Triggers::There:
                if (conn->query_one(kFillStage, kFillName)->i64(0) == kWaiting) start_fill(*conn);
                break;
        }
    });
}

bool group_member_counts_kept(Ctx& ctx) {
    try {
        ensure_group_member_counts(ctx);
    } catch (const std::exception& e) {
        kLog.warn("member counts: {}", e.what());
        return false;
    }
    const auto row = ctx.db().query_one(kFillStage, kFillName);
    return row && row->i64(0) == kDone;
}

bool fill_group_member_counts_batch(Ctx& ctx) {
    return db_transaction_step("member count fill", [&] {
        auto tx = ctx.db().begin();
        // Every membership change writes its group's row or its group's
        // delta row in its own statement, so once the batch's groups and the
        // range of their deltas are held, each change of theirs has either
        // committed or waits for this transaction. The reads up to here
        // lock; the count is this transaction's first consistent read, so
        // its view is taken now, with every change that committed, and the
        // changes that wait add themselves after it.
        const auto state = tx->query_one(kFillStateHeld, kFillName);
        if (!state || state->i64(0) != kFilling) return false;
        const auto held = tx->query(kHoldGroups, state->str(1), kGroupsPerBatch);
        if (held.empty()) {
            tx->exec(kFillDone, kFillName);
            tx.commit();
            return false;
        }
        const auto first = held.front().str(0);
        const auto last = held.back().str(0);
        const auto deltas = tx->query(kHoldDeltas, first, last);
        std::vector<db::Value> values;
        std::vector<db::Value> ids;
        for (const auto& row : tx->query(kCountGroups, first, last)) {
            // A count already right is left unwritten: on a cluster, a write
            // of its row would conflict with the joins of other nodes.
            if (row.i64(1) == row.i64(2)) continue;
            values.emplace_back(row.str(0));
            values.emplace_back(row.i64(2));
            ids.emplace_back(row.str(0));
        }
        if (!ids.empty()) {
            const auto count = ids.size();
            values.insert(values.end(), ids.begin(), ids.end());
            tx->exec(set_counts_sql(count), std::span<const db::Value>(values));
        }
        // The counts now hold every change the deltas held.
        if (!deltas.empty()) tx->exec(kDropHeldDeltas, first, last);
        tx->exec(kFillAdvance, last, kFillName);
        tx.commit();
        return true;
    });
}

bool fold_group_member_counts_batch(Ctx& ctx) {
    return db_transaction_step("member count fold", [&] {
        auto tx = ctx.db().begin();
        const auto deltas = tx->query(kHoldFoldBatch, kGroupsPerBatch);
        if (deltas.empty()) return false;
        std::vector<db::Value> values;
        std::vector<db::Value> moved;
        std::vector<db::Value> all;
        for (const auto& row : deltas) {
            all.emplace_back(row.str(0));
            if (row.i64(1) == 0) continue;
            values.emplace_back(row.str(0));
            values.emplace_back(row.i64(1));
            moved.emplace_back(row.str(0));
        }
        if (!moved.empty()) {
            const auto count = moved.size();
            values.insert(values.end(), moved.begin(), moved.end());
            tx->exec(add_counts_sql(count), std::span<const db::Value>(values));
        }
        tx->exec(fmt::format("DELETE FROM group_member_count_deltas WHERE group_id IN ({})",
                             db::placeholder_list(all.size())),
                 std::span<const db::Value>(all));
        tx.commit();
        return deltas.size() >= static_cast<std::size_t>(kGroupsPerBatch);
    });
}

void fold_group_member_counts(Ctx& ctx) {
    ctx.require_db();
    ensure_group_member_counts(ctx);
    auto& pool = ctx.db();
    if (!pool.query_one(kAnyDelta)) return;
    run_batches_under_lease(pool, kFoldLease, kFillLeaseTtl, kFillPassTime,
                            [&] { return fold_group_member_counts_batch(ctx); });
}

void fill_group_member_counts(Ctx& ctx) {
    ctx.require_db();
    ensure_group_member_counts(ctx);
    auto& pool = ctx.db();
    const auto state = pool.query_one(kFillStage, kFillName);
    if (!state || state->i64(0) != kFilling) return;
    // One client fills at a time; the others find the lease taken and leave
    // the work to it.
    run_batches_under_lease(pool, kFillLease, kFillLeaseTtl, kFillPassTime,
                            [&] { return fill_group_member_counts_batch(ctx); });
}

void restart_group_member_counts(Ctx& ctx) {
    ensure_group_member_counts(ctx);
    auto conn = ctx.db().acquire();
    const auto state = conn->query_one(kFillStage, kFillName);
    if (state && state->i64(0) != kWaiting) start_fill(*conn);
}

const ModuleDescriptor& group_member_counts_module() {
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_group_member_counts", ensure_group_member_counts}};
    // The counts of groups that had members before the triggers, a few
    // batches a pass, until every group is counted.
    // The deltas of large statements, moved into their groups' rows.
    static constexpr LoopBinding kLoops[] = {
        {"fill_group_member_counts", fill_group_member_counts, kGroupMemberCountsWork},
        {"fold_group_member_counts", fold_group_member_counts, kGroupMemberDeltasWork}};
    static constexpr ModuleDescriptor kModule{"group_member_counts", {}, kSteps, kLoops};
    return kModule;
}

}  // namespace qzn
