#pragma once
// Bringing the shared database up to date: every module's tables in one fixed
// order, then the versioned migrations. Runs once per process after its first
// success (ensured name "schema_all").
#include <span>
#include <string_view>
#include <vector>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Runs the runtime's bound plan; throws CommandError naming the failing step
// of a step that stops the bring-up. A failed run is tried again at the next
// call.
void ensure_schema_all(Ctx& ctx);

// Every step name, in the order the bring-up runs them.
std::span<const SchemaSlot> schema_step_order();
// The names of the steps no module binds yet, in order.
std::vector<std::string_view> missing_schema_steps(const Runtime& runtime);

// Gives every group an "Owner" custom role and links each owner to it
// (idempotent; a failure leaves its line and the bring-up goes on).
void backfill_owner_role(Ctx& ctx);

// The bring-up's own steps (the migrations table, the late user columns, the
// owner-role back-fill, the versioned migrations).
const ModuleDescriptor& bringup_module();

}  // namespace qzn
