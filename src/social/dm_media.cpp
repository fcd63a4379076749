#include "social/dm_media.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "accounts/access.hpp"
#include "core/base64.hpp"
#include "core/ctx.hpp"
#include "core/network_settings.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "platform/file_scope.hpp"
#include "platform/media_host.hpp"

namespace qzn {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUserName = "SELECT username FROM users WHERE id = ? LIMIT 1";
constexpr std::string_view kPathNotPicked = "Chemin non autorisé : choisis le fichier depuis l'application.";
constexpr std::string_view kFolder = "dm-media";
constexpr std::int64_t kMiB = 1048576;

enum class MediaKind { Image, Video };

struct Format {
    std::span<const std::string_view> extensions;
    std::int64_t normal_limit;
    std::int64_t higher_limit;
    std::string_view read_failure;
    std::string_view size_failure;
};

const Format& format_of(MediaKind kind) {
    static const Format kImage{kDmImageExtensions, 4 * kMiB, 8 * kMiB, "Lecture image : {}",
                               "Image trop volumineuse ({} Mo, max {} Mo)"};
    static const Format kVideo{kDmVideoExtensions, 25 * kMiB, 80 * kMiB, "Lecture vidéo : {}",
                               "Vidéo trop volumineuse ({} Mo, max {} Mo)"};
    return kind == MediaKind::Image ? kImage : kVideo;
}

// The text after the last dot of the file name; "bin" when it has none.
std::string path_extension(std::string_view path) {
    const auto name = fs::path(std::string(path)).filename().string();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return "bin";
    const auto ext = std::string_view(name).substr(dot + 1);
    if (!is_valid_utf8(ext)) return "bin";
    return to_lower_unicode(ext);
}

void check_size(const Format& format, std::int64_t size, std::int64_t limit) {
    if (size > limit) fail(fmt::format(fmt::runtime(format.size_failure), size / kMiB, limit / kMiB));
}

std::string fetch_username(Ctx& ctx, std::int32_t user_id) {
    try {
        auto row = ctx.db().query_one(kUserName, user_id);
        if (!row) fail("DB pseudo : {}", "aucun compte pour cet utilisateur");
        return str_or(*row, "username");
    } catch (const db::DbError& e) {
        fail("DB pseudo : {}", e.what());
    }
}

std::int64_t now_millis() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// Stores the bytes in "dm-media" and answers their public address.
std::string dm_sftp_upload(Ctx& ctx, std::int32_t user_id, std::string_view bytes, std::string_view ext) {
    const auto username = fetch_username(ctx, user_id);
    const auto name = platform::media_upload_name(username, now_millis(), ext);
    auto sftp = platform::MediaSftp::open(ctx.state<NetworkSettings>());
    const auto folder = fmt::format("{}/{}", sftp.host().web_root, kFolder);
    sftp.make_folder(folder);
    sftp.write_file(folder + "/" + name, bytes);
    return fmt::format("{}/{}/{}", sftp.host().public_base, kFolder, name);
}

void require_media_host(Ctx& ctx) {
    if (!platform::media_host(ctx.state<NetworkSettings>())) fail("{}", platform::kMediaHostMissing);
}

// The path commands: a file the user picked in this run, its size checked
// against the caller's tier before a byte is read.
json upload_from_path(Ctx& ctx, const Args& a, MediaKind kind) {
    const auto user_id = require_session(ctx, a);
    const auto path = a.str("path");
    const auto& format = format_of(kind);
    const auto ext = normalize_media_ext(path_extension(path), format.extensions);
    require_media_host(ctx);
    if (!ctx.state<FileScope>().permits(path)) fail("{}", kPathNotPicked);
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec) fail(fmt::format(fmt::runtime(format.read_failure), ec.message()));
    if (!fs::is_regular_file(status)) fail(fmt::format(fmt::runtime(format.read_failure), "ce n'est pas un fichier"));
    const auto size = fs::file_size(path, ec);
    if (ec) fail(fmt::format(fmt::runtime(format.read_failure), ec.message()));
    ctx.require_db();
    const auto limit = tier_limit(ctx, user_id, format.normal_limit, format.higher_limit);
    check_size(format, static_cast<std::int64_t>(size), limit);
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(fmt::format(fmt::runtime(format.read_failure), std::generic_category().message(errno)));
    std::string bytes(size, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    if (static_cast<std::size_t>(in.gcount()) != size) {
        fail(fmt::format(fmt::runtime(format.read_failure), "le fichier a changé pendant la lecture"));
    }
    return dm_sftp_upload(ctx, user_id, bytes, ext);
}

json dm_media_upload_image(Ctx& ctx, const Args& a) {
    return upload_from_path(ctx, a, MediaKind::Image);
}

json dm_media_upload_video(Ctx& ctx, const Args& a) {
    return upload_from_path(ctx, a, MediaKind::Video);
}

json dm_media_upload_image_b64(Ctx& ctx, const Args& a) {
    const auto user_id = require_session(ctx, a);
    const auto data = a.str("dataB64");
    const auto& format = format_of(MediaKind::Image);
    const auto ext = normalize_media_ext(a.str("ext"), format.extensions);
    require_media_host(ctx);
    // The decoded size is known from the text's length: refuse before decoding.
    const auto expected = base64_decoded_length(data);
    ctx.require_db();
    const auto limit = tier_limit(ctx, user_id, format.normal_limit, format.higher_limit);
    if (expected) check_size(format, static_cast<std::int64_t>(*expected), limit);
    auto decoded = decode_base64_strict(data);
    if (!decoded.bytes) fail("Base64 invalide : {}", decoded.error);
    check_size(format, static_cast<std::int64_t>(decoded.bytes->size()), limit);
    return dm_sftp_upload(ctx, user_id, *decoded.bytes, ext);
}

}  // namespace

std::string normalize_media_ext(std::string_view ext, std::span<const std::string_view> allowed) {
    auto trimmed = trim_ws(ext);
    while (!trimmed.empty() && trimmed.front() == '.') trimmed.remove_prefix(1);
    const auto lowered = to_lower_unicode(trimmed);
    const std::string normalised = lowered == "jpg" ? std::string("jpeg") : lowered;
    for (const auto entry : allowed) {
        if (entry == normalised) return normalised;
    }
    std::string list;
    for (const auto entry : allowed) list += fmt::format("{}{}", list.empty() ? "" : ", ", entry);
    fail("Format non supporté : {}. Accepté : {}", lowered, list);
}

const ModuleDescriptor& dm_media_module() {
    static constexpr CommandBinding kCommands[] = {
        {"dm_media_upload_image", dm_media_upload_image},
        {"dm_media_upload_image_b64", dm_media_upload_image_b64},
        {"dm_media_upload_video", dm_media_upload_video},
    };
    static constexpr StateBinding kStates[] = {
        {"NetworkSettings", [](Runtime& r) { r.states.emplace<NetworkSettings>(NetworkSettings::from_environment()); }},
    };
    static constexpr ModuleDescriptor kModule{"dm_media", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
