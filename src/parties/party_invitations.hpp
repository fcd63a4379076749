#pragma once
// Party invitations: a member (or the party's host or admins) invites a user,
// who is notified ("party_invite"), finds the invitation in his inbox and
// accepts it (under the same rule as joining) or declines it; the sender or
// the party's host or admins withdraw it while it is pending. The candidate
// list offers the caller's friends for a public party, the group's members
// otherwise.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& party_invitations_module();

}  // namespace qzn
