#pragma once
// The channel list of a group: every text and voice channel the caller may
// view, in display order, with its category, style and unread count.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& channel_list_module();

}  // namespace qzn
