#pragma once
// The bounds of the texts a caller sends. A command bounds a text by its
// column before it writes it (`require_text_within`); a text that reaches
// the database unbounded anyway is refused by the strict server, which
// writes nothing of that statement, and the dispatcher reads the refusal
// back (`too_long_column`) so that the user reads a French sentence naming
// the field, never the server's own words.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace qzn {

// "Le champ « {field} » est trop long (max {max} caractères)." when `text`
// holds more than `max_chars` characters.
void require_text_within(std::string_view field, std::string_view text, std::size_t max_chars);

// The column that a refusal of a value longer than the column names ("Data
// too long for column 'title' at row 1"), anywhere in `text`; nothing when
// the text holds no such refusal.
std::optional<std::string> too_long_column(std::string_view text);

// The argument of `arguments` that fills `column`: a key (at the top level
// or inside one of its records) equal to the column or to its camelCase form
// ("mediaType" for "media_type"); else the argument holding the longest
// text; else (that text sits in a record given as a list) the column's own
// name.
std::string argument_for_column(const json& arguments, std::string_view column);

// "Le champ « {field} » est trop long."
std::string too_long_text(std::string_view field);

}  // namespace qzn
