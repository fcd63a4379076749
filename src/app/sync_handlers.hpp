#pragma once
// Synchronous commands answered by the shell itself: the environment name,
// the virtual gamepad probe and the stop of the RTMP live stream.
#include <span>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// True when the kernel's virtual input device can be opened and answers its
// version query (virtual gamepads are created through it).
bool virtual_gamepad_available(const char* device = "/dev/uinput");

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& sync_handlers_module();

}  // namespace qzn
