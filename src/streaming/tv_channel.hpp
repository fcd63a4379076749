#pragma once
// The TV channel: a playlist of the user's video files looped without end to
// one RTMP endpoint by a single encoder, which reads the files at their own
// pace. Commands `stream_tv_start` (`playlist`, `rtmpUrl`), `stream_tv_stop`
// and `stream_tv_status` (no token). The playlist goes to a concat list in
// the private recordings folder, deleted when the channel stops.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/module.hpp"
#include "streaming/encoder.hpp"

namespace qzn {

struct TvManager {
    EncoderSlot process;
    // The list file of the last successful start, until a stop deletes it.
    // Taken only while `process` is held.
    std::mutex playlist_mutex;
    std::optional<std::filesystem::path> playlist_path;
};

// The concat list of `playlist`: one "file '...'" line per entry, each single
// quote written as '\''.
std::string tv_playlist_text(const std::vector<std::string>& playlist);

// The encoder's arguments for the list file and the endpoint.
std::vector<std::string> tv_encoder_args(const std::string& list_path, const std::string& rtmp_url);

const ModuleDescriptor& tv_channel_module();

}  // namespace qzn
