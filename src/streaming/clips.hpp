#pragma once
// Clips from files already on disk: `stream_clip_trim` keeps a time range
// of one file, `stream_clip_merge` joins files end to end (both copy the
// streams, no re-encoding), `stream_upload_clip` says no clip server is set.
// Every path the page names must be one it may reach.
#include <cstdint>
#include <string>
#include <vector>

#include "core/module.hpp"

namespace qzn {

// Milliseconds as ffmpeg seconds with three decimals ("90.500").
std::string seconds_text(std::uint64_t ms);

// One "file '...'" line per path for the concat demuxer, single quotes
// written as '\''.
std::string build_concat_list(const std::vector<std::string>& paths);

const ModuleDescriptor& clips_module();

}  // namespace qzn
