#pragma once
// People a user may want to befriend or follow: friends of friends first,
// ranked by friends in common, then members of the user's groups.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& recommendations_module();

}  // namespace qzn
