#pragma once
// Synchronous commands answered by the shell itself: the environment name,
// the virtual gamepad probe and the stop of the RTMP live stream.
#include <span>

#include "core/ctx.hpp"

namespace qzn {

json app_env(Ctx& ctx, const Args& a);
json party_share_vigem_probe(Ctx& ctx, const Args& a);
json stream_rtmp_stop(Ctx& ctx, const Args& a);

// True when the kernel's virtual input device can be opened and answers its
// version query (virtual gamepads are created through it).
bool virtual_gamepad_available(const char* device = "/dev/uinput");

std::span<const CommandBinding> sync_handler_commands();

}  // namespace qzn
