#include "groups/group_banners.hpp"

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

json upload_banner(Ctx& ctx, const Args& a, const std::optional<CropRect>& crop) {
    const auto group_id = read_group_id(a);
    const auto token = read_token(a);
    const auto path = a.str("path");
    const auto user_id = require_session(ctx, token);
    auto accepted = detect_image_type(ctx, path, kBannerSizeLimit);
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

json upload_group_banner(Ctx& ctx, const Args& a) {
    return upload_banner(ctx, a, std::nullopt);
}

json upload_group_banner_cropped(Ctx& ctx, const Args& a) {
    const CropRect crop{a.u32("cropX"), a.u32("cropY"), a.u32("cropW"), a.u32("cropH")};
    return upload_banner(ctx, a, crop);
}

}  // namespace

const ModuleDescriptor& group_banners_module() {
    static constexpr CommandBinding kCommands[] = {
        {"upload_group_banner", upload_group_banner},
        {"upload_group_banner_cropped", upload_group_banner_cropped},
    };
    static constexpr ModuleDescriptor kModule{"group_banners", kCommands};
    return kModule;
}

}  // namespace qzn
