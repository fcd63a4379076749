#pragma once
// The buddy finder: a one-to-one queue of single players who want someone to
// play with, optionally naming a game and a language. A player joins, polls
// the state of their newest entry (with the partner once paired), leaves
// while waiting or ends the pairing. The pairing itself is the background
// pass of src/social/buddy_pairing.
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates `buddy_finder_queue` once per process; fails
// "buddy_finder_queue create: {e}".
void ensure_buddy_finder_table(Ctx& ctx);

// A language tag as players type it ("FR", "pt-BR"): trimmed, ASCII
// capitals lowered, 2 to 8 characters of ASCII letters or "-"; otherwise
// absent (the entry then accepts any language).
std::optional<std::string> normalize_language_tag(std::string_view text);

const ModuleDescriptor& buddy_finder_module();

}  // namespace qzn
