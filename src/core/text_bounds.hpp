#pragma once
// The bounds of the values a caller sends. A command bounds a value by its
// column before it writes it (`require_text_within`, `require_bytes_within`,
// `require_json_text`); a value that reaches the database unchecked anyway
// is refused by the strict server, which writes nothing of that statement,
// and the dispatcher reads the refusal back (`refused_value`) so that the
// user reads a French sentence naming the field, never the server's own
// words.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace qzn {

// What a TEXT column holds: 65,535 bytes, however many letters that makes
// (an accented letter takes two, an emoji four).
inline constexpr std::size_t kTextColumnBytes = 65535;

// "Le champ « {field} » est trop long (max {max} caractères)." when `text`
// holds more than `max_chars` characters.
void require_text_within(std::string_view field, std::string_view text, std::size_t max_chars);

// "Le champ « {field} » est trop long." when `text` takes more than
// `max_bytes` bytes: a TEXT column counts bytes, so its bound in letters
// depends on the letters.
void require_bytes_within(std::string_view field, std::string_view text, std::size_t max_bytes = kTextColumnBytes);
// The same for a text that may be absent (nothing to check then).
void require_bytes_within(std::string_view field, const std::optional<std::string>& text,
                          std::size_t max_bytes = kTextColumnBytes);
inline void require_bytes_within(std::string_view field, const std::string& text,
                                 std::size_t max_bytes = kTextColumnBytes) {
    require_bytes_within(field, std::string_view(text), max_bytes);
}

// "Le champ « {field} » n'est pas un JSON valide." unless `text` is a JSON
// document that the server's JSON columns take (it refuses one nested more
// than 31 levels deep).
void require_json_text(std::string_view field, std::string_view text);
void require_json_text(std::string_view field, const std::optional<std::string>& text);
inline void require_json_text(std::string_view field, const std::string& text) {
    require_json_text(field, std::string_view(text));
}

// The largest value of an INT UNSIGNED column.
inline constexpr std::int64_t kIntUnsignedMax = 4294967295;

// "Le champ « {field} » est hors limites." when `value` lies outside
// `min`..`max`, the range of its column (nothing to check when absent).
void require_in_range(std::string_view field, const std::optional<std::int64_t>& value, std::int64_t min,
                      std::int64_t max);

// The kinds of value a column refuses.
enum class Refusal {
    TooLong,     // longer than the column, or cut inside a letter at its end
    NotADate,    // a date or time column given something else
    NotANumber,  // a number column given something else
    OutOfRange,  // a number past the column's range
    NotJson,     // a JSON column given something else
    NotListed,   // a column of listed values (ENUM, SET) given another one
};

// A strict server's refusal of one value, read from its text.
struct RefusedValue {
    Refusal kind;
    // The column's own name ("description", "tags").
    std::string column;
    // The refused value as the server quotes it (it cuts a long one short).
    std::optional<std::string> value;
};

// The refusal of a value that `text` holds, anywhere in it ("Data too long
// for column 'title' at row 1", "Incorrect datetime value: 'x' for column
// `db`.`t`.`start_at` at row 1", "CONSTRAINT `journals.tags` failed for
// ...", "Data truncated for column 'status' at row 1", "Truncated incorrect
// DOUBLE value: 'x'"); nothing when it holds none. A value the server
// converted on its way to a comparison names no column: `column` is empty.
std::optional<RefusedValue> refused_value(std::string_view text);

// Whether a statement that wrote `column` as the server's time plus a
// duration failed because that end lies past what a date holds: the date
// arithmetic overflowed (server error 1441), or the column refused the date
// (a TIMESTAMP ends in 2038).
bool is_end_past_column(unsigned code, std::string_view text, std::string_view column);

// The argument of `arguments` that fills `column`: a key (at the top level
// or inside one of its records) equal to the column or to its camelCase form
// ("mediaType" for "media_type"); else, for a text too long, the argument
// holding the longest text, and for another refusal the argument whose value
// the server quoted; else (that argument sits in a record given as a list)
// the column's own name.
std::string argument_for_column(const json& arguments, const RefusedValue& refused);

// The sentence naming `field` for a refusal of its kind:
// "Le champ « {field} » est trop long.", "… n'est pas une date valide.",
// "… n'est pas un nombre valide.", "… est hors limites.", "… n'est pas un
// JSON valide.", "… a une valeur non reconnue."; without a field, the same
// said of "Une des valeurs envoyées".
std::string refusal_text(Refusal kind, std::string_view field);

// "Le champ « {field} » est trop long."
std::string too_long_text(std::string_view field);

// A write that met a unique key, read from the server's text ("Duplicate
// entry 'guide' for key 'uk_slug'"): the value it quoted (the columns of a
// key on several are joined by "-") and the key's name.
struct DuplicateEntry {
    std::string value;
    std::string key;
};
std::optional<DuplicateEntry> duplicate_entry(std::string_view text);

// The argument of `arguments` that the key `key` holds unique: a key (at the
// top level or inside one of its records) whose snake_case form is a whole
// part of the key's name ("slug" in "uq_group_slug"), the longest such;
// else the argument whose value the server quoted; else nothing.
std::optional<std::string> argument_for_key(const json& arguments, const DuplicateEntry& entry);

// "La valeur du champ « {field} » existe déjà.", or "Cette entrée existe
// déjà." when no field is named.
std::string already_exists_text(const std::optional<std::string>& field);

}  // namespace qzn
