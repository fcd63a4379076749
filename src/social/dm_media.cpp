/*
 * Checks a picture or video for a direct message and sends it to the media host, answering its
 * public address. A media file arrives either as a path or, for images only, as base64 text. Both
 * ways first settle the extension, then require the media host and the database, then take the
 * size limit for the caller's tier, and both end in the same upload helper. A refusal at any of
 * these steps stops the command before anything is uploaded. The descriptor at the end binds the
 * three commands, each needing a session.
 */
#include "social/dm_media.hpp"

#include "accounts/access.hpp"
#include "core/base64.hpp"
#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/network_settings.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "social/media_files.hpp"
#include "platform/media_host.hpp"

namespace qzn {

namespace {

constexpr std::string_view kFolder = "dm-media";
constexpr std::int64_t kMiB = 1048576;

enum class MediaKind { Image, Video };

struct Format {
    // A view, not a copy: the list it points to must live as long as the format, as the constant
    // arrays of the header do.
    std::span<const std::string_view> extensions;
    std::int64_t normal_limit;
    std::int64_t higher_limit;
    PickedFileTexts texts;
};

// Both formats are built once and live until the process ends, so callers may keep the reference.
// An image may weigh 4 MiB, or 8 MiB at the higher limit.
const Format& format_of(MediaKind kind) {
    static const Format kImage{
        kDmImageExtensions, 4 * kMiB, 8 * kMiB, {"Lecture image : {}", "Image trop volumineuse ({} Mo, max {} Mo)"}};
    static const Format kVideo{
        kDmVideoExtensions, 25 * kMiB, 80 * kMiB, {"Lecture vidéo : {}", "Vidéo trop volumineuse ({} Mo, max {} Mo)"}};
    return kind == MediaKind::Image ? kImage : kVideo;
}

// Stores the bytes in "dm-media" and answers their public address.
std::string dm_sftp_upload(Ctx& ctx, std::int32_t user_id, std::string_view bytes, std::string_view ext) {
    return sftp_put_user_media(ctx, user_id, kFolder, ext, bytes);
}

struct DmMediaPathArgs {
    std::string path;
};
constexpr std::string_view record_name(const DmMediaPathArgs*) {
    return "DmMediaPathArgs";
}
template <typename V, typename R>
requires same_record<R, DmMediaPathArgs>
void visit(V& v, R& r) {
    v.field("path", r.path);
}

struct DmMediaB64Args {
    std::string data_b64;
    std::string ext;
};
constexpr std::string_view record_name(const DmMediaB64Args*) {
    return "DmMediaB64Args";
}
template <typename V, typename R>
requires same_record<R, DmMediaB64Args>
void visit(V& v, R& r) {
    // The argument's name differs from the member's: callers send "dataB64".
    v.field("dataB64", r.data_b64);
    v.field("ext", r.ext);
}

// The path commands: a file the user picked in this run, its size checked
// against the caller's tier before a byte is read.
std::string upload_from_path(Ctx& ctx, std::int32_t user_id, const std::string& path, MediaKind kind) {
    const auto& format = format_of(kind);
    // The extension comes from the path alone, so an unsupported type is refused before the file
    // is opened.
    const auto ext = normalize_media_ext(picked_file_extension(path), format.extensions);
    require_media_host(ctx);
    auto file = open_picked_file(ctx, path, format.texts);
    ctx.require_db();
    const auto limit = tier_limit(ctx, user_id, format.normal_limit, format.higher_limit);
    check_media_size(format.texts, static_cast<std::int64_t>(file.size), limit);
    return dm_sftp_upload(ctx, user_id, read_picked_file(file, format.texts), ext);
}

std::string dm_media_upload_image(Ctx& ctx, const Caller& me, const DmMediaPathArgs& r) {
    return upload_from_path(ctx, me.user_id, r.path, MediaKind::Image);
}

std::string dm_media_upload_video(Ctx& ctx, const Caller& me, const DmMediaPathArgs& r) {
    return upload_from_path(ctx, me.user_id, r.path, MediaKind::Video);
}

std::string dm_media_upload_image_b64(Ctx& ctx, const Caller& me, const DmMediaB64Args& r) {
    const auto user_id = me.user_id;
    const auto& data = r.data_b64;
    const auto& format = format_of(MediaKind::Image);
    const auto ext = normalize_media_ext(r.ext, format.extensions);
    require_media_host(ctx);
    // The decoded size is known from the text's length: refuse before decoding.
    const auto expected = base64_decoded_length(data);
    ctx.require_db();
    const auto limit = tier_limit(ctx, user_id, format.normal_limit, format.higher_limit);
    // Without a predicted length this check is skipped, and the strict decoding below decides. At
    // a limit of 8 MiB, text of about 11.2 million characters is the longest that passes.
    if (expected) check_media_size(format.texts, static_cast<std::int64_t>(*expected), limit);
    auto decoded = decode_base64_strict(data);
    if (!decoded.bytes) fail("Base64 invalide : {}", decoded.error);
    // Checked again on the real bytes, which also covers text whose length could not be predicted.
    check_media_size(format.texts, static_cast<std::int64_t>(decoded.bytes->size()), limit);
    return dm_sftp_upload(ctx, user_id, *decoded.bytes, ext);
}

}  // namespace

std::string normalize_media_ext(std::string_view ext, std::span<const std::string_view> allowed) {
    const auto lowered = clean_media_ext(ext);
    // "jpg" is rewritten before the comparison, so the result is "jpeg" and the list must hold
    // "jpeg" for such a file to pass.
    const std::string normalised = lowered == "jpg" ? std::string("jpeg") : lowered;
    for (const auto entry : allowed) {
        if (entry == normalised) return normalised;
    }
    // Names the extension as it was before the rewriting: "jpg" given against the video list is
    // refused as "jpg", not "jpeg".
    fail_unsupported_media_ext(lowered, allowed);
}

const ModuleDescriptor& dm_media_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "dm_media_upload_image", .fn = bind<dm_media_upload_image>(), .needs = Needs::Session},
        {.name = "dm_media_upload_image_b64", .fn = bind<dm_media_upload_image_b64>(), .needs = Needs::Session},
        {.name = "dm_media_upload_video", .fn = bind<dm_media_upload_video>(), .needs = Needs::Session},
    };
    static constexpr StateBinding kStates[] = {
        {"NetworkSettings", [](Runtime& r) { r.states.emplace<NetworkSettings>(NetworkSettings::from_environment()); }},
    };
    static constexpr ModuleDescriptor kModule{"dm_media", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
