#pragma once
// Opening a party in a group (`group_party_create`): the arguments checked
// before anything else, the caller's right to host that kind there, then the
// party row, the host's membership, the default channel and the default
// roles written in one transaction, and the new party answered as a
// `GroupParty` record.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& party_creation_module();

}  // namespace qzn
