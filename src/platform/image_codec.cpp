#include "platform/image_codec.hpp"

#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>
#include <stb/stb_image_write.h>
#include <webp/decode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include <fmt/format.h>

namespace qzn {

namespace {

bool is_webp(const std::vector<std::uint8_t>& d) {
    return d.size() >= 12 && std::memcmp(d.data(), "RIFF", 4) == 0 && std::memcmp(d.data() + 8, "WEBP", 4) == 0;
}

void check_limits(int width, int height) {
    if (width <= 0 || height <= 0) throw ImageError("empty image");
    if (width > kMaxImageSide || height > kMaxImageSide ||
        static_cast<std::int64_t>(width) * height > kMaxImagePixels) {
        throw ImageError(fmt::format("image too large ({}x{} pixels, at most {} per side and {} in all)", width, height,
                                     kMaxImageSide, kMaxImagePixels));
    }
}

void append_bytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* p = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

}  // namespace

ImageSize probe_image(const std::vector<std::uint8_t>& data) {
    ImageSize size;
    if (is_webp(data)) {
        if (!WebPGetInfo(data.data(), data.size(), &size.width, &size.height)) throw ImageError("invalid WebP header");
        return size;
    }
    int channels = 0;
    if (!stbi_info_from_memory(data.data(), static_cast<int>(data.size()), &size.width, &size.height, &channels)) {
        throw ImageError(stbi_failure_reason() ? stbi_failure_reason() : "unknown image format");
    }
    return size;
}

Image decode_image(const std::vector<std::uint8_t>& data) {
    const auto size = probe_image(data);
    check_limits(size.width, size.height);
    Image image;
    image.channels = 4;
    if (is_webp(data)) {
        int w = 0, h = 0;
        std::unique_ptr<std::uint8_t, void (*)(void*)> pixels(WebPDecodeRGBA(data.data(), data.size(), &w, &h),
                                                              WebPFree);
        if (!pixels) throw ImageError("corrupt WebP data");
        image.width = w;
        image.height = h;
        image.pixels.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(w) * h * 4);
        return image;
    }
    int w = 0, h = 0, channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(data.data(), static_cast<int>(data.size()), &w, &h, &channels, 4), stbi_image_free);
    if (!pixels) throw ImageError(stbi_failure_reason() ? stbi_failure_reason() : "corrupt image data");
    check_limits(w, h);
    image.width = w;
    image.height = h;
    image.pixels.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(w) * h * 4);
    return image;
}

Image resize_region(const Image& source, double x0, double y0, double x1, double y1, int width, int height,
                    ResizeFilter filter) {
    check_limits(width, height);
    Image out;
    out.width = width;
    out.height = height;
    out.channels = source.channels;
    out.pixels.resize(static_cast<std::size_t>(width) * height * source.channels);
    const int alpha = source.channels == 4 ? 3 : STBIR_ALPHA_CHANNEL_NONE;
    const auto kernel = filter == ResizeFilter::Triangle ? STBIR_FILTER_TRIANGLE : STBIR_FILTER_CATMULLROM;
    const int ok = stbir_resize_region(source.pixels.data(), source.width, source.height, 0, out.pixels.data(), width,
                                       height, 0, STBIR_TYPE_UINT8, source.channels, alpha, 0, STBIR_EDGE_CLAMP,
                                       STBIR_EDGE_CLAMP, kernel, kernel, STBIR_COLORSPACE_LINEAR, nullptr,
                                       x0 / source.width, y0 / source.height, x1 / source.width, y1 / source.height);
    if (!ok) throw ImageError("resize failed");
    return out;
}

Image resize(const Image& source, int width, int height, ResizeFilter filter) {
    return resize_region(source, 0, 0, source.width, source.height, width, height, filter);
}

Image to_rgb(const Image& source) {
    if (source.channels == 3) return source;
    Image out{source.width, source.height, 3, {}};
    const auto count = std::min(static_cast<std::size_t>(source.width) * source.height, source.pixels.size() / 4);
    out.pixels.resize(static_cast<std::size_t>(source.width) * source.height * 3);
    // Bounded by both buffers: a source longer than its size announces
    // leaves its extra bytes out.
    for (std::size_t i = 0, j = 0; i < count * 4; i += 4, j += 3) {
        out.pixels[j] = source.pixels[i];
        out.pixels[j + 1] = source.pixels[i + 1];
        out.pixels[j + 2] = source.pixels[i + 2];
    }
    return out;
}

std::vector<std::uint8_t> encode_png(const Image& image) {
    std::vector<std::uint8_t> out;
    if (!stbi_write_png_to_func(append_bytes, &out, image.width, image.height, image.channels, image.pixels.data(),
                                image.width * image.channels)) {
        throw ImageError("PNG encoding failed");
    }
    return out;
}

std::vector<std::uint8_t> encode_jpeg(const Image& image, int quality) {
    std::vector<std::uint8_t> out;
    out.reserve(65536);
    if (!stbi_write_jpg_to_func(append_bytes, &out, image.width, image.height, image.channels, image.pixels.data(),
                                quality)) {
        throw ImageError("JPEG encoding failed");
    }
    return out;
}

void save_png(const Image& image, const std::filesystem::path& file) {
    const auto bytes = encode_png(image);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw ImageError(fmt::format("cannot write {}", file.string()));
}

std::string base64_encode(const std::vector<std::uint8_t>& data) {
    std::string out(4 * ((data.size() + 2) / 3), '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(), static_cast<int>(data.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

}  // namespace qzn
