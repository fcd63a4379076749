#pragma once
// Public profiles: reading one (`profile_get`), editing one's own
// (`profile_save`) and the five counters of a profile page (`profile_stats`).
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& profiles_module();

}  // namespace qzn
