#pragma once
// Voting on the poll of a post: one final vote per user, answered with the poll's counts.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& post_polls_module();

}  // namespace qzn
