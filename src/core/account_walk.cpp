#include "core/account_walk.hpp"

#include <limits>

#include "core/db_steps.hpp"

namespace qzn {

namespace {

constexpr std::string_view kCreateWalks =
    "CREATE TABLE IF NOT EXISTS `daily_account_walks` ("
    "`name` VARCHAR(64) NOT NULL, "
    "`run_at` DATETIME NOT NULL, "
    "`next_id` BIGINT NOT NULL, "
    "PRIMARY KEY (`name`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

// Held until the batch commits: a second walker waits here, then reads the
// cursor the first one moved.
constexpr std::string_view kLockWalk =
    "SELECT CAST(run_at AS CHAR) AS run_at, next_id, run_at < CURDATE() AS stale "
    "FROM daily_account_walks WHERE name = ? FOR UPDATE";
constexpr std::string_view kStartWalk =
    "INSERT INTO daily_account_walks (name, run_at, next_id) VALUES (?, NOW(), ?) "
    "ON DUPLICATE KEY UPDATE run_at = VALUES(run_at), next_id = VALUES(next_id)";
// The last id of the next batch, read on the primary key alone.
constexpr std::string_view kBatchEnd =
    "SELECT MAX(id) FROM (SELECT id FROM users WHERE id >= ? ORDER BY id LIMIT ?) AS next_ids";
constexpr std::string_view kMoveWalk = "UPDATE daily_account_walks SET next_id = ? WHERE name = ?";

constexpr std::int64_t kFirstId = std::numeric_limits<std::int32_t>::min();

}  // namespace

void ensure_account_walks_table(Ctx& ctx) {
    ensure_once(ctx, "daily_account_walks", [&] {
        auto conn = ctx.db().acquire();
        db_step("daily_account_walks create", [&] { exec_schema_change(*conn, kCreateWalks); });
    });
}

namespace {

enum class Step { Again, Done };

// One batch, or the start or the end of a run, as one transaction.
Step walk_step(Ctx& ctx, const AccountWalk& walk, const AccountBatch& batch, const std::string& label) {
    return db_transaction_step(label, [&] {
        auto tx = db_step(label, [&] { return ctx.db().begin(); });
        const auto cursor = tx_step(label, [&] { return tx->query_one(kLockWalk, walk.name); });
        if (!cursor || cursor->boolean("stale")) {
            tx_step(label, [&] { return tx->exec(kStartWalk, walk.name, kFirstId); });
            tx_step(label, [&] { tx.commit(); });
            return Step::Again;
        }
        const std::int64_t first = cursor->i64("next_id");
        const auto end = tx_step(label, [&] { return tx->query_one(kBatchEnd, first, walk.batch); });
        const auto last = end ? end->opt_i64(0) : std::nullopt;
        // Past the last account: done until an account is made (ids only
        // grow) or the day ends.
        if (!last) return Step::Done;
        batch(*tx, cursor->str("run_at"), static_cast<std::int32_t>(std::max(first, kFirstId)),
              static_cast<std::int32_t>(*last));
        tx_step(label, [&] { return tx->exec(kMoveWalk, *last + 1, walk.name); });
        tx_step(label, [&] { tx.commit(); });
        return Step::Again;
    });
}

}  // namespace

bool walk_accounts_today(Ctx& ctx, const AccountWalk& walk, const AccountBatch& batch,
                         std::chrono::milliseconds budget) {
    const std::string label = fmt::format("{} walk", walk.name);
    ensure_account_walks_table(ctx);
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        if (walk_step(ctx, walk, batch, label) == Step::Done) return true;
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        if (spent >= budget) return false;
    }
}

}  // namespace qzn
