#pragma once
// Bringing the shared database up to date: every module's tables in one fixed
// order, then the versioned migrations. Runs once per process after its first
// success (ensured name "schema_all").
#include <span>
#include <string_view>
#include <vector>

#include "core/ctx.hpp"

namespace qzn {

// Throws CommandError (or db::DbError) naming the failing step; a failed run
// is tried again at the next call.
void ensure_schema_all(Ctx& ctx);

// What a failing step does to the bring-up.
enum class OnFailure { Stop, Ignore };

// One step of the bring-up. `run` is empty while the module that owns the
// step is not built yet; such a step is skipped and reported as not present.
struct SchemaStep {
    std::string_view name;
    void (*run)(Ctx&);
    OnFailure on_failure = OnFailure::Stop;
};

// Every step, in the order the bring-up runs them.
std::span<const SchemaStep> schema_steps();
// The names of the steps whose module is not built yet, in order.
std::vector<std::string_view> missing_schema_steps();

// The inline steps, exposed for tests and tools.
void create_schema_migrations_table(Ctx& ctx);
void ensure_unique_username(Ctx& ctx);
void ensure_locale_column(Ctx& ctx);
void ensure_twofa_columns(Ctx& ctx);
void backfill_owner_role(Ctx& ctx);
void run_versioned_migrations(Ctx& ctx);

}  // namespace qzn
