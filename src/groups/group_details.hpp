#pragma once
// One group described: its about page for members, and the public preview
// anyone signed in sees before joining.
#include "core/module.hpp"

namespace qzn {

// The module: `group_about`, `group_public_preview`.
const ModuleDescriptor& group_details_module();

}  // namespace qzn
