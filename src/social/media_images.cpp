/*
 * Turns a picked image file into bytes ready for upload, in two steps. detect_image_type accepts a
 * file only when its extension, size and leading bytes agree with the rules, and returns the
 * content with its type. prepare_image takes that result, crops it if asked, scales it to cover a
 * frame and encodes it as JPEG, except for types it passes through unchanged. The remaining
 * helpers shape names and addresses.
 */
#include "social/media_images.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <vector>

#include "core/errors.hpp"
#include "core/text.hpp"
#include "platform/image_codec.hpp"
#include "social/media_files.hpp"

namespace qzn {

namespace {

constexpr int kJpegQuality = 88;
constexpr PickedFileTexts kImageFileTexts{"Lecture fichier : {}", "Image trop volumineuse ({} Mo, max {} Mo)"};
constexpr std::string_view kUnknownSignature = "Type de fichier non reconnu (magic bytes)";

bool starts_with_bytes(std::string_view bytes, std::size_t at, std::string_view expected) {
    // The length test comes first because substr throws when the offset lies past the end.
    return bytes.size() >= at + expected.size() && bytes.substr(at, expected.size()) == expected;
}

std::uint32_t clamp_to_u32(double value) {
    const double rounded = std::round(value);
    // Written as a negation so that NaN gives 0 too. Both bounds are needed because casting a
    // double outside the range of the target type is undefined.
    if (!(rounded > 0)) return 0;
    if (rounded >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(rounded);
}

// The picture narrowed to the crop rectangle, which is first moved and
// shrunk into it (a width or height of 0 becomes 1).
Image cut_out(const Image& source, const CropRect& crop) {
    const auto w = static_cast<std::uint32_t>(source.width);
    const auto h = static_cast<std::uint32_t>(source.height);
    // Needs a source of at least 1 x 1, since w - 1 would wrap at 0; prepare_image rejects empty
    // pictures first. In a picture 100 wide, x = 90 with width 50 keeps 10 columns, and x = 250
    // moves to column 99 and keeps 1.
    const auto x = std::min(crop.x, w - 1);
    const auto y = std::min(crop.y, h - 1);
    const auto cw = std::max<std::uint32_t>(1, std::min(crop.width, w - x));
    const auto ch = std::max<std::uint32_t>(1, std::min(crop.height, h - y));
    Image out{static_cast<int>(cw), static_cast<int>(ch), source.channels, {}};
    const std::size_t row = static_cast<std::size_t>(cw) * source.channels;
    out.pixels.resize(row * ch);
    for (std::uint32_t r = 0; r < ch; ++r) {
        // Widened to size_t before multiplying, so the offset of a large picture does not overflow
        // 32 bits.
        const auto from = (static_cast<std::size_t>(y + r) * w + x) * source.channels;
        std::copy_n(source.pixels.begin() + static_cast<std::ptrdiff_t>(from), row,
                    out.pixels.begin() + static_cast<std::ptrdiff_t>(r * row));
    }
    return out;
}

// Scales the picture to cover the frame and keeps the frame's middle. Only
// the part that survives the cut is resampled: a picture of extreme shape
// (1 x 10000 for a wide banner) would otherwise ask for a scaled copy of
// millions of rows before most of it is thrown away.
Image cover_frame(const Image& source, std::uint32_t frame_w, std::uint32_t frame_h) {
    const double w = source.width;
    const double h = source.height;
    const double sx = frame_w / w;
    const double sy = frame_h / h;
    // The larger ratio makes both sides reach the frame. std::max would return a NaN first
    // argument, so that case falls back to sy.
    const double scale = std::isnan(sx) ? sy : std::max(sx, sy);
    // Rounding must not leave a side below the frame, or the unsigned subtraction below would
    // wrap. A 400 x 300 source for a 200 x 200 frame has scale 0.667 and scaled size 267 x 200, so
    // left is 33 and top is 0; columns 49.4 to 349.1 of the source are resampled.
    const auto scaled_w = std::max(frame_w, clamp_to_u32(w * scale));
    const auto scaled_h = std::max(frame_h, clamp_to_u32(h * scale));
    const auto left = (scaled_w - frame_w) / 2;
    const auto top = (scaled_h - frame_h) / 2;
    // Scaled pixel X stands over source pixel X * w / scaled_w.
    const double to_source_x = w / scaled_w;
    const double to_source_y = h / scaled_h;
    return resize_region(source, left * to_source_x, top * to_source_y, (left + frame_w) * to_source_x,
                         (top + frame_h) * to_source_y, static_cast<int>(frame_w), static_cast<int>(frame_h),
                         ResizeFilter::CatmullRom);
}

}  // namespace

std::string image_extension(std::string_view path) {
    const auto name = std::filesystem::path(std::string(path)).filename().string();
    const auto dot = name.rfind('.');
    std::string ext = "jpg";
    // ".." has its last dot at position 1 and would pass the dot != 0 test, so it is excluded by
    // name.
    if (name != "." && name != ".." && dot != std::string::npos && dot != 0) {
        const auto raw = std::string_view(name).substr(dot + 1);
        if (is_valid_utf8(raw)) ext = to_lower_unicode(raw);
    }
    // "jpg" and "jpeg" become one spelling, the one sniff_image_type returns, so the two results
    // can be compared. A name without an extension also ends as "jpeg".
    return ext == "jpg" ? std::string("jpeg") : ext;
}

std::optional<std::string_view> sniff_image_type(std::string_view bytes) {
    // The longest check below ends at byte 12, so anything shorter is left unrecognised, even with
    // a valid JPEG start.
    if (bytes.size() < 12) return std::nullopt;
    if (starts_with_bytes(bytes, 0, "\xFF\xD8\xFF")) return "jpeg";
    if (starts_with_bytes(bytes, 0, "GIF8")) return "gif";
    if (starts_with_bytes(bytes, 0, "\x89PNG\r\n\x1A\n")) return "png";
    // Bytes 4 to 7 hold the RIFF chunk size, which varies, so they are skipped.
    if (starts_with_bytes(bytes, 0, "RIFF") && starts_with_bytes(bytes, 8, "WEBP")) return "webp";
    if (starts_with_bytes(bytes, 4, "ftyp") &&
        (starts_with_bytes(bytes, 8, "avif") || starts_with_bytes(bytes, 8, "avis"))) {
        return "avif";
    }
    return std::nullopt;
}

AcceptedImage detect_image_type(Ctx& ctx, std::string_view path, std::uint64_t limit) {
    const auto ext = image_extension(path);
    if (std::find(std::begin(kImageTypes), std::end(kImageTypes), ext) == std::end(kImageTypes)) {
        fail("Format non supporté : {}. Formats acceptés : gif, jpeg, jpg, png, webp", ext);
    }
    auto file = open_picked_file(ctx, path, kImageFileTexts);
    // The cap at INT64_MAX keeps a huge size from turning negative in the cast and passing the
    // limit. The check precedes the read, so an oversized file is never loaded.
    check_media_size(kImageFileTexts, static_cast<std::int64_t>(std::min<std::uintmax_t>(file.size, INT64_MAX)),
                     static_cast<std::int64_t>(limit));
    auto bytes = read_picked_file(file, kImageFileTexts);
    const auto detected = sniff_image_type(bytes);
    if (!detected) fail("{}", kUnknownSignature);
    // A PNG renamed to "photo.jpg" stops here: the extension says "jpeg", the content "png".
    if (*detected != ext) fail("Extension `.{}` ne correspond pas au contenu réel (`{}`)", ext, *detected);
    return {std::move(bytes), ext};
}

AcceptedImage prepare_image(AcceptedImage image, std::uint32_t width, std::uint32_t height,
                            const std::optional<CropRect>& crop) {
    // These two types come back untouched, so the crop and the frame size have no effect on them.
    if (image.type == "gif" || image.type == "avif") return image;
    Image picture;
    try {
        picture = decode_image(std::vector<std::uint8_t>(image.bytes.begin(), image.bytes.end()));
    } catch (const ImageError& e) {
        fail("Décodage image : {}", e.what());
    }
    // The decoded picture replaces the encoded bytes, which are dropped before the scaling
    // allocates more memory.
    image.bytes.clear();
    image.bytes.shrink_to_fit();
    if (picture.width <= 0 || picture.height <= 0) fail("Image source vide");
    // Cropping comes before scaling, so the rectangle is in pixels of the source picture.
    if (crop) picture = cut_out(picture, *crop);
    std::vector<std::uint8_t> jpeg;
    try {
        // JPEG has no alpha channel, hence the conversion to RGB.
        jpeg = encode_jpeg(to_rgb(cover_frame(picture, width, height)), kJpegQuality);
    } catch (const ImageError& e) {
        fail("Encodage JPEG : {}", e.what());
    }
    // PNG and WebP input also leaves as "jpeg", so a caller must take the type from this result,
    // not from the original file.
    return {std::string(jpeg.begin(), jpeg.end()), "jpeg"};
}

std::string with_cache_buster(std::string url) {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since).count());
    // "a.png" gains "?v=" and "a.png?x=1" gains "&v=". The value counts seconds, so two calls
    // within the same second give the same address.
    url += url.find('?') == std::string::npos ? "?v=" : "&v=";
    url += std::to_string(seconds);
    return url;
}

std::string sanitize_file_segment(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // Explicit ASCII ranges do not depend on the locale, and each byte of a multi-byte UTF-8
        // character is dropped: "Élo die_7" becomes "lodie_7". Text with no kept character gives
        // an empty string.
        const bool kept =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (kept) out.push_back(c);
    }
    return out;
}

}  // namespace qzn
