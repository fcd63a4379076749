#pragma once
// Presence in a group's voice rooms: joining, the heartbeat, the mute and
// deafen flags, the participant list and leaving. A row whose heartbeat is
// more than 45 seconds old is purged when the room is listed. The rules of
// the room hold for as long as the member stays: every heartbeat checks them
// again and takes the member out of the room when they refuse.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& group_voice_module();

}  // namespace qzn
