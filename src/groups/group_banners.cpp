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

constexpr std::uint64_t kBannerSizeLimit = 10 * 1048576;
constexpr std::uint32_t kBannerWidth = 1280;
constexpr std::uint32_t kBannerHeight = 213;
// Banners share the wallpaper folder; the "group_" stems keep them apart
// from the users' "_wallpaper" ones.
constexpr std::string_view kBannerFolder = "wallpaper";

// The group, the caller and the picked file (a blank group id is refused
// before the session is checked).
struct BannerUpload {
    std::string group_id;
    SessionToken token;
    std::string path;
};
constexpr std::string_view record_name(const BannerUpload*) {
    return "BannerUploadArgs";
}
template <typename V, typename R>
requires same_record<R, BannerUpload>
void visit(V& v, R& r) {
    v.field("groupId", r.group_id);
    v.field("token", r.token);
    v.field("path", r.path);
}

// The same, after the kept part of the picture.
struct CroppedBannerUpload {
    std::uint32_t crop_x = 0;
    std::uint32_t crop_y = 0;
    std::uint32_t crop_w = 0;
    std::uint32_t crop_h = 0;
    BannerUpload upload;
};
constexpr std::string_view record_name(const CroppedBannerUpload*) {
    return "CroppedBannerUploadArgs";
}
template <typename V, typename R>
requires same_record<R, CroppedBannerUpload>
void visit(V& v, R& r) {
    v.field("cropX", r.crop_x);
    v.field("cropY", r.crop_y);
    v.field("cropW", r.crop_w);
    v.field("cropH", r.crop_h);
    visit(v, r.upload);
}

// The banner's address, with its cache buster.
std::string upload_banner(Ctx& ctx, const BannerUpload& r, const std::optional<CropRect>& crop) {
    const auto group_id = checked_group_id(r.group_id);
    const auto user_id = require_session(ctx, r.token);
    auto accepted = detect_image_type(ctx, r.path, kBannerSizeLimit);
    ctx.require_db();
    ensure_groups_schema(ctx);
    // Nothing is converted or sent before the right is confirmed.
    require_group_manage_guild(ctx, group_id, user_id);
    const auto prepared = prepare_image(std::move(accepted), kBannerWidth, kBannerHeight, crop);
    const auto stem = fmt::format("group_{}_banner", sanitize_file_segment(group_id));
    const auto file_name = fmt::format("{}.{}", stem, prepared.type);
    const auto url = with_cache_buster(sftp_upload_media(ctx, kBannerFolder, file_name, stem, prepared.bytes));
    set_group_banner_url(ctx, group_id, url, user_id);
    return url;
}

std::string upload_group_banner(Ctx& ctx, const Caller&, const BannerUpload& r) {
    return upload_banner(ctx, r, std::nullopt);
}

std::string upload_group_banner_cropped(Ctx& ctx, const Caller&, const CroppedBannerUpload& r) {
    return upload_banner(ctx, r.upload, CropRect{r.crop_x, r.crop_y, r.crop_w, r.crop_h});
}

}  // namespace

const ModuleDescriptor& group_banners_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "upload_group_banner", .fn = bind<upload_group_banner>(), .needs = Needs::None},
        {.name = "upload_group_banner_cropped", .fn = bind<upload_group_banner_cropped>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"group_banners", kCommands};
    return kModule;
}

}  // namespace qzn
