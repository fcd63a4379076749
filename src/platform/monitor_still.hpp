#pragma once
// One still picture of one monitor, answered as a small JPEG "data:" URL for
// the page to show (remote play's screen stills, and any feature that wants
// a glance at a screen). Nothing is stored and nothing is kept between calls.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/image_codec.hpp"
#include "platform/screen_capture.hpp"

namespace qzn {

// The narrowest and widest still, whatever the caller asks for.
inline constexpr std::uint32_t kStillMinWidth = 160;
inline constexpr std::uint32_t kStillMaxWidth = 1920;
inline constexpr int kStillJpegQuality = 75;

// The monitor at `index` when the list has one there; otherwise the first
// one flagged primary; otherwise the first one. Null for an empty list.
const Monitor* choose_monitor(std::span<const Monitor> monitors, std::optional<std::uint32_t> index);

// Lists the monitors, chooses one as above (no index: the primary one) and
// captures it whole as RGBA. Fails with "screen_list_failed: {e}",
// "no_screen_found" or "capture_failed: {e}".
Image capture_chosen_monitor(std::optional<std::uint32_t> index);

// The size of the still of a `width` x `height` capture for a wanted width
// (clamped to 160..1920): never enlarged; otherwise fitted inside the clamped
// width and the height that width gives, keeping the proportions.
ImageSize still_size(int width, int height, std::uint32_t max_width);

// Scales the capture down to its still size with the triangle filter, drops
// the alpha channel and encodes it as JPEG at quality 75, answered as
// "data:image/jpeg;base64,…". Fails with "buffer_size_mismatch" when the
// RGBA pixels are fewer than the size announces, "jpeg_encode_failed: {e}"
// when the encoder fails; a scaling fault (ImageError) is left to the caller.
std::string still_data_url(const Image& captured, std::uint32_t max_width);

// The whole routine: capture_chosen_monitor(monitor_index), then
// still_data_url. Blocking (a capture and an encode): run it on a worker,
// never on a thread that answers other calls.
std::string capture_monitor_still(std::uint32_t monitor_index, std::uint32_t max_width);

}  // namespace qzn
