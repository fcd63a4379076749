#pragma once
// The search index's module: its tables' and triggers' bring-up steps and
// the loop of its fills.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& search_index_module();

}  // namespace qzn
