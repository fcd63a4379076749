/*
 * Trims the typed text, refuses it by length, then by character, and lowers only what passed.
 */
#include "core/game_slug.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace qzn {

namespace {

constexpr std::size_t kMaxSlugLength = 64;

bool is_slug_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::optional<std::string> validate_game_slug(std::string_view text) {
    const auto trimmed = trim_ws(text);
    // Empty text has to stop here, since all_of is true of an empty range; the size counts bytes.
    if (trimmed.empty() || trimmed.size() > kMaxSlugLength) return std::nullopt;
    if (!std::all_of(trimmed.begin(), trimmed.end(), is_slug_char)) return std::nullopt;
    return to_lower_ascii(trimmed);
}

}  // namespace qzn
