#pragma once
// The search bar's one-box search: users, public groups, hashtags, public
// posts, cities and countries for one text, the same for every caller.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/module.hpp"

namespace qzn {

// One counted hashtag of the sampled post texts.
struct HashtagCount {
    std::string tag;
    std::int64_t count = 0;
};

// Counts the hashtags of `texts`: words beginning with "#", stripped of
// ".,!?" at both ends and of their leading "#", lower-cased, kept when at
// least two bytes of letters, digits or "_"; then keeps those containing
// `term`, most used first, at most `limit` (no cut when negative).
std::vector<HashtagCount> count_hashtags(const std::vector<std::string>& texts, std::string_view term,
                                         std::int64_t limit);

const ModuleDescriptor& global_search_module();

}  // namespace qzn
