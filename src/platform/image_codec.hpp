#pragma once
// Decoding, resizing and encoding of still images (PNG, JPEG, WebP and the
// other formats stb reads), in 8-bit RGBA or RGB.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace qzn {

struct Image {
    int width = 0;
    int height = 0;
    int channels = 4;  // 3 (RGB) or 4 (RGBA)
    std::vector<std::uint8_t> pixels;
};

class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decoded images larger than this are refused before their pixels are
// allocated: a small compressed file can announce an enormous picture.
inline constexpr int kMaxImageSide = 16384;
inline constexpr std::int64_t kMaxImagePixels = 40'000'000;

struct ImageSize {
    int width = 0;
    int height = 0;
};

// The size announced by the file's header; throws ImageError when the
// format is not recognised.
ImageSize probe_image(const std::vector<std::uint8_t>& data);
// Decodes to RGBA; throws ImageError (format not recognised, corrupt data,
// or a picture above the limits).
Image decode_image(const std::vector<std::uint8_t>& data);

// The resampling kernel: Catmull-Rom keeps edges crisp (pictures people
// upload); the triangle (linear, radius 1) is the cheaper, softer one.
enum class ResizeFilter { CatmullRom, Triangle };

// Resizes the source rectangle [x0, x1) x [y0, y1) (in source pixels, may be
// fractional) to width x height.
Image resize_region(const Image& source, double x0, double y0, double x1, double y1, int width, int height,
                    ResizeFilter filter = ResizeFilter::CatmullRom);
Image resize(const Image& source, int width, int height, ResizeFilter filter = ResizeFilter::CatmullRom);

// Drops the alpha channel (not blended: the colour under it stays).
Image to_rgb(const Image& source);

std::vector<std::uint8_t> encode_png(const Image& image);
std::vector<std::uint8_t> encode_jpeg(const Image& image, int quality);
void save_png(const Image& image, const std::filesystem::path& file);

std::string base64_encode(const std::vector<std::uint8_t>& data);

}  // namespace qzn
