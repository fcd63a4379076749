#pragma once
// Host transfer: the host offers the party to one of its members, who
// accepts (and becomes host, while the sender is host still and he is still a
// member) or declines; the sender withdraws a pending offer; everyone lists
// the pending offers made to him.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& party_transfers_module();

}  // namespace qzn
