#pragma once
// Reading and changing a group channel's settings: its chat, voice and
// stream switches, the lowest group role for each use and the radio effect.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& channel_settings_module();

}  // namespace qzn
