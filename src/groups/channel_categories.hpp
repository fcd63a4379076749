#pragma once
// Channel categories of a group: named, optionally coloured headings with an
// order of their own, under which managers file channels.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& channel_categories_module();

}  // namespace qzn
