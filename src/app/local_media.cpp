/*
 * Saves recorded voice messages to new files and turns local pictures into JPEG bytes of a fixed
 * frame, behind three commands bound at the end. A picture goes through a check by path, a bounded
 * read, decoding, one crop-and-scale step and encoding; a voice message goes through size checks,
 * a cleaned extension and an exclusive file creation. Failures of the file system and of the image
 * codec become `fail` calls with a French sentence for the user. No state is kept here between
 * calls; the one lasting trace in memory is the saved voice path, added to the runtime's
 * `FileScope`.
 */
#include "app/local_media.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cmath>

#include "app/ws.hpp"
#include "core/binding.hpp"
#include "platform/unique_fd.hpp"
#include "streaming/encoder.hpp"
#include "platform/app_paths.hpp"
#include "platform/file_read.hpp"
#include "platform/file_scope.hpp"
#include "platform/image_codec.hpp"

namespace qzn {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxVoiceBytes = 26'214'400;
constexpr std::size_t kMaxExtensionLength = 6;
constexpr int kMaxVoiceNameTries = 1000;
constexpr std::uintmax_t kMaxImageFileBytes = 10'485'760;
constexpr int kJpegQuality = 88;

std::string voice_extension(std::string_view wanted) {
    std::string ext;
    for (char c : wanted) {
        if (ext.size() == kMaxExtensionLength) break;
        // The cast comes first because `isalnum` is undefined for a negative `char`; the 0x80
        // bound drops bytes that a locale may count as letters.
        if (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80) ext += c;
    }
    return ext.empty() ? "webm" : ext;
}

// An early refusal from the metadata alone, before anything is read. It holds only for the moment
// it runs, so `read_image_bytes` applies the same limit again to the file it opens. A file of
// exactly 10,485,760 bytes passes.
void check_image_file(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec) fail("Lecture impossible : {}", ec.message());
    if (!fs::is_regular_file(status)) fail("Chemin invalide (pas un fichier)");
    const auto size = fs::file_size(path, ec);
    if (ec) fail("Lecture impossible : {}", ec.message());
    if (size > kMaxImageFileBytes) fail("Image trop volumineuse ({} octets, max {})", size, kMaxImageFileBytes);
}

// The bytes of the file, through one descriptor: the file read is the one
// checked here (a regular file of a disk, whatever the path names by now),
// and no more than one byte past the limit is read, whatever it claims.
Bytes read_image_bytes(const fs::path& path) {
    auto read = platform::read_regular_file<Bytes>(path, kMaxImageFileBytes);
    switch (read.fault) {
        case platform::FileFault::None: return std::move(read.bytes);
        case platform::FileFault::Open: fail("Ouverture image échouée : {}", platform::error_text(read.error));
        case platform::FileFault::Folder:
        case platform::FileFault::NotAFile: fail("{}", platform::kNotAFile);
        case platform::FileFault::TooLarge:
            fail("Image trop volumineuse ({} octets, max {})", read.size, kMaxImageFileBytes);
        case platform::FileFault::Read: break;
    }
    // Reached for a read fault only: the other cases return or throw inside the switch.
    fail("Détection format échouée : {}", platform::error_text(read.error));
}

Image decode_image_file(const fs::path& path) {
    const Bytes data = read_image_bytes(path);
    try {
        return decode_image(data);
    } catch (const ImageError& e) {
        fail("Décodage image échoué : {}", e.what());
    }
}

Image fill_and_crop(const Image& image, std::uint32_t frame_width, std::uint32_t frame_height) {
    const auto g = fill_and_crop_geometry(image.width, image.height, frame_width, frame_height);
    // Only the frame is resampled: the scaled picture itself is never built,
    // so a thin source cannot blow up to a huge intermediate image.
    const double sx = static_cast<double>(g.new_width) / image.width;
    const double sy = static_cast<double>(g.new_height) / image.height;
    try {
        // The geometry counts in scaled pixels, so dividing by `sx` and `sy` brings the box back
        // to source pixels. A 1000x500 picture for a 256x256 frame scales to 512x256 with x = 128;
        // sx is 0.512, so columns 250 to 750 are read over the full height.
        return resize_region(image, g.x / sx, g.y / sy, (g.x + frame_width) / sx, (g.y + frame_height) / sy,
                             static_cast<int>(frame_width), static_cast<int>(frame_height));
    } catch (const ImageError& e) {
        fail("Décodage image échoué : {}", e.what());
    }
}

struct ImagePathArgs {
    std::string path;
};
constexpr std::string_view record_name(const ImagePathArgs*) {
    return "ImagePathArgs";
}
template <typename V, typename R>
requires same_record<R, ImagePathArgs>
void visit(V& v, R& r) {
    v.field("path", r.path);
}

// The steps shared by the avatar and the banner, which differ by their frame alone.
Bytes resize_to(const ImagePathArgs& r, std::uint32_t frame_width, std::uint32_t frame_height) {
    const fs::path path(r.path);
    check_image_file(path);
    const Image cropped = fill_and_crop(decode_image_file(path), frame_width, frame_height);
    try {
        // JPEG has no alpha channel, hence the conversion to RGB first.
        return encode_jpeg(to_rgb(cropped), kJpegQuality);
    } catch (const ImageError& e) {
        fail("Encodage JPEG échoué : {}", e.what());
    }
}

}  // namespace

fs::path save_voice_blob(const Bytes& bytes, std::string_view wanted_extension) {
    if (bytes.empty()) fail("Blob audio vide");
    // The limit itself is accepted. Sizes are shown in units of 1,048,576 bytes: 27,262,976 bytes
    // reads as "26.0 Mo, max 25 Mo".
    if (bytes.size() > kMaxVoiceBytes) {
        fail("Blob trop volumineux ({:.1f} Mo, max {} Mo)", static_cast<double>(bytes.size()) / 1048576.0,
             kMaxVoiceBytes / 1048576);
    }
    // The private folder (0700, ours) rather than the shared temporary one,
    // where a name could be planted beforehand; the file is created
    // exclusively, so two chunks saved in the same millisecond get two files.
    fs::path folder;
    try {
        folder = recordings_dir();
    } catch (const CommandError& e) {
        fail("Écriture blob audio : {}", e.what());
    }
    const auto stem = fmt::format("quenzo-voicedm-{}", wall_clock_ms());
    const auto extension = voice_extension(wanted_extension);
    for (int n = 1; n <= kMaxVoiceNameTries; ++n) {
        // The stem is fixed before the loop and only the suffix changes:
        // "quenzo-voicedm-5000.webm", then "quenzo-voicedm-5000-2.webm".
        const auto name = n == 1 ? fmt::format("{}.{}", stem, extension) : fmt::format("{}-{}.{}", stem, n, extension);
        const auto path = folder / name;
        UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.valid()) {
            // Only a name already taken moves on to the next one; another error, such as a full
            // disk, would recur under each name.
            if (errno == EEXIST) continue;
            fail("Écriture blob audio : {}", std::strerror(errno));
        }
        std::size_t written = 0;
        while (written < bytes.size()) {
            // `write` may take fewer bytes than asked, so each turn resumes after those written:
            // if 4,096 of 10,000 are taken, the next asks for 5,904. A call interrupted by a
            // signal is simply repeated.
            const ssize_t n_written = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
            if (n_written < 0 && errno == EINTR) continue;
            if (n_written < 0) {
                // Saved before the removal, which may change `errno`; the user must read why the
                // write failed. Removing the file leaves no truncated recording behind.
                const int error = errno;
                std::error_code ignored;
                fs::remove(path, ignored);
                fail("Écriture blob audio : {}", std::strerror(error));
            }
            written += static_cast<std::size_t>(n_written);
        }
        return path;
    }
    fail("Écriture blob audio : {}", std::strerror(EEXIST));
}

FillCrop fill_and_crop_geometry(std::uint32_t width, std::uint32_t height, std::uint32_t frame_width,
                                std::uint32_t frame_height) {
    // The larger ratio makes the picture cover the frame on both axes; the smaller would leave
    // bands. Both source sides must be non-zero, as they divide.
    const double s = std::max(static_cast<double>(frame_width) / width, static_cast<double>(frame_height) / height);
    auto scaled = [&](std::uint32_t v) {
        // Clamped because converting a double beyond the 32-bit range is undefined: a 1x20,000,000
        // source for a 256-wide frame would scale to 5,120,000,000 rows.
        return static_cast<std::uint32_t>(std::clamp(std::round(v * s), 0.0, 4294967295.0));
    };
    const auto nw = scaled(width), nh = scaled(height);
    // `min` keeps the unsigned subtraction from wrapping if a scaled side falls short of the
    // frame. For 1000x500 in 1280x213, the scaled size is 1280x640 and y is 427 / 2 = 213, the odd
    // row being cut at the bottom.
    return {nw, nh, (nw - std::min(nw, frame_width)) / 2, (nh - std::min(nh, frame_height)) / 2};
}

namespace {

struct VoiceBlobArgs {
    Bytes bytes;
    std::string ext;
};
constexpr std::string_view record_name(const VoiceBlobArgs*) {
    return "VoiceBlobArgs";
}
template <typename V, typename R>
requires same_record<R, VoiceBlobArgs>
void visit(V& v, R& r) {
    v.field("bytes", r.bytes);
    v.field("ext", r.ext);
}

// A failed save throws before the scope is touched, so only a fully written file is allowed.
std::string voice_dm_save_blob(Ctx& ctx, const Caller&, const VoiceBlobArgs& r) {
    const auto path = save_voice_blob(r.bytes, r.ext);
    // The page hands this path to transcription, which reads only files the
    // client wrote or the user picked.
    ctx.state<FileScope>().allow_file(path);
    return path.string();
}

Bytes image_resize_avatar(Ctx&, const Caller&, const ImagePathArgs& r) {
    return resize_to(r, 256, 256);
}

Bytes image_resize_banner(Ctx&, const Caller&, const ImagePathArgs& r) {
    return resize_to(r, 1280, 213);
}

}  // namespace

const ModuleDescriptor& local_media_module() {
    // Static storage is required: the returned reference, and the table the descriptor is built
    // on, must outlive the call.
    static constexpr CommandBinding kCommands[] = {
        {.name = "voice_dm_save_blob", .fn = bind<voice_dm_save_blob>()},
        {.name = "image_resize_avatar", .fn = bind<image_resize_avatar>()},
        {.name = "image_resize_banner", .fn = bind<image_resize_banner>()},
    };
    static constexpr ModuleDescriptor kModule{"local_media", kCommands};
    return kModule;
}

}  // namespace qzn
