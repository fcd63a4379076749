/*
 * Takes a picked image file all the way to a group's recorded banner address. Both commands, with
 * and without a crop, funnel into upload_banner, which keeps a fixed order: session, file check,
 * group rights, conversion, upload, then the database write. The write comes last, so a failed
 * conversion or upload leaves the group's previous address in place.
 */
#include "groups/group_banners.hpp"

#include "core/binding.hpp"
#include "core/guards.hpp"
#include "groups/group_authority.hpp"
#include "groups/group_banner.hpp"
#include "groups/group_schema.hpp"
#include "social/media_images.hpp"
#include "social/media_upload.hpp"

namespace qzn {

namespace {

// 10 * 1048576 = 10485760 bytes, or 10 MiB, applied to the picked file before any conversion.
constexpr std::uint64_t kBannerSizeLimit = 10 * 1048576;
constexpr std::uint32_t kBannerWidth = 1280;
constexpr std::uint32_t kBannerHeight = 213;
// Banners share the wallpaper folder; the "group_" stems keep them apart
// from the users' "_wallpaper" ones.
constexpr std::string_view kBannerFolder = "wallpaper";

struct BannerUploadArgs {
    CheckedGroupId group_id;
    SessionToken token;
    std::string path;
};
constexpr std::string_view record_name(const BannerUploadArgs*) {
    return "BannerUploadArgs";
}
template <typename V, typename R>
requires same_record<R, BannerUploadArgs>
void visit(V& v, R& r) {
    v.field("groupId", r.group_id);
    v.field("token", r.token);
    v.field("path", r.path);
}

// The crop is read before the rest.
struct BannerCroppedUploadArgs {
    std::uint32_t crop_x = 0;
    std::uint32_t crop_y = 0;
    std::uint32_t crop_w = 0;
    std::uint32_t crop_h = 0;
    BannerUploadArgs upload;
};
constexpr std::string_view record_name(const BannerCroppedUploadArgs*) {
    return "BannerCroppedUploadArgs";
}
template <typename V, typename R>
requires same_record<R, BannerCroppedUploadArgs>
void visit(V& v, R& r) {
    v.field("cropX", r.crop_x);
    v.field("cropY", r.crop_y);
    v.field("cropW", r.crop_w);
    v.field("cropH", r.crop_h);
    // Visits the nested record on the same visitor, so groupId, token and path sit beside the crop
    // keys instead of under a key of their own.
    visit(v, r.upload);
}

std::string upload_banner(Ctx& ctx, const BannerUploadArgs& r, const std::optional<CropRect>& crop) {
    const auto& group_id = r.group_id.value;
    const auto user_id = require_session(ctx, r.token);
    auto accepted = detect_image_type(ctx, r.path, kBannerSizeLimit);
    ctx.require_db();
    ensure_groups_schema(ctx);
    // Nothing is converted or sent before the right is confirmed.
    require_group_manage_guild(ctx, group_id, user_id);
    // accepted is moved from here and must not be used below this line.
    const auto prepared = prepare_image(std::move(accepted), kBannerWidth, kBannerHeight, crop);
    // An id that sanitizes to 42 gives group_42_banner; the image type changes only the extension.
    const auto stem = fmt::format("group_{}_banner", sanitize_file_segment(group_id));
    const auto file_name = fmt::format("{}.{}", stem, prepared.type);
    // The file name can be the same from one upload to the next, so the address carries a cache
    // buster to make clients fetch the new picture.
    const auto url = with_cache_buster(sftp_upload_media(ctx, kBannerFolder, file_name, stem, prepared.bytes));
    set_group_banner_url(ctx, group_id, url, user_id);
    return url;
}

std::string upload_group_banner(Ctx& ctx, const Caller&, const BannerUploadArgs& r) {
    return upload_banner(ctx, r, std::nullopt);
}

std::string upload_group_banner_cropped(Ctx& ctx, const Caller&, const BannerCroppedUploadArgs& r) {
    return upload_banner(ctx, r.upload, CropRect{r.crop_x, r.crop_y, r.crop_w, r.crop_h});
}

}  // namespace

const ModuleDescriptor& group_banners_module() {
    // Needs::None because the token travels in the arguments and upload_banner resolves it through
    // require_session.
    static constexpr CommandBinding kCommands[] = {
        {.name = "upload_group_banner", .fn = bind<upload_group_banner>(), .needs = Needs::None},
        {.name = "upload_group_banner_cropped", .fn = bind<upload_group_banner_cropped>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"group_banners", kCommands};
    return kModule;
}

}  // namespace qzn
