#pragma once
// The shell's own commands: quitting and the greeting.
#include <span>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& shell_module();

}  // namespace qzn
