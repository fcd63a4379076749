#pragma once
// Forum topics: members open a topic in one of the group's categories, and
// read the group's categories with their topic counts and its latest topics.
// Opening or listing a forum gives the group its default categories.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& forum_topics_module();

}  // namespace qzn
