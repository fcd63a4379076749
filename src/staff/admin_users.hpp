#pragma once
// The staff console of accounts: the whole list of users with their standing,
// moderation state and network traces, and the deletion of an account under
// the staff hierarchy.
#include "core/module.hpp"

namespace qzn {

// The module: `admin_list_users`, `admin_delete_user`.
const ModuleDescriptor& admin_users_module();

}  // namespace qzn
