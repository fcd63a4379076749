#pragma once
// Stories: a picture or a video with a caption, shown for 24 hours, the reading lists grouped by author, and viewers'
// reactions.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& stories_module();

}  // namespace qzn
