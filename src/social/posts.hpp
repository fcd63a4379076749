#pragma once
// Publishing: creating posts of the six kinds (text, poll, image, video,
// article, gallery) into a place or a group text channel for an audience,
// editing their text, reposting with a quote, and deleting a post with its
// likes, bookmarks, reactions and comments.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& posts_module();

}  // namespace qzn
