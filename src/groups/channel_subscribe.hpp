#pragma once
// Buying a 30-day subscription to a streamer's channel with gems.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& channel_subscribe_module();

}  // namespace qzn
