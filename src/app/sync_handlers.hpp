#pragma once
// Synchronous commands answered by the shell itself: the environment name
// and the stop of the RTMP live stream.
#include <span>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& sync_handlers_module();

}  // namespace qzn
