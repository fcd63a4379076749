/*
 * Takes a picked image file through checking, fitting, upload to the media host and recording in
 * the caller's profile, and removes the avatar again. The four upload commands differ only in the
 * picture kind and in whether a crop is passed; they share one path, upload_picture. Uploads and
 * removal find a user's files through the same stem, so the stem's form has to stay the same for
 * both. The profile is written last in either direction.
 */
#include "social/profile_media.hpp"

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/network_settings.hpp"
#include "platform/media_host.hpp"
#include "social/media_files.hpp"
#include "social/media_images.hpp"
#include "social/media_upload.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"profile-media"};

constexpr std::uint64_t kMiB = 1048576;

// What sets one kind of picture apart. The folder has two uses, as upload directory and as the
// field given to update_profile_media, so changing it moves both.
struct PictureKind {
    // In bytes, applied to the picked file before it is resized.
    std::uint64_t size_limit;
    std::uint32_t width;
    std::uint32_t height;
    std::string_view folder;  // below the web root, also the profile field
    std::string_view suffix;  // after the user's segment in the file stem
};

// The limits come to 5 * 1048576 = 5242880 bytes here and 10485760 for the wallpaper.
constexpr PictureKind kAvatar{5 * kMiB, 256, 256, "avatar", "_avatar"};
constexpr PictureKind kWallpaper{10 * kMiB, 1280, 213, "wallpaper", "_wallpaper"};

// The stem of the user's picture: the same mapping names the file, tells the
// upload which earlier files to replace and finds them again on removal.
std::string picture_stem(std::string_view username, const PictureKind& kind) {
    // For a segment "anna" the avatar stem is "anna_avatar", without an extension.
    return platform::media_user_segment(username) + std::string(kind.suffix);
}

struct PictureUploadArgs {
    SessionToken token;
    std::string path;
};
constexpr std::string_view record_name(const PictureUploadArgs*) {
    return "PictureUploadArgs";
}
template <typename V, typename R>
requires same_record<R, PictureUploadArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("path", r.path);
}

// The crop is read before the token and the path.
struct CroppedPictureUploadArgs {
    std::uint32_t crop_x = 0;
    std::uint32_t crop_y = 0;
    std::uint32_t crop_w = 0;
    std::uint32_t crop_h = 0;
    SessionToken token;
    std::string path;
};
constexpr std::string_view record_name(const CroppedPictureUploadArgs*) {
    return "CroppedPictureUploadArgs";
}
template <typename V, typename R>
requires same_record<R, CroppedPictureUploadArgs>
void visit(V& v, R& r) {
    v.field("cropX", r.crop_x);
    v.field("cropY", r.crop_y);
    v.field("cropW", r.crop_w);
    v.field("cropH", r.crop_h);
    v.field("token", r.token);
    v.field("path", r.path);
}

std::string upload_picture(Ctx& ctx, std::int32_t user_id, const std::string& path, const PictureKind& kind,
                           const std::optional<CropRect>& crop) {
    // The file is checked first, so one that is refused costs no user lookup and no upload.
    auto accepted = detect_image_type(ctx, path, kind.size_limit);
    const auto username = fetch_username(ctx, user_id);
    const auto prepared = prepare_image(std::move(accepted), kind.width, kind.height, crop);
    const auto stem = picture_stem(username, kind);
    // The extension follows the prepared image, not the picked file. The bare stem goes along to
    // the upload because an earlier picture may have had another extension.
    const auto file_name = fmt::format("{}.{}", stem, prepared.type);
    // A new picture can get the same file name as the old one; the version suffix makes the
    // address differ, so a cached copy is not shown.
    const auto url = with_cache_buster(sftp_upload_media(ctx, kind.folder, file_name, stem, prepared.bytes));
    // Comes after the upload: when that throws, the profile keeps its former address.
    update_profile_media(ctx, kind.folder, url, user_id);
    return url;
}

CropRect crop_of(const CroppedPictureUploadArgs& r) {
    // All four numbers have the same type, so a swapped pair would still compile; keep the order
    // x, y, width, height.
    return CropRect{r.crop_x, r.crop_y, r.crop_w, r.crop_h};
}

std::string upload_avatar(Ctx& ctx, const Caller& me, const PictureUploadArgs& r) {
    // Without a crop, prepare_image gets the whole picture to fit.
    return upload_picture(ctx, me.user_id, r.path, kAvatar, std::nullopt);
}

std::string upload_avatar_cropped(Ctx& ctx, const Caller& me, const CroppedPictureUploadArgs& r) {
    return upload_picture(ctx, me.user_id, r.path, kAvatar, crop_of(r));
}

std::string upload_wallpaper(Ctx& ctx, const Caller& me, const PictureUploadArgs& r) {
    return upload_picture(ctx, me.user_id, r.path, kWallpaper, std::nullopt);
}

std::string upload_wallpaper_cropped(Ctx& ctx, const Caller& me, const CroppedPictureUploadArgs& r) {
    return upload_picture(ctx, me.user_id, r.path, kWallpaper, crop_of(r));
}

Nothing remove_avatar(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto user_id = me.user_id;
    // The name is looked up outside the best effort below: if that fails, the command stops before
    // any file or the profile is touched.
    const auto stem = picture_stem(fetch_username(ctx, user_id), kAvatar);
    // The files go when the media host can be reached; the profile forgets
    // the avatar in any case.
    const auto& settings = ctx.state<NetworkSettings>();
    if (platform::media_host(settings)) {
        best_effort(kLog, "avatar files", [&] {
            auto sftp = platform::MediaSftp::open(settings);
            // Removal goes by stem, so the file is found without knowing its extension.
            remove_stem_files(sftp, fmt::format("{}/{}", sftp.host().web_root, kAvatar.folder), stem);
        });
    }
    // An empty address stands for no avatar; the wallpaper is left alone.
    update_profile_media(ctx, kAvatar.folder, "", user_id);
    return nullptr;
}

}  // namespace

const ModuleDescriptor& profile_media_module() {
    // Static because the descriptor returned by reference refers to this table. Each command needs
    // a session, and none takes a user id, so callers change only their own pictures.
    static constexpr CommandBinding kCommands[] = {
        {.name = "remove_avatar", .fn = bind<remove_avatar>(), .needs = Needs::Session},
        {.name = "upload_avatar", .fn = bind<upload_avatar>(), .needs = Needs::Session},
        {.name = "upload_avatar_cropped", .fn = bind<upload_avatar_cropped>(), .needs = Needs::Session},
        {.name = "upload_wallpaper", .fn = bind<upload_wallpaper>(), .needs = Needs::Session},
        {.name = "upload_wallpaper_cropped", .fn = bind<upload_wallpaper_cropped>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"profile_media", kCommands};
    return kModule;
}

}  // namespace qzn
