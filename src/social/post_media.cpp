/*
 * Uploads the image or video of a post to the media host and returns the address of the stored
 * file. An image arrives as base64 text in the request, a video as the path of a file picked on
 * the user's machine. Both go through the same steps: extension against an allowed list, media
 * host available, size against the limit of the user's tier, then the transfer into a folder for
 * that kind of media.
 */
#include "social/post_media.hpp"

#include <algorithm>
#include <span>
#include <string>

#include "accounts/access.hpp"
#include "core/base64.hpp"
#include "core/ctx.hpp"
#include "core/binding.hpp"
#include "core/network_settings.hpp"
#include "social/media_files.hpp"

namespace qzn {

namespace {

constexpr std::string_view kImageFolder = "post-media-img";
constexpr std::string_view kVideoFolder = "post-media-vid";
// Limits are in binary units: 4 * kMiB is 4194304 bytes.
constexpr std::int64_t kMiB = 1048576;

// Sizes in bytes; caller_limit hands both to tier_limit, which picks by user.
struct Limits {
    std::int64_t normal;
    std::int64_t higher;  // contributor, official and owner accounts
};
constexpr Limits kImageLimits{4 * kMiB, 8 * kMiB};
constexpr Limits kVideoLimits{25 * kMiB, 80 * kMiB};

constexpr PickedFileTexts kImageTexts{"Lecture image : {}", "Image trop volumineuse ({} octets, max {})",
                                      SizeUnit::Bytes};
constexpr PickedFileTexts kVideoTexts{"Lecture vidéo : {}", "Vidéo trop volumineuse ({} octets, max {})",
                                      SizeUnit::Bytes};

// Post media keep the extension as the user wrote it ("jpg" stays "jpg"),
// so the stored name matches the file he picked.
std::string post_media_ext(std::string_view ext, std::span<const std::string_view> allowed) {
    auto cleaned = clean_media_ext(ext);
    if (std::find(allowed.begin(), allowed.end(), cleaned) == allowed.end()) {
        fail_unsupported_media_ext(cleaned, allowed);
    }
    return cleaned;
}

// The tier depends on the account, so the database is required here before it is looked up.
std::int64_t caller_limit(Ctx& ctx, std::int32_t user_id, const Limits& limits) {
    ctx.require_db();
    return tier_limit(ctx, user_id, limits.normal, limits.higher);
}

struct PostImageUploadArgs {
    SessionToken token;
    std::string data_b64;
    std::string ext;
};
constexpr std::string_view record_name(const PostImageUploadArgs*) {
    return "PostImageUploadArgs";
}
template <typename V, typename R>
requires same_record<R, PostImageUploadArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("dataB64", r.data_b64);
    v.field("ext", r.ext);
}

struct PostVideoUploadArgs {
    SessionToken token;
    std::string path;
};
constexpr std::string_view record_name(const PostVideoUploadArgs*) {
    return "PostVideoUploadArgs";
}
template <typename V, typename R>
requires same_record<R, PostVideoUploadArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("path", r.path);
}

// The address of the stored image.
std::string upload_post_image(Ctx& ctx, const Caller& me, const PostImageUploadArgs& r) {
    const auto user_id = me.user_id;
    const auto ext = post_media_ext(r.ext, kPostImageExtensions);
    // Decoded before the size check because the limit applies to the real bytes: an image of
    // 4194304 bytes arrives as 5592408 characters of base64, a third more. Text that does not
    // decode is refused with the decoder's own reason.
    auto decoded = decode_base64_strict(r.data_b64);
    if (!decoded.bytes) fail("Base64 invalide : {}", decoded.error);
    require_media_host(ctx);
    const auto limit = caller_limit(ctx, user_id, kImageLimits);
    check_media_size(kImageTexts, static_cast<std::int64_t>(decoded.bytes->size()), limit);
    return sftp_put_user_media(ctx, user_id, kImageFolder, ext, *decoded.bytes);
}

// Only a file the user picked in this run is read, and its size is checked
// against his tier before a byte of it is loaded.
std::string upload_post_video(Ctx& ctx, const Caller& me, const PostVideoUploadArgs& r) {
    const auto& path = r.path;
    const auto user_id = me.user_id;
    // The extension comes from the picked path, as the request has no field for it, and is checked
    // before the file is opened.
    const auto ext = post_media_ext(picked_file_extension(path), kPostVideoExtensions);
    require_media_host(ctx);
    auto file = open_picked_file(ctx, path, kVideoTexts);
    const auto limit = caller_limit(ctx, user_id, kVideoLimits);
    // Uses the size known from opening the file. It must stay ahead of read_picked_file below, or
    // a file far over the limit would be loaded into memory only to be refused.
    check_media_size(kVideoTexts, static_cast<std::int64_t>(file.size), limit);
    return sftp_put_user_media(ctx, user_id, kVideoFolder, ext, read_picked_file(file, kVideoTexts));
}

}  // namespace

const ModuleDescriptor& post_media_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "upload_post_image", .fn = bind<upload_post_image>(), .needs = Needs::Session},
        {.name = "upload_post_video", .fn = bind<upload_post_video>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"post_media", kCommands};
    return kModule;
}

}  // namespace qzn
