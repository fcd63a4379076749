#pragma once
// Columns of a core table kept equal to an expression of their row, indexed
// so that a look-up by the expression reads the index. A stored generated
// column would do it, but the server adds one only by copying the whole
// table while its writes wait (minutes at millions of rows); so these are
// plain columns, added at once, that triggers fill on every insert and
// update, whoever writes, with their indexes built online, and a background
// fill gives the rows that were there before the triggers their values, a
// slice at a time. A table that holds them already as generated columns
// (made so by an earlier release) keeps them: the server computes them.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ctx.hpp"
#include "core/schema_changes.hpp"

namespace qzn {

struct DerivedColumn {
    std::string_view name;
    std::string_view type;
    // Over the row's columns, each written `{row}name`: the triggers read
    // them as NEW.name, the fill as the row's own.
    std::string_view expression;
};

struct DerivedColumns {
    // The fill's name, a row of `derived_column_fills`.
    std::string_view fill;
    std::string_view table;
    // The table's one-column primary key, which the fill walks.
    std::string_view key;
    std::span<const DerivedColumn> columns;
    // CREATE INDEX IF NOT EXISTS statements over the columns.
    std::span<const std::string_view> indexes;
};

// Makes the columns, their triggers, indexes and fill, each only when
// missing (a table of `kDeferredBuildRows` rows or fewer is filled there and
// then); on a table that has the columns as generated ones, only the
// indexes. Throws on a failure; what was made stays and the next start goes
// on from there.
void ensure_derived_columns(Ctx& ctx, const DerivedColumns& columns);

// Tells every client's loop that index builds were left to the background
// (see `deferred_index_builds`), when some were.
void mark_deferred_builds(Ctx& ctx);

// The background loop's pass: first the index builds left by the bring-up
// and the calls' table steps, online, one client at a time; then the fills not finished, under a lease,
// a slice of rows per statement, for a few seconds.
void fill_derived_columns(Ctx& ctx);

// While a build or a fill is not finished.
inline constexpr std::string_view kDerivedColumnsFillWork =
    "EXISTS (SELECT 1 FROM derived_column_fills WHERE done = 0)";

// Rows of one slice of a fill.
inline constexpr int kDerivedFillSlice = 5000;

// Whether the fill `name` is over (or was never begun here).
bool derived_fill_over(db::Pool& pool, std::string_view name);

// One slice of the fill `name` (registered by `ensure_derived_columns` or
// `know_row_fill` in this process); false once it is finished or unknown
// here.
bool fill_derived_columns_slice(Ctx& ctx, std::string_view name);
bool fill_derived_columns_slice(db::Pool& pool, std::string_view name);

// A one-time change of the rows a table held before a release, walked like
// the derived columns' fill by the background loop: `slice_rows` rows of the
// primary key's order a statement, each slice in a short transaction of its
// own that records how far it went, so that no row is held longer than its
// slice and a client stopped midway leaves the rest to the next one's loop.
struct RowFill {
    // A row of `derived_column_fills`.
    std::string_view name;
    std::string_view table;
    // The table's one-column primary key.
    std::string_view key;
    // "column = expression, …" over the row's columns, each written `t.name`.
    std::string_view assignments;
    // Which rows of a slice it changes, over `t.`; empty for every one.
    std::string_view condition;
    int slice_rows = kDerivedFillSlice;
};

// Makes the fill known to this process's loop: called at every start, by
// the step that owns it, whether or not the fill was begun.
void know_row_fill(const RowFill& fill);

// A fill whose values no SQL expression computes (a text's Unicode forms):
// each slice is `slice`, which holds the fill's row of `derived_column_fills`
// itself, writes what it reached, and answers whether rows are left. Known to
// this process's loop like `know_row_fill`.
// A fill that runs in a loop of its own (`FillLoop::OwnLoop`) is left
// alone by `fill_derived_columns`.
using FillSliceFn = bool (*)(db::Pool& pool);
enum class FillLoop : std::int8_t { Shared, OwnLoop };
void know_slice_fill(std::string_view name, FillSliceFn slice, FillLoop turn = FillLoop::Shared);

// Starts the fill from the table's first row (the fills' table is made
// beforehand with `ensure_row_fills_table`, which ends a transaction). In the
// caller's transaction, so that it begins exactly when the caller's change
// is recorded.
void start_row_fill(db::Connection& conn, std::string_view name);
void ensure_row_fills_table(db::Connection& conn);

}  // namespace qzn
