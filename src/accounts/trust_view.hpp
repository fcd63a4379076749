#pragma once
// Where a signed-in user stands: their trust score and the reports against
// them that staff resolved (`me_trust`).
#include <span>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& trust_view_module();

}  // namespace qzn
