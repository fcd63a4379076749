#pragma once
// The address of a group's banner image (the image itself lives on the media
// server, put there by the upload commands).
#include <cstdint>
#include <string_view>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Records a freshly uploaded banner's address once the caller's right to
// manage the group is confirmed again; fails with the rights refusal or
// "UPDATE banner_url: {e}".
void set_group_banner_url(Ctx& ctx, std::string_view group_id, std::string_view url, std::int32_t user_id);

// The module: `group_banner_clear`.
const ModuleDescriptor& group_banner_module();

}  // namespace qzn
