#pragma once
// The search index's module: its tables' and triggers' bring-up steps,
// the loop of its fills and the hooks core's deletions reach it through.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& search_index_module();

}  // namespace qzn
