#pragma once
// The football manager: leagues of user-owned clubs, seasons, match days,
// club settings and transfers.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& zarezavadiv_module();

}  // namespace qzn
