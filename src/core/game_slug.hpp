#pragma once
// The game identifiers players type (buddy finder, matchmaking): a short
// slug of ASCII letters, digits, "-" and "_", kept in lower case.
#include <optional>
#include <string>
#include <string_view>

namespace qzn {

// The text trimmed of White_Space, its ASCII capitals lowered, when it is 1
// to 64 characters of ASCII letters, digits, "-" or "_"; otherwise absent.
// It gives no message: each caller says what a refused game means to it.
std::optional<std::string> validate_game_slug(std::string_view text);

}  // namespace qzn
