#pragma once
// Reading back a "data:image/jpeg;base64,…" answer: the JPEG it carries,
// checked to be a JPEG file without alpha, decoded for its size and pixels.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <optional>
#include <string>
#include <vector>

#include "core/base64.hpp"
#include "platform/image_codec.hpp"

namespace qzn::test {

inline constexpr std::string_view kJpegDataUrlPrefix = "data:image/jpeg;base64,";

// The decoded picture, or nothing (with the test failed) when the answer is
// not a Base64 JPEG of three channels.
inline std::optional<Image> decode_jpeg_data_url(const std::string& url) {
    if (url.rfind(kJpegDataUrlPrefix, 0) != 0) {
        ADD_FAILURE() << "not a JPEG data URL: " << url.substr(0, 40);
        return std::nullopt;
    }
    const auto decoded = decode_base64_strict(std::string_view(url).substr(kJpegDataUrlPrefix.size()));
    if (!decoded.bytes) {
        ADD_FAILURE() << "invalid Base64: " << decoded.error;
        return std::nullopt;
    }
    const std::vector<std::uint8_t> bytes(decoded.bytes->begin(), decoded.bytes->end());
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF) {
        ADD_FAILURE() << "no JPEG start-of-image marker";
        return std::nullopt;
    }
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels) ||
        channels != 3) {
        ADD_FAILURE() << "not a three-channel picture (" << channels << " channels)";
        return std::nullopt;
    }
    return decode_image(bytes);
}

// The pixel at (x, y) of an RGBA picture.
struct Rgb {
    int r, g, b;
};
inline Rgb pixel_at(const Image& image, int x, int y) {
    const auto* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * image.channels];
    return {p[0], p[1], p[2]};
}

}  // namespace qzn::test
