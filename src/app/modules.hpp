#pragma once
#include <span>

#include "core/ctx.hpp"

namespace qzn {

// Every module's table of handlers. A module adds its table here once.
std::span<const std::span<const CommandBinding>> all_command_tables();

}  // namespace qzn
