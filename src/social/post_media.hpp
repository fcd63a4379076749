#pragma once
// Pictures and videos attached to posts: uploaded to the media host's
// "post-media-img" and "post-media-vid" folders over SFTP under a new name
// each time, answered as their public address. Nothing is written to the
// database; the post that uses the address stores it.
#include <string_view>

#include "core/module.hpp"

namespace qzn {

inline constexpr std::string_view kPostImageExtensions[] = {"jpeg", "jpg", "png", "webp"};
inline constexpr std::string_view kPostVideoExtensions[] = {"mp4", "webm", "mov"};

const ModuleDescriptor& post_media_module();

}  // namespace qzn
