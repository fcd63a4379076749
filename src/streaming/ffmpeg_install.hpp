#pragma once
// The encoder's presence and the client's tool folder. FFmpeg comes from the
// distribution's package (apt install ffmpeg): the client downloads and runs
// no program of its own choosing. Its tool folder, `bin` under the data
// folder, leads PATH from start-up, so that an encoder placed there by hand
// wins over the system's. Command `ffmpeg_install_auto` (no token) answers
// whether the encoder can be run and, when it cannot, how to install it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/module.hpp"

namespace qzn {

// The data folder's `bin`, or nothing when no data folder is known.
std::optional<std::filesystem::path> app_bin_dir();

// Puts the tool folder in front of this process's PATH when the folder
// exists and PATH does not already begin with it. Children started later
// inherit the new value; the user's stored environment is not touched.
void prepend_app_bin_dir_to_path();

// True when "ffmpeg -version" ends with code 0, either the one found
// through PATH or the one in the tool folder.
bool ffmpeg_available();

// A log of at most 4096 bytes, cut on a character boundary and marked
// "\n... [tronqué]" when it was longer.
std::string truncate_install_log(std::string_view text);

const ModuleDescriptor& ffmpeg_install_module();

}  // namespace qzn
