#pragma once
// Who holds which role in a party: giving a role to a member, taking it back,
// and the list of assignments. Giving and taking need MANAGE_ROLES; only the
// host gives "owner", and nobody but the host and ADMIN holders gives a role
// carrying bits he does not hold himself. "owner" is never taken from the
// current host.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& party_role_assignments_module();

}  // namespace qzn
