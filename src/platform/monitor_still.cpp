#include "platform/monitor_still.hpp"

#include <algorithm>
#include <cmath>

#include "core/errors.hpp"

namespace qzn {

namespace {

constexpr std::string_view kDataUrlPrefix = "data:image/jpeg;base64,";

int at_least_one(long long n) {
    return static_cast<int>(std::max(1LL, n));
}

}  // namespace

const Monitor* choose_monitor(std::span<const Monitor> monitors, std::optional<std::uint32_t> index) {
    if (monitors.empty()) return nullptr;
    if (index && *index < monitors.size()) return &monitors[*index];
    for (const auto& m : monitors) {
        if (m.primary) return &m;
    }
    return &monitors.front();
}

Image capture_chosen_monitor(std::optional<std::uint32_t> index) {
    std::vector<Monitor> monitors;
    try {
        monitors = list_monitors();
    } catch (const std::exception& e) {
        fail("screen_list_failed: {}", e.what());
    }
    const Monitor* chosen = choose_monitor(monitors, index);
    if (!chosen) fail("no_screen_found");
    try {
        return capture_monitor(*chosen);
    } catch (const std::exception& e) {
        fail("capture_failed: {}", e.what());
    }
}

ImageSize still_size(int width, int height, std::uint32_t max_width) {
    const auto bound = std::clamp(max_width, kStillMinWidth, kStillMaxWidth);
    if (width <= 0 || height <= 0 || static_cast<std::uint32_t>(width) <= bound) return {width, height};
    // The height that the clamped width gives (computed in single
    // precision), then the largest size of the same proportions that fits
    // inside both bounds.
    const float ratio = static_cast<float>(bound) / static_cast<float>(width);
    const int target_height = at_least_one(std::llround(ratio * static_cast<float>(height)));
    const double r = std::min(static_cast<double>(bound) / width, static_cast<double>(target_height) / height);
    return {at_least_one(std::llround(width * r)), at_least_one(std::llround(height * r))};
}

std::string still_data_url(const Image& captured, std::uint32_t max_width) {
    const auto expected = static_cast<std::uint64_t>(std::max(captured.width, 0)) *
                          static_cast<std::uint64_t>(std::max(captured.height, 0)) * 4;
    if (captured.pixels.size() < expected) fail("buffer_size_mismatch");
    const auto size = still_size(captured.width, captured.height, max_width);
    // The alpha channel is dropped, not blended: dropping it before the
    // scaling gives the same colours as scaling the four channels apart, with
    // a quarter less to scale.
    Image rgb = to_rgb(captured);
    if (size.width != rgb.width || size.height != rgb.height) {
        rgb = resize(rgb, size.width, size.height, ResizeFilter::Triangle);
    }
    std::vector<std::uint8_t> jpeg;
    try {
        jpeg = encode_jpeg(rgb, kStillJpegQuality);
    } catch (const std::exception& e) {
        fail("jpeg_encode_failed: {}", e.what());
    }
    std::string url(kDataUrlPrefix);
    url += base64_encode(jpeg);
    return url;
}

std::string capture_monitor_still(std::uint32_t monitor_index, std::uint32_t max_width) {
    return still_data_url(capture_chosen_monitor(monitor_index), max_width);
}

}  // namespace qzn
