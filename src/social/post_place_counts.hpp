#pragma once
// The public posts counted per city (with its country) and per country, kept
// as posts come and go so that nothing counts every post (the search's
// cities and countries read them). The search's writes of each post call
// them, in their transaction, through the hooks this module registers.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& post_place_counts_module();

}  // namespace qzn
