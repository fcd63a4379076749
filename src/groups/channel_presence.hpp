#pragma once
// Traces members leave on a group's channels: read marks (counted by the
// channel list's unread numbers) and the view-presence heartbeat of an open
// channel, which the deletion dialog reads as the channel's occupancy.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& channel_presence_module();

}  // namespace qzn
