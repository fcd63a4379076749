#pragma once
// The five post feeds: a place (city, department, country, everywhere), a group text channel, the people one follows,
// recommendations, and one author's posts.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& feeds_module();

}  // namespace qzn
