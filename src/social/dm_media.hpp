#pragma once
// Pictures and videos attached to direct messages: uploaded to the media
// host's "dm-media" folder over SFTP, answered as their public address.
#include <span>
#include <string>
#include <string_view>

#include "core/module.hpp"

namespace qzn {

inline constexpr std::string_view kDmImageExtensions[] = {"jpeg", "jpg", "png", "webp", "gif"};
inline constexpr std::string_view kDmVideoExtensions[] = {"mp4", "webm", "mov"};

// The extension as stored ("jpg" in any case becomes "jpeg"), or fails with
// "Format non supporté : {ext}. Accepté : {list}".
std::string normalize_media_ext(std::string_view ext, std::span<const std::string_view> allowed);

const ModuleDescriptor& dm_media_module();

}  // namespace qzn
