#include "social/profile_media.hpp"

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/network_settings.hpp"
#include "platform/media_host.hpp"
#include "social/media_files.hpp"
#include "social/media_images.hpp"
#include "social/media_upload.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"profile-media"};

constexpr std::uint64_t kMiB = 1048576;

struct PictureKind {
    std::uint64_t size_limit;
    std::uint32_t width;
    std::uint32_t height;
    std::string_view folder;  // below the web root, also the profile field
    std::string_view suffix;  // after the user's segment in the file stem
};

constexpr PictureKind kAvatar{5 * kMiB, 256, 256, "avatar", "_avatar"};
constexpr PictureKind kWallpaper{10 * kMiB, 1280, 213, "wallpaper", "_wallpaper"};

// The stem of the user's picture: the same mapping names the file, tells the
// upload which earlier files to replace and finds them again on removal.
std::string picture_stem(std::string_view username, const PictureKind& kind) {
    return platform::media_user_segment(username) + std::string(kind.suffix);
}

std::optional<CropRect> read_crop(const Args& a) {
    return CropRect{a.u32("cropX"), a.u32("cropY"), a.u32("cropW"), a.u32("cropH")};
}

json upload_picture(Ctx& ctx, const Args& a, const PictureKind& kind, const std::optional<CropRect>& crop) {
    const auto token = read_token(a);
    const auto path = a.str("path");
    const auto user_id = require_session(ctx, token);
    auto accepted = detect_image_type(ctx, path, kind.size_limit);
    const auto username = fetch_username(ctx, user_id);
    const auto prepared = prepare_image(std::move(accepted), kind.width, kind.height, crop);
    const auto stem = picture_stem(username, kind);
    const auto file_name = fmt::format("{}.{}", stem, prepared.type);
    const auto url = with_cache_buster(sftp_upload_media(ctx, kind.folder, file_name, stem, prepared.bytes));
    update_profile_media(ctx, kind.folder, url, user_id);
    return url;
}

json upload_avatar(Ctx& ctx, const Args& a) {
    return upload_picture(ctx, a, kAvatar, std::nullopt);
}

json upload_avatar_cropped(Ctx& ctx, const Args& a) {
    return upload_picture(ctx, a, kAvatar, read_crop(a));
}

json upload_wallpaper(Ctx& ctx, const Args& a) {
    return upload_picture(ctx, a, kWallpaper, std::nullopt);
}

json upload_wallpaper_cropped(Ctx& ctx, const Args& a) {
    return upload_picture(ctx, a, kWallpaper, read_crop(a));
}

json remove_avatar(Ctx& ctx, const Args& a) {
    const auto user_id = require_session(ctx, a);
    const auto stem = picture_stem(fetch_username(ctx, user_id), kAvatar);
    // The files go when the media host can be reached; the profile forgets
    // the avatar in any case.
    const auto& settings = ctx.state<NetworkSettings>();
    if (platform::media_host(settings)) {
        best_effort(kLog, "avatar files", [&] {
            auto sftp = platform::MediaSftp::open(settings);
            remove_stem_files(sftp, fmt::format("{}/{}", sftp.host().web_root, kAvatar.folder), stem);
        });
    }
    update_profile_media(ctx, kAvatar.folder, "", user_id);
    return nullptr;
}

}  // namespace

const ModuleDescriptor& profile_media_module() {
    static constexpr CommandBinding kCommands[] = {
        {"remove_avatar", remove_avatar},
        {"upload_avatar", upload_avatar},
        {"upload_avatar_cropped", upload_avatar_cropped},
        {"upload_wallpaper", upload_wallpaper},
        {"upload_wallpaper_cropped", upload_wallpaper_cropped},
    };
    static constexpr ModuleDescriptor kModule{"profile_media", kCommands};
    return kModule;
}

}  // namespace qzn
