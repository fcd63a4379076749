#pragma once
#include <span>

#include "core/module.hpp"

namespace qzn {

// Every module's descriptor, once. Adding a module is writing it and adding
// its line to modules.cpp.
std::span<const ModuleDescriptor* const> all_modules();

}  // namespace qzn
