#pragma once
// A group's activity feed for its members: who joined and which forum topics
// were opened, newest first.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& activity_feed_module();

}  // namespace qzn
