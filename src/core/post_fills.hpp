#pragma once
// The names of the posts' background fills that areas below the posts'
// own wait on (rows of `derived_column_fills`).
#include <string_view>

namespace qzn {

// The background fill of the place keys of the posts written before their
// triggers.
inline constexpr std::string_view kPostsPlaceKeysFill = "posts_place_keys";

}  // namespace qzn
