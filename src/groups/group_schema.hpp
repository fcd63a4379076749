#pragma once
// The shape every group feature expects of the shared group tables: the late
// columns of `groups` and `group_members`, three column types, the repairs of
// old data (emoji-prefixed names, the game rows and places of game groups),
// the ban table `group_bans` and the guard rows of admissions and bans
// (`group_member_guards`).
#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"

namespace qzn {

// The server's "table doesn't exist" (a table of a module not built yet).
inline constexpr unsigned kNoSuchTable = 1146;

// Brings the group tables up to date once per process and database. A failed
// step fails the caller with its text ("groups.kind introspect: …", "ALTER
// groups add kind: …") and the next call runs every step again.
void ensure_groups_schema(Ctx& ctx);

// The server's duplicate-column refusal (1060 / SQLSTATE 42S21): another
// client added the column between our probe and our ALTER.
bool is_duplicate_column_error(const db::DbError& e);

// The module: the schema step.
const ModuleDescriptor& group_schema_module();

}  // namespace qzn
