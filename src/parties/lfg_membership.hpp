#pragma once
// Browsing the open looking-for-group listings (the 200 newest, with their
// host, free places and whether the caller is in), joining one that still
// has room and leaving it; the host's leave closes the listing and lets
// everyone go.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& lfg_membership_module();

}  // namespace qzn
