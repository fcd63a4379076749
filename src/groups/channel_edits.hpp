#pragma once
// A group's channels as managers shape them: creation (text or voice),
// renaming and restyling, deletion, and the moderation right on a channel's
// feed.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& channel_edits_module();

}  // namespace qzn
