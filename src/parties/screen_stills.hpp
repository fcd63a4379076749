#pragma once
// Remote play's screen stills: command `capture_monitor_jpeg` (`monitorIndex`,
// `maxWidth`; no token, no database) answers one monitor of this machine as a
// JPEG data URL between 160 and 1920 pixels wide (platform/monitor_still).
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& screen_stills_module();

}  // namespace qzn
