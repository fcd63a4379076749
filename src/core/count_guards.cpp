#include "core/count_guards.hpp"

#include "core/db_steps.hpp"

namespace qzn {

namespace {

constexpr std::string_view kCreateCountGuards =
    "CREATE TABLE IF NOT EXISTS `count_guards` ("
    "`scope` VARCHAR(40) NOT NULL, "
    "`guard_key` VARCHAR(64) NOT NULL, "
    "`writes` BIGINT UNSIGNED NOT NULL DEFAULT 0, "
    "PRIMARY KEY (`scope`, `guard_key`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

// Always a change of the row (a new row, or one more write), so that the
// write reaches the cluster's certification.
constexpr std::string_view kWriteGuard =
    "INSERT INTO count_guards (scope, guard_key, writes) VALUES (?, ?, 1) ON DUPLICATE KEY UPDATE writes = writes + 1";

}  // namespace

void ensure_count_guards(Ctx& ctx) {
    ensure_once(ctx, "count_guards", [&] {
        auto conn = ctx.db().acquire();
        db_step("count_guards create", [&] { return exec_schema_change(*conn, kCreateCountGuards); });
    });
}

void write_count_guard(db::Connection& tx, std::string_view scope, std::string_view key) {
    tx_step(fmt::format("{} guard", scope), [&] { return tx.exec(kWriteGuard, scope, key); });
}

}  // namespace qzn
