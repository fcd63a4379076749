#pragma once
// Forum replies: members answer an open topic (unless sanctioned from
// posting), and members read a topic with its latest replies.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& forum_posts_module();

}  // namespace qzn
