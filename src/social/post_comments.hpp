#pragma once
// Comments on posts: listing with reaction counts, writing (replies included), editing and deleting, each keeping the
// post's comment counter in step.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& post_comments_module();

}  // namespace qzn
