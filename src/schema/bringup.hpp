#pragma once
// Bringing the shared database up to date: every module's tables in one fixed
// order, then the versioned migrations. Runs once per process after its first
// success (ensured name "schema_all").
#include "core/ctx.hpp"

namespace qzn {

// Throws CommandError (or db::DbError) naming the failing step; a failed run
// is tried again at the next call.
void ensure_schema_all(Ctx& ctx);

}  // namespace qzn
