#pragma once
// The registry of live streams in a group's channels: a member announces a
// broadcast (with or without the webcam) and withdraws it; the group's
// members list who is live where. An announcement counts as live for six
// hours after it was last made.
#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates `group_stream_publishers` once per process and database; fails
// with "group_stream_publishers create: {e}".
void ensure_group_stream_publishers_table(Ctx& ctx);

const ModuleDescriptor& group_streams_module();

}  // namespace qzn
