#pragma once
// Desktop recording and the single RTMP live stream: `stream_capture_start`,
// `stream_capture_stop`, `stream_capture_status`, `stream_rtmp_start` and
// `stream_rtmp_status` over the encoder core (the live stream's stop is the
// shell's). Recordings are fragmented MP4 files, readable while they grow.
#include <filesystem>
#include <string>
#include <vector>

#include "core/module.hpp"
#include "streaming/encoder.hpp"

namespace qzn {

// The encoder arguments of a recording to `file` and of a live stream to
// `url` (kept here so tests can read them whole).
std::vector<std::string> recording_args(const CaptureRequest& request, const std::filesystem::path& file);
std::vector<std::string> rtmp_args(const CaptureRequest& request, const std::string& url);

const ModuleDescriptor& capture_module();

}  // namespace qzn
