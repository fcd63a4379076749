#pragma once
// The fixed advertising policy: the categories campaigns may use, the ones
// the policy refuses, the six ad formats, the `ad_category_catalog` command
// that hands them to the page, and the small tests and cleaners the other ad
// modules apply to category and format texts.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/module.hpp"

namespace qzn {

struct AdCategoryEntry {
    std::string_view code;
    std::string_view label;
};

extern const std::array<AdCategoryEntry, 9> kAllowedAdCategories;
extern const std::array<AdCategoryEntry, 11> kBlockedAdCategories;
extern const std::array<std::string_view, 6> kAdFormats;

// Exact, case-sensitive tests; callers trim first.
bool is_ad_format(std::string_view text);
bool is_allowed_ad_category(std::string_view text);
bool is_blocked_ad_category(std::string_view text);

// One JSON array of strings (white space around it allowed); anything else,
// an absent text included, gives an empty list.
std::vector<std::string> parse_json_string_list(const std::optional<std::string>& text);

// The trimmed known formats of `formats`, in order, duplicates kept; the
// restricted ones ("midroll", "sponsored_post", "sponsored_journal") only
// when `allow_restricted`.
std::vector<std::string> filter_ad_formats(const std::vector<std::string>& formats, bool allow_restricted);

const ModuleDescriptor& ad_catalog_module();

}  // namespace qzn
