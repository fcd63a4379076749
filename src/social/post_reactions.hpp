#pragma once
// Reactions to one post: likes (with the post's like counter), bookmarks and the ten reaction kinds, with the list of
// who reacted; a new reaction can end the author's new-account quarantine.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& post_reactions_module();

}  // namespace qzn
