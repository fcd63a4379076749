#pragma once
// Nudges ("Wizz"): a short attention signal from one user to another, stored
// in `nudges` and found by the recipient's client through polling.
#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates `nudges` once per process; fails "nudges create: {e}".
void ensure_nudges_table(Ctx& ctx);

const ModuleDescriptor& nudges_module();

}  // namespace qzn
