#pragma once
// Local media files of the page: recorded voice messages written to the
// temporary folder, and avatars and banners cut from a local picture.
#include <filesystem>
#include <span>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Writes a recorded voice message to a new file of the temporary folder and
// answers its path; shared with the voice translation pipeline. Throws
// CommandError with the user's text.
std::filesystem::path save_voice_blob(const Bytes& bytes, std::string_view wanted_extension);

// The geometry of a fill-and-crop: the picture scaled to cover the frame
// (new_width x new_height), then the frame's top-left corner in it.
struct FillCrop {
    std::uint32_t new_width;
    std::uint32_t new_height;
    std::uint32_t x;
    std::uint32_t y;
};
FillCrop fill_and_crop_geometry(std::uint32_t width, std::uint32_t height, std::uint32_t frame_width,
                                std::uint32_t frame_height);

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& local_media_module();

}  // namespace qzn
