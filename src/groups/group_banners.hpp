#pragma once
// A group's banner picture, uploaded by its owner or an admin (or a platform
// admin): fitted to the 1280 x 213 strip from a picked file, optionally cut
// to the rectangle the user drew, stored on the media host beside the
// profile wallpapers under the group's own stem, and recorded on the group
// with a version suffix.
#include "core/module.hpp"

namespace qzn {

// The module: `upload_group_banner`, `upload_group_banner_cropped`.
const ModuleDescriptor& group_banners_module();

}  // namespace qzn
