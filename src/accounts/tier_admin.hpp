#pragma once
// Staff changes to another user's standing: tier (and whether an official
// tier is given free), trust score, verified mark, and closing the open
// reports against the user. Each needs the "admin" staff level and writes
// one audit row, committed with the change.
#include <span>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& tier_admin_module();

}  // namespace qzn
