#pragma once
// The bounds of the texts a caller sends. A command bounds a text by its
// column before it writes it (`require_text_within`); a value that reaches
// the database unbounded anyway is refused by the strict server, which
// writes nothing of that statement, and the dispatcher reads the refusal
// back (`refused_value`) so that the user reads a French sentence naming the
// field, never the server's own words.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace qzn {

// "Le champ « {field} » est trop long (max {max} caractères)." when `text`
// holds more than `max_chars` characters.
void require_text_within(std::string_view field, std::string_view text, std::size_t max_chars);

// What the server refused of a value: its length or its form.
enum class Refusal { TooLong, Invalid };

struct RefusedValue {
    std::string column;
    Refusal refusal = Refusal::TooLong;
};

// The refusal anywhere in `text` of a server message: "Data too long for
// column 'c' at row 1", "Out of range value for column 'c' at row 1",
// "Incorrect datetime value: '…' for column `db`.`t`.`c` at row 1". Nothing
// when the text holds none.
std::optional<RefusedValue> refused_value(std::string_view text);

// The argument of `arguments` that fills `column`: a key (at the top level
// or inside one of its records) equal to the column or to its camelCase form
// ("mediaType" for "media_type"); else the argument holding the longest
// text; else the column's own name.
std::string argument_for_column(const json& arguments, std::string_view column);

// "Le champ « {field} » est trop long." and "La valeur du champ « {field} »
// est invalide."
std::string refusal_text(const RefusedValue& refused, std::string_view field);

}  // namespace qzn
