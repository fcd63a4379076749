#pragma once
// The two pictures of a user's own profile: the avatar (256 x 256) and the
// wallpaper strip (1280 x 213), fitted from a picked file (optionally cut to
// the rectangle the user drew), stored on the media host under the user's
// name and recorded in the profile with a version suffix; and the removal of
// the avatar.
#include "core/module.hpp"

namespace qzn {

// The module: `upload_avatar`, `upload_avatar_cropped`, `upload_wallpaper`,
// `upload_wallpaper_cropped`, `remove_avatar`.
const ModuleDescriptor& profile_media_module();

}  // namespace qzn
