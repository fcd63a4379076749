#pragma once
// Live-start alerts: when a user starts a live stream, his followers who keep
// live alerts on and his active paid subscribers get one "stream_live"
// notification, at most once an hour per streamer.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& live_alerts_module();

}  // namespace qzn
