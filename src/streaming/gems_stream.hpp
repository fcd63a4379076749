#pragma once
// Gems around a live stream: the streamer or an active moderator awards gems
// to a viewer, a viewer tips the streamer. Both are transfers from the
// caller's own balance, refused when repeated with the same stream and client
// action ids, and each adds a line to the streamer's moderation log.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& gems_stream_module();

}  // namespace qzn
