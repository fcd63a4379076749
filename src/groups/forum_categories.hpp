#pragma once
// Forum categories: a group's managers add categories of their own (30 at
// most per group, defaults counted) and delete the ones that hold no topic.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& forum_categories_module();

}  // namespace qzn
