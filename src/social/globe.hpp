#pragma once
// The activity globe: per place, its players and how many are online, and
// the posts, public parties, public groups and live streams found there.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& globe_module();

}  // namespace qzn
