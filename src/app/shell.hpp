#pragma once
// The shell's own commands: quitting and the greeting.
#include <span>

#include "core/ctx.hpp"

namespace qzn {

json app_quit(Ctx& ctx, const Args& a);
json greet(Ctx& ctx, const Args& a);

std::span<const CommandBinding> shell_commands();

}  // namespace qzn
