#pragma once
// The stream managers' process slots: each runs at most one encoder at a
// time. Their start commands belong to the streaming module; the shell's
// synchronous handlers stop them.
#include "platform/child_process.hpp"

namespace qzn {

// The single RTMP live stream.
struct RtmpManager {
    ProcessSlot process;
};

}  // namespace qzn
