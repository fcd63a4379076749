#pragma once
// The staff investigation road: find accounts by id or by the beginning of
// their user name, then gather one account's dossier (identity, violations,
// staff actions on it, reports against it, groups, latest posts, totals).
#include "core/module.hpp"

namespace qzn {

// The module: `admin_investigations_user_search`, `admin_user_dossier`.
const ModuleDescriptor& admin_investigations_module();

}  // namespace qzn
