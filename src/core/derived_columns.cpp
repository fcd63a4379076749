/*
 * Gives tables columns computed from other columns of the same row, and runs the index builds that
 * were put off. Triggers compute the values for rows written from now on, while a walk in primary
 * key order fills the rows already there, one slice per transaction. The walk's progress lives in
 * `derived_column_fills`, shared by every client of the database; how to walk lives in a map of
 * this process, so a fill must be made known here before its slices can run.
 * `fill_derived_columns` is the pass that takes up whatever rows of that table are still open.
 */
#include "core/derived_columns.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/db_steps.hpp"
#include "core/leases.hpp"
#include "core/log.hpp"
#include "core/schema_changes.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr Logger kDerivedLog{"derived columns"};

// `last_key` is NULL until a first slice has landed, then holds the last key filled; `done` turns
// 1 once the walk has met the table's end.
constexpr std::string_view kMakeDerivedFills =
    "CREATE TABLE IF NOT EXISTS `derived_column_fills` (`name` VARCHAR(64) NOT NULL, `last_key` VARCHAR(128) NULL, "
    "`done` TINYINT(1) NOT NULL DEFAULT 0, PRIMARY KEY (`name`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 "
    "COLLATE=utf8mb4_unicode_ci";
// Made before the triggers: a start stopped between the two finds its fill
// there, and a table whose triggers went missing is filled again.
constexpr std::string_view kStartDerivedFill =
    "INSERT INTO derived_column_fills (name) VALUES (?) ON DUPLICATE KEY UPDATE last_key = NULL, done = 0";
// The row lock makes two clients on the same fill take turns: the second reads the key the first
// one moved to, and goes on from there.
constexpr std::string_view kDerivedFillHeld =
    "SELECT last_key, done FROM derived_column_fills WHERE name = ? FOR UPDATE";
constexpr std::string_view kDerivedFillMoved = "UPDATE derived_column_fills SET last_key = ?, done = ? WHERE name = ?";
constexpr std::string_view kOpenDerivedFills = "SELECT name FROM derived_column_fills WHERE done = 0";

constexpr std::string_view kDerivedFillLease = "derived_column_fill";
constexpr std::chrono::seconds kDerivedFillLeaseTtl{60};
constexpr std::chrono::seconds kDerivedFillPassTime{4};

// What one slice of a fill writes: the rows of `table` after the last key
// it reached, up to `slice_rows` of them.
struct FillWalk {
    std::string table;
    std::string key;
    std::string assignments;
    // An extra filter on the rows written. It does not steer the walk: rows it leaves out are
    // still counted in the slice and passed over.
    std::string condition;
    int slice_rows = kDerivedFillSlice;
    // Set for a fill whose slices are code of their own.
    FillSliceFn slice = nullptr;
    FillLoop turn = FillLoop::Shared;
};

// The fills this process knows the walk of, by name.
std::mutex derived_fills_mutex;
// Callers hold `derived_fills_mutex` for as long as they use the map or an iterator into it.
std::map<std::string, FillWalk, std::less<>>& derived_fills_known() {
    static std::map<std::string, FillWalk, std::less<>> fills;
    return fills;
}

void know_fill(std::string_view name, FillWalk walk) {
    std::lock_guard lock(derived_fills_mutex);
    derived_fills_known().insert_or_assign(std::string(name), std::move(walk));
}

// The fills table's row that tells every client's loop there are builds.
constexpr std::string_view kBuildsRow = "online_index_builds";
constexpr std::string_view kBuildsLease = "schema_online_builds";
// A build reads the whole table: at a hundred million rows, minutes.
constexpr std::chrono::seconds kBuildsLeaseTtl{600};
constexpr std::string_view kBuildsDone = "UPDATE derived_column_fills SET done = 1 WHERE name = ?";

void run_deferred_builds(Ctx& ctx) {
    if (!has_deferred_index_builds()) return;
    auto& pool = ctx.db();
    auto conn = pool.acquire();
    const auto builds = deferred_index_builds(*conn);
    if (builds.empty()) return;
    // One client builds at a time; the others leave with the row still open and meet the list
    // again at a later pass.
    auto lease = Lease::try_take(pool, kBuildsLease, kBuildsLeaseTtl);
    if (!lease) return;
    db::LongStatements long_statements;
    BuildingIndexes building;
    for (const auto& statement : builds) {
        const auto start = std::chrono::steady_clock::now();
        try {
            exec_schema_change(*conn, statement);
        } catch (const db::DbError& e) {
            // Any other failure ends the pass here: the statement stays listed and the builds' row
            // stays open, so the build is tried again.
            if (!e.is_duplicate_key()) throw;
            // A unique index the rows themselves refuse: built again it
            // would read the whole table at every pass to fail the same way.
            // The next start tries once more.
            kDerivedLog.warn("not built, the rows hold duplicates of its key ({}): {}; the application's check stays",
                             e.cause(), statement);
            forget_deferred_index_build(*conn, statement);
            continue;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        kDerivedLog.info("built online in {:.1f} s: {}", took.count(), statement);
        forget_deferred_index_build(*conn, statement);
    }
    // The list is read again, so that a build still on it keeps the row open.
    if (deferred_index_builds(*conn).empty()) conn->exec(kBuildsDone, kBuildsRow);
}

// Puts `row` in place of each "{row}" mark: "LOWER({row}`name`)" over "t." gives
// "LOWER(t.`name`)". One expression thus serves both the triggers ("NEW.") and the walk's UPDATE
// ("t."), which must compute the same value.
std::string derived_expression_over(std::string_view expression, std::string_view row) {
    std::string out;
    constexpr std::string_view kMark = "{row}";
    for (std::size_t at = 0;;) {
        const auto found = expression.find(kMark, at);
        out += expression.substr(at, found == std::string_view::npos ? std::string_view::npos : found - at);
        if (found == std::string_view::npos) return out;
        out += row;
        at = found + kMark.size();
    }
}

// "c1 = expr1, c2 = expr2" for the row `row` ("NEW." or "t.").
std::string derived_assignments(const DerivedColumns& dc, std::string_view target, std::string_view row) {
    std::string out;
    for (const auto& column : dc.columns)
        out += fmt::format("{}{}`{}` = {}", out.empty() ? "" : ", ", target, column.name,
                           derived_expression_over(column.expression, row));
    return out;
}

// For the fill "x" and the event "INSERT" the trigger is named `x_on_insert`. It runs BEFORE the
// write because only then may a trigger set columns of NEW.
std::string derived_trigger_statement(const DerivedColumns& dc, std::string_view event) {
    return fmt::format("CREATE TRIGGER IF NOT EXISTS `{}_on_{}` BEFORE {} ON `{}` FOR EACH ROW SET {}", dc.fill,
                       to_lower_ascii(event), event, dc.table, derived_assignments(dc, "NEW.", "NEW."));
}

}  // namespace

// The steps build on one another: columns, then the fill's row, then triggers, then indexes over
// the columns. Met again on a finished table, the triggers are found and no fill is restarted.
void ensure_derived_columns(Ctx& ctx, const DerivedColumns& dc) {
    know_fill(dc.fill, {std::string(dc.table), std::string(dc.key), derived_assignments(dc, "t.", "t."), {}});
    bool fill_here = false;
    {
        auto conn = ctx.db().acquire();
        const auto shape = read_table_shape(*conn, dc.table);
        // When the server generates every one of the columns itself, neither triggers nor a fill
        // are needed. A single plain column among them sends the whole set down the trigger path.
        bool generated = true;
        for (const auto& column : dc.columns)
            if (shape.generated_columns.count(to_lower_ascii(column.name)) == 0) generated = false;
        if (!generated) {
            // Nullable, since the rows already there hold no value until the walk reaches them.
            for (const auto& column : dc.columns)
                exec_schema_change(*conn, fmt::format("ALTER TABLE `{}` ADD COLUMN IF NOT EXISTS `{}` {} NULL",
                                                      dc.table, column.name, column.type));
            const auto insert_trigger = derived_trigger_statement(dc, "INSERT");
            const auto update_trigger = derived_trigger_statement(dc, "UPDATE");
            // One missing trigger is enough to start the walk over from the first key: rows
            // written without it may hold old values anywhere in the table.
            if (schema_lacks(*conn, insert_trigger) || schema_lacks(*conn, update_trigger)) {
                exec_schema_change(*conn, kMakeDerivedFills);
                conn->exec(kStartDerivedFill, dc.fill);
                exec_schema_change(*conn, insert_trigger);
                exec_schema_change(*conn, update_trigger);
                // A small table is filled at once; a platform's, in the
                // background.
                fill_here = estimated_table_rows(*conn, dc.table) <= kDeferredBuildRows;
            }
        }
        for (const auto statement : dc.indexes) exec_schema_change(*conn, statement);
    }
    // Run after the block above has given its connection back, as each slice begins a transaction
    // from the pool.
    if (fill_here)
        while (fill_derived_columns_slice(ctx, dc.fill)) {
        }
}

bool fill_derived_columns_slice(Ctx& ctx, std::string_view name) {
    return fill_derived_columns_slice(ctx.db(), name);
}

bool derived_fill_over(db::Pool& pool, std::string_view name) {
    static constexpr std::string_view kFillDone = "SELECT done FROM derived_column_fills WHERE name = ?";
    try {
        const auto row = pool.query_one(kFillDone, name);
        // A fill without a row was never started, so nothing is left to wait for.
        return !row || row->i64(0) != 0;
    } catch (const db::DbError& e) {
        // No fill was ever begun on this database.
        if (e.code() == 1146) return true;
        throw;
    }
}

// Fills one slice and answers whether more may remain. With slices of 3 over keys 1 to 6, the
// first call ends at 3 and the second at 6, both answering true; the third finds no key after 6,
// keeps 6 as `last_key`, sets `done` and answers false.
bool fill_derived_columns_slice(db::Pool& pool, std::string_view name) {
    FillWalk walk;
    {
        // The walk is copied out so that the mutex is not held during the slice's statements.
        std::lock_guard lock(derived_fills_mutex);
        const auto found = derived_fills_known().find(name);
        // The same answer as for a finished fill, but the row stays open, for a client that knows
        // the walk.
        if (found == derived_fills_known().end()) return false;
        walk = found->second;
    }
    if (walk.slice) return walk.slice(pool);
    auto tx = pool.begin();
    const auto held = tx->query_one(kDerivedFillHeld, name);
    if (!held || held->i64(1) != 0) return false;
    const auto from = held->opt_str(0);
    const auto after = from ? fmt::format(" WHERE `{}` > ?", walk.key) : std::string();
    // The last key is bound first because its placeholder, in `after`, comes before the OFFSET
    // one.
    const auto bound = [&](const std::string& sql, auto&&... more) {
        return from ? tx->query_one(sql, *from, more...) : tx->query_one(sql, more...);
    };
    // The slice's last key: the one `slice_rows` rows on, or the table's
    // last.
    auto end = bound(
        fmt::format("SELECT CAST(`{0}` AS CHAR) FROM `{1}` FORCE INDEX (PRIMARY){2} ORDER BY `{0}` LIMIT 1 OFFSET ?",
                    walk.key, walk.table, after),
        walk.slice_rows - 1);
    bool last = false;
    if (!end) {
        // Fewer than `slice_rows` rows are left. MAX over no rows still gives a row, holding NULL,
        // which leaves `upto` empty.
        end = bound(fmt::format("SELECT CAST(MAX(`{}`) AS CHAR) FROM `{}`{}", walk.key, walk.table, after));
        last = true;
    }
    std::optional<std::string> upto = end ? end->opt_str(0) : std::nullopt;
    if (upto) {
        const auto update = fmt::format("UPDATE `{0}` t SET {1} WHERE {2}t.`{3}` <= ?{4}", walk.table, walk.assignments,
                                        from ? fmt::format("t.`{}` > ? AND ", walk.key) : "", walk.key,
                                        walk.condition.empty() ? "" : fmt::format(" AND ({})", walk.condition));
        if (from) {
            tx->exec(update, *from, *upto);
        } else {
            tx->exec(update, *upto);
        }
    }
    // Committed together with the slice's values: a failure undoes both, and the same slice is
    // done again from the old key.
    tx->exec(kDerivedFillMoved, upto ? upto : from, last || !upto ? 1 : 0, name);
    tx.commit();
    if (last || !upto) kDerivedLog.info("{}: every row filled", name);
    return !(last || !upto);
}

void know_row_fill(const RowFill& fill) {
    know_fill(fill.name, {std::string(fill.table), std::string(fill.key), std::string(fill.assignments),
                          std::string(fill.condition), fill.slice_rows});
}

// Table and key stay empty for such a fill; `fill_derived_columns_slice` hands over to `slice`
// before it would read them.
void know_slice_fill(std::string_view name, FillSliceFn slice, FillLoop turn) {
    FillWalk walk;
    walk.slice = slice;
    walk.turn = turn;
    know_fill(name, std::move(walk));
}

void ensure_row_fills_table(db::Connection& conn) {
    exec_schema_change(conn, kMakeDerivedFills);
}

// Needs the table from `ensure_row_fills_table`. A fill already begun or finished goes back to the
// first key.
void start_row_fill(db::Connection& conn, std::string_view name) {
    conn.exec(kStartDerivedFill, name);
}

void mark_deferred_builds(Ctx& ctx) {
    if (!has_deferred_index_builds()) return;
    auto conn = ctx.db().acquire();
    if (deferred_index_builds(*conn).empty()) return;
    exec_schema_change(*conn, kMakeDerivedFills);
    conn->exec(kStartDerivedFill, kBuildsRow);
}

void fill_derived_columns(Ctx& ctx) {
    ctx.require_db();
    auto& pool = ctx.db();
    exec_schema_change(*pool.acquire(), kMakeDerivedFills);
    run_deferred_builds(ctx);
    std::vector<std::string> open;
    {
        // Names are gathered first and the fills run after this block: each slice locks the same
        // mutex, which a thread cannot take twice.
        std::lock_guard lock(derived_fills_mutex);
        for (const auto& row : pool.query(kOpenDerivedFills)) {
            const auto known = derived_fills_known().find(row.str(0));
            // The builds' row has no walk, being served by `run_deferred_builds`, and a fill
            // marked `OwnLoop` is not this loop's to run.
            if (row.str(0) == kBuildsRow ||
                (known != derived_fills_known().end() && known->second.turn == FillLoop::OwnLoop))
                continue;
            open.push_back(row.str(0));
        }
    }
    for (const auto& name : open) {
        run_batches_under_lease(pool, kDerivedFillLease, kDerivedFillLeaseTtl, kDerivedFillPassTime,
                                [&] { return fill_derived_columns_slice(ctx, name); });
    }
}

}  // namespace qzn
