#pragma once
// The one check every RTMP output and input of the encoders passes: the URL
// begins with "rtmp://" or "rtmps://", in small letters, nothing trimmed.
#include <string_view>

namespace qzn {

inline constexpr const char* kInvalidRtmpUrl = "URL invalide : doit commencer par rtmp:// ou rtmps://";

inline bool is_rtmp_url(std::string_view url) {
    return url.starts_with("rtmp://") || url.starts_with("rtmps://");
}

}  // namespace qzn
