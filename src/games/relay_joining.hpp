#pragma once
// Joining a relay session: by the room code its host shared, or through the
// quick-join queue, which pairs the caller with the player of the same game
// who has waited longest, or queues him.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& relay_joining_module();

}  // namespace qzn
