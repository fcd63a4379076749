#pragma once
// Schema changes sent only when the database lacks them. Every client runs
// every module's table steps at each start, and on a cluster a schema change
// sent to one node runs on every node in turn, in the cluster's total order,
// even an `IF NOT EXISTS` form that finds its work done (and one that fails
// fails on each node, in each node's log). So a change is read first: the
// table, columns and indexes it makes or drops are looked up in
// information_schema, and the change is sent only when one of them is not
// as it would leave them.
#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/db.hpp"

namespace qzn {

// A schema change (ADD COLUMN, ADD INDEX, CREATE TRIGGER) that another client
// may have made between our probe and our statement: "duplicate column"
// (1060), "duplicate key name" (1061) and "trigger already exists" (1359)
// mean the change is there, which is success.
inline bool is_already_applied(const db::DbError& e) {
    return e.code() == 1060 || e.code() == 1061 || e.code() == 1359;
}

// The server's refusals of a trigger: no TRIGGER right (1142, 1044), or a
// binary log that trusts no trigger of an account without SUPER (1419, 1227).
inline bool is_refused_trigger(const db::DbError& e) {
    return e.code() == 1142 || e.code() == 1419 || e.code() == 1227 || e.code() == 1044;
}

// One table of the current database as information_schema shows it; column
// and index names are kept in lower case (the server compares them so).
struct TableShape {
    bool exists = false;
    std::map<std::string, std::string> column_types;  // name → COLUMN_TYPE
    std::set<std::string> indexes;
    std::set<std::string> triggers;
    // Of those, the ones a release retired, held under their names
    // (`hold_retired_trigger`).
    std::set<std::string> retired_triggers;
    // The generated columns the server computes when it reads them.
    std::set<std::string> virtual_columns;
    // Every generated column, virtual or stored.
    std::set<std::string> generated_columns;
};

// While one is open on this thread, the schema reads below take the whole
// database's tables, columns, indexes and triggers from information_schema at
// once (two reads), and keep them while no other schema statement goes out: a change
// sent by `exec_schema_change` has its own table read again; any other one
// (a migration, a column widened in place) has everything read again. The
// bring-up opens one around its steps, so a start on a brought-up database
// costs those two reads in all.
class SchemaShapes {
public:
    SchemaShapes();
    ~SchemaShapes();
    SchemaShapes(const SchemaShapes&) = delete;
    SchemaShapes& operator=(const SchemaShapes&) = delete;

    // The open one of this thread, or none.
    static SchemaShapes* current();

    TableShape shape(db::Connection& conn, std::string_view table);
    // A change to `table` (to any table, for an empty name) goes out.
    void changing(std::string_view table);
    // The change went out (or failed): what was kept of the others holds.
    void changed();

private:
    void read_whole_database(db::Connection& conn);

    std::map<std::string, TableShape, std::less<>> tables_;
    // Read again before they are used.
    std::set<std::string, std::less<>> unsure_;
    bool whole_database_ = false;
    std::uint64_t statements_seen_;
    SchemaShapes* outer_;
};

// `table` as information_schema shows it now (or as this thread's open
// `SchemaShapes` keeps it). Table names are the caller's constants.
TableShape read_table_shape(db::Connection& conn, std::string_view table);

// A trigger that a release retired keeps its name taken: an older client's
// start makes its triggers where their names are missing on their table,
// and would bring back what this release replaced (a count kept twice, a
// statement that writes every follower's row). A trigger's name belongs to
// the whole schema, so the retired name is held by a trigger that does
// nothing on a table of its own (`kRetiredTriggersTable`, never written):
// the older start finds the name taken, and the releases between, which
// drop an older trigger they find on the table itself, find none to drop.
// The older trigger (or a holder this release once made on the table) is
// dropped first. Answers whether an older trigger of that name was there.
inline constexpr std::string_view kRetiredTriggerBody = "SET @qzn_retired_trigger = 0";
inline constexpr std::string_view kRetiredTriggersTable = "retired_trigger_names";
bool hold_retired_trigger(db::Connection& conn, std::string_view table, std::string_view name, std::string_view timing);

// Whether `sql`, one schema change of the program's own, would change the
// current database:
// - CREATE TABLE IF NOT EXISTS t: while t is missing;
// - CREATE [UNIQUE] INDEX IF NOT EXISTS i ON t: while t lacks i;
// - ALTER TABLE t made of ADD COLUMN c, ADD [UNIQUE] INDEX|KEY i, DROP
//   INDEX|KEY i and DROP COLUMN c clauses (each with or without its IF [NOT]
//   EXISTS): while the work of one of them is not done. A column added
//   PERSISTENT (or STORED) is there once it is a stored one; a column or an
//   index both dropped and added by one statement is made again, and the
//   statement's work is what its ADD leaves. So "DROP INDEX IF EXISTS i,
//   DROP COLUMN IF EXISTS c, ADD COLUMN c ... PERSISTENT, ADD INDEX i (c)"
//   turns a virtual c into a stored one (the server cannot change a
//   generated column's kind in place), once, and makes it on a table that
//   lacks it;
// - CREATE TRIGGER IF NOT EXISTS r {BEFORE|AFTER} {INSERT|UPDATE|DELETE} ON
//   t: while t has no trigger r;
// - DROP TABLE IF EXISTS t: while t is there.
// Any other statement, a change to a table that is missing, and a failed
// read answer true: the statement runs as it always did.
bool schema_lacks(db::Connection& conn, std::string_view sql);

// Runs one schema change over the text protocol when the schema lacks it
// (`schema_lacks`); an already-applied change counts as done. A change to a
// core table goes out as `exec_online_change` sends it.
void exec_schema_change(db::Connection& conn, std::string_view sql);

// The tables of db/schema.sql, which hold the platform's rows before any
// client starts: users and posts may hold millions of rows there, and calls
// write them all the time.
bool is_core_table(std::string_view table);

// The server's estimate of the rows of `table` (no count: that would read
// it), 0 for a table it does not know.
std::int64_t estimated_table_rows(db::Connection& conn, std::string_view table);

// The table that `sql` (ALTER TABLE, optionally under SET STATEMENT ... FOR,
// or CREATE [UNIQUE] INDEX ... ON) changes, or empty.
std::string changed_table(std::string_view sql);

// Thrown for a change to a core table that the server can make only by
// copying the table or holding its writes: the client never sends it.
class BlockingChange : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sends `sql` over the text protocol. A change to a core table of more than
// `kSmallCoreTableRows` rows (the server's estimate) goes out with
// `ALGORITHM=INSTANT`, or, where the server refuses that form (1845, 1846,
// at once, before any work) and for an index, `ALGORITHM=INPLACE,
// LOCK=NONE`: the server then keeps serving the table's reads and writes
// while it builds. A change that it can make in neither way is not sent
// (BlockingChange): the table's writes would wait for the whole copy. Any
// other statement, and any change to a smaller table, is sent as it is.
void exec_online_change(db::Connection& conn, std::string_view sql);

// A change that only adds indexes to a core table of more than
// `kDeferredBuildRows` rows is not built where it is met, in a bring-up or
// a call's own table step, where the first calls of a client wait for it:
// it is kept here, for a background pass to build online (see
// derived_columns.hpp). Smaller tables build at once.
// Those of the database of `conn`; whether there are any at all.
std::vector<std::string> deferred_index_builds(db::Connection& conn);
bool has_deferred_index_builds();
void forget_deferred_index_build(db::Connection& conn, std::string_view sql);

// While one is open on this thread, the builds are made where they are met
// (the background pass that builds them opens one).
class BuildingIndexes {
public:
    BuildingIndexes();
    ~BuildingIndexes();
    BuildingIndexes(const BuildingIndexes&) = delete;
    BuildingIndexes& operator=(const BuildingIndexes&) = delete;

private:
    bool outer_;
};

inline constexpr std::int64_t kDeferredBuildRows = 200'000;
inline constexpr std::int64_t kSmallCoreTableRows = 20'000;

}  // namespace qzn
