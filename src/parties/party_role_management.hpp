#pragma once
// Creating, changing and deleting a party's roles. A manager (MANAGE_ROLES)
// shapes only roles within the bits he holds himself (the host and ADMIN
// holders hold them all); role names are unique in a party, and only the
// host's role is named "owner". The role "owner" keeps ADMIN, and neither
// it nor the base role "membre" can be deleted.
#include "core/module.hpp"

namespace qzn {

// `party_role_create`, `party_role_update`, `party_role_delete`.
const ModuleDescriptor& party_role_management_module();

}  // namespace qzn
