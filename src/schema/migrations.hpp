#pragma once
// Versioned migrations of the shared database: SQL scripts kept as text in the
// program, applied once per database in a fixed order and recorded in
// `schema_migrations`.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/db.hpp"

namespace qzn {

// Cuts a script into statements, line by line: blank lines and lines starting
// with "--" are skipped, a line whose trimmed form ends with ';' closes the
// statement, and trailing semicolons are removed before the final trim. The
// splitter knows no SQL quoting.
std::vector<std::string> split_sql_script(std::string_view script);

// Each failure below is a CommandError carrying the step's message.
bool is_migration_applied(db::Connection& conn, std::string_view version);
void mark_migration_applied(db::Connection& conn, std::string_view version);
// Runs the statements of `script` one by one, outside any transaction; stops
// at the first failure with "{version} stmt failed [{first 80 chars}]: {e}".
void run_sql_migration(db::Connection& conn, std::string_view version, std::string_view script);
// The first migration: its script, then its one-off data steps, which start
// in the transaction that writes the version record, only when that record
// is new, so they can never run twice; the resets of every account walk the
// accounts in short slices of their own (through `pool`) before it returns.
void migrate_v1_0_0_init(db::Pool& pool, db::Connection& conn, std::string_view owner_email);

struct Migration {
    std::string_view version;
    std::string_view script;
    // True for the migration that carries data steps after its script.
    bool has_data_steps = false;
};

// Every migration, in the order of application.
std::span<const Migration> migrations();

// Applies every migration not yet recorded, in order, and records each one.
// The work runs under the cluster-wide lease "schema_migrations" (see
// core/leases.hpp), and the applied check is repeated under the lease, so two
// clients starting together, on one server or on two nodes of a cluster,
// never both apply the same version. Throws CommandError.
void apply_migrations(db::Pool& pool, std::string_view owner_email);

}  // namespace qzn
