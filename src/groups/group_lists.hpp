#pragma once
// The lists of groups: the caller's own, another user's, and the public
// groups the caller has not joined yet.
#include "core/module.hpp"

namespace qzn {

// The module: `group_my_list`, `group_list_by_user`, `group_browse_public`.
const ModuleDescriptor& group_lists_module();

}  // namespace qzn
