#pragma once
// Founding, editing and deleting a community group.
#include "core/module.hpp"

namespace qzn {

// The module: `group_create`, `group_update`, `group_delete`.
const ModuleDescriptor& groups_module();

}  // namespace qzn
