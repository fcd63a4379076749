#pragma once
// Changing a group's custom roles: giving a role to a member and taking it
// back, creating, editing and deleting roles. A manager who holds
// `manage_roles` only through a custom role reaches only roles whose keys he
// holds himself; the role named "Owner" is given or taken back only by the
// group's owner or a platform administrator.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& custom_role_changes_module();

}  // namespace qzn
