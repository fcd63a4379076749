/*
 * Checks values against the limits of the database columns, and turns the server's own refusals
 * into French messages that name the argument at fault. The checks call `fail` with a message as
 * soon as a value breaks its limit. For an error the server has already given, `refused_value`
 * reads the kind, column and value out of its text, `argument_for_column` finds the argument
 * behind that column, and `refusal_text` words the message. Duplicate keys take a parallel path
 * through `duplicate_entry`, `argument_for_key` and `already_exists_text`. Nothing is kept between
 * calls, and an error text of another shape gives an absent result.
 */
#include "core/text_bounds.hpp"

#include <fmt/format.h>

#include "core/errors.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

// MariaDB's JSON columns refuse a document nested deeper than this.
constexpr std::size_t kServerJsonDepth = 31;

// "mediaType" -> "media_type".
std::string snake_case(std::string_view key) {
    // Each ASCII capital gets its own underscore, even at the start or in a row: "userID" becomes
    // "user_i_d". Other bytes pass unchanged.
    std::string out;
    for (char c : key) {
        if (c >= 'A' && c <= 'Z') {
            out += '_';
            out += static_cast<char>(c - 'A' + 'a');
        } else {
            out += c;
        }
    }
    return out;
}

// The column of "'c' at row 1" or "`db`.`t`.`c` at row 1": the last quoted
// name before the row.
std::optional<std::string> column_at(std::string_view text) {
    const auto row = text.find(" at row");
    if (row == std::string_view::npos) return std::nullopt;
    const auto names = text.substr(0, row);
    // The shortest name is one character between two quotes; this also keeps `size() - 2` below
    // from wrapping around.
    if (names.size() < 3) return std::nullopt;
    const char quote = names.back();
    if (quote != '\'' && quote != '`') return std::nullopt;
    // The search starts just before the closing quote and runs backwards, so "`db`.`t`.`c`" stops
    // at the quote that opens "c". An empty name is refused by the next line.
    const auto open = names.rfind(quote, names.size() - 2);
    if (open == std::string_view::npos || open + 2 >= names.size()) return std::nullopt;
    return std::string(names.substr(open + 1, names.size() - open - 2));
}

// The refusals that name the column right after their start ("Data too long
// for column 'c' at row 1").
struct ColumnFirst {
    std::string_view start;
    Refusal kind;
};
constexpr ColumnFirst kColumnFirst[] = {
    {"Data too long for column ", Refusal::TooLong},
    {"Out of range value for column ", Refusal::OutOfRange},
    // A column of listed values (ENUM, SET) given a value outside its list.
    {"Data truncated for column ", Refusal::NotListed},
};

// The refusals that quote the value, then name the column ("Incorrect
// datetime value: 'x' for column `db`.`t`.`c` at row 1"). Every column
// holds utf8mb4, which takes any text of the page: an incorrect string is a
// text longer than a TEXT column, cut at its last byte inside a letter of two
// or four bytes.
struct ValueFirst {
    // The start ends with the value's opening quote, so the value begins right after it;
    // `kForColumn` begins with the closing one.
    std::string_view start;
    Refusal kind;
};
constexpr ValueFirst kValueFirst[] = {
    {"Incorrect string value: '", Refusal::TooLong},     {"Incorrect datetime value: '", Refusal::NotADate},
    {"Incorrect date value: '", Refusal::NotADate},      {"Incorrect time value: '", Refusal::NotADate},
    {"Incorrect integer value: '", Refusal::NotANumber}, {"Incorrect decimal value: '", Refusal::NotANumber},
    {"Incorrect double value: '", Refusal::NotANumber},
};
constexpr std::string_view kForColumn = "' for column ";

// A column's own check, as a JSON column has: "CONSTRAINT `table.column`
// failed for ...". A check of the table's names no single column.
constexpr std::string_view kConstraint = "CONSTRAINT `";
constexpr std::string_view kConstraintFailed = "` failed";

std::optional<RefusedValue> column_check_refusal(std::string_view text) {
    const auto at = text.find(kConstraint);
    if (at == std::string_view::npos) return std::nullopt;
    const auto name_start = at + kConstraint.size();
    const auto name_end = text.find(kConstraintFailed, name_start);
    if (name_end == std::string_view::npos) return std::nullopt;
    const auto name = text.substr(name_start, name_end - name_start);
    // "CONSTRAINT `posts.media` failed" gives the column "media". A name without a dot is a check
    // of the table's, and gives nothing.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size()) return std::nullopt;
    return RefusedValue{Refusal::NotJson, std::string(name.substr(dot + 1)), std::nullopt};
}

// A value the server converted for a comparison or a cast and found no value
// of the type ("Truncated incorrect DOUBLE value: 'abc'"): it names the type,
// never the column.
constexpr std::string_view kTruncatedIncorrect = "Truncated incorrect ";
constexpr std::string_view kTruncatedValue = " value: '";

Refusal truncated_kind(std::string_view type) {
    // The type is compared in small letters, so "DOUBLE" reads as a number. The character and
    // binary types are matched by their start because a length may follow, as in "CHAR(5)".
    const auto lower = to_lower_ascii(type);
    if (lower == "integer" || lower == "double" || lower == "decimal") return Refusal::NotANumber;
    if (lower == "datetime" || lower == "date" || lower == "time") return Refusal::NotADate;
    if (lower.starts_with("char") || lower.starts_with("binary")) return Refusal::TooLong;
    return Refusal::NotListed;
}

std::optional<RefusedValue> truncated_refusal(std::string_view text) {
    const auto at = text.find(kTruncatedIncorrect);
    if (at == std::string_view::npos) return std::nullopt;
    const auto type_start = at + kTruncatedIncorrect.size();
    const auto type_end = text.find(kTruncatedValue, type_start);
    if (type_end == std::string_view::npos || type_end == type_start) return std::nullopt;
    const auto value_start = type_end + kTruncatedValue.size();
    // The last apostrophe of the text closes the value, so a value with apostrophes inside stays
    // whole. When the text holds no closing one, the search lands on the opening quote, before
    // `value_start`, and the value stays absent.
    const auto value_end = text.rfind('\'');
    std::optional<std::string> value;
    if (value_end != std::string_view::npos && value_end >= value_start)
        value = std::string(text.substr(value_start, value_end - value_start));
    // The column is left empty: `argument_for_column` must then go by the value, and
    // `refusal_text` has a wording without a field.
    return RefusedValue{truncated_kind(text.substr(type_start, type_end - type_start)), std::string(), value};
}

constexpr std::string_view kDuplicateEntry = "Duplicate entry '";
constexpr std::string_view kForKey = "' for key '";

// Whether `part` is one or more whole parts of the key name `name`, its
// parts being what the underscores separate.
bool names_part_of(std::string_view name, std::string_view part) {
    if (part.empty() || part.size() > name.size()) return false;
    // Every occurrence is tried, since an early one may sit inside a longer word: in
    // "uk_username_name", "name" first appears within "username" and only the second one stands
    // between underscores.
    for (auto at = name.find(part); at != std::string_view::npos; at = name.find(part, at + 1)) {
        const bool starts = at == 0 || name[at - 1] == '_';
        const bool ends = at + part.size() == name.size() || name[at + part.size()] == '_';
        if (starts && ends) return true;
    }
    return false;
}

std::optional<std::string> key_for(const json& object, std::string_view column) {
    // The argument's own spelling is returned, not the column's: "mediaType" answers for the
    // column "media_type".
    for (const auto& [key, value] : object.items())
        if (key == column || snake_case(key) == column) return key;
    return std::nullopt;
}

// The key of the argument (at the top level or inside one of its records)
// whose value the server quoted.
std::optional<std::string> key_holding(const json& object, std::string_view quoted) {
    // A string must equal the quoted text exactly, a number must print as it: 42 matches "42".
    // Booleans, nulls and lists never match.
    const auto holds = [&](const json& value) {
        if (value.is_string()) return value.get_ref<const std::string&>() == quoted;
        return value.is_number() && value.dump() == quoted;
    };
    // The top level is searched whole before any record inside it, and the first match wins.
    for (const auto& [key, value] : object.items())
        if (holds(value)) return key;
    for (const auto& [outer, value] : object.items()) {
        if (!value.is_object()) continue;
        for (const auto& [key, inner] : value.items())
            if (holds(inner)) return key;
    }
    return std::nullopt;
}

// The longest text of the arguments: its key, or nothing when it sits in a
// list (a record given by position names none of its fields).
struct Longest {
    std::optional<std::string> key;
    // Counted in bytes. Starting at 0 means an empty text is never the longest.
    std::size_t length = 0;
};

void find_longest(const json& value, const std::optional<std::string>& key, Longest& longest) {
    if (value.is_object()) {
        for (const auto& [name, inner] : value.items()) find_longest(inner, name, longest);
    } else if (value.is_array()) {
        // A text directly in a list has no key, but an object in the list gives its own fields
        // their names again. If a text without a key is the longest, it still displaces a shorter
        // one that has a key.
        for (const auto& inner : value) find_longest(inner, std::nullopt, longest);
    } else if (value.is_string() && value.get_ref<const std::string&>().size() > longest.length) {
        longest = {key, value.get_ref<const std::string&>().size()};
    }
}

}  // namespace

void require_text_within(std::string_view field, std::string_view text, std::size_t max_chars) {
    // Characters are counted, not bytes, and a text of exactly `max_chars` passes.
    if (utf8_length(text) > max_chars) fail("Le champ « {} » est trop long (max {} caractères).", field, max_chars);
}

void require_bytes_within(std::string_view field, std::string_view text, std::size_t max_bytes) {
    // Here an accented letter such as "é" counts for two: 40,000 of them take 80,000 bytes.
    if (text.size() > max_bytes) fail(too_long_text(field));
}

void require_bytes_within(std::string_view field, const std::optional<std::string>& text, std::size_t max_bytes) {
    // An absent text passes. The explicit view selects the overload above; a plain string would
    // convert to either parameter type and make the call ambiguous.
    if (text) require_bytes_within(field, std::string_view(*text), max_bytes);
}

void require_json_text(std::string_view field, std::string_view text) {
    // The parser gets the depth limit together with the text, and any parse that does not succeed
    // is reported as invalid JSON.
    if (!parse_json(text, kServerJsonDepth).ok()) fail(refusal_text(Refusal::NotJson, field));
}

void require_json_text(std::string_view field, const std::optional<std::string>& text) {
    if (text) require_json_text(field, std::string_view(*text));
}

void require_in_range(std::string_view field, const std::optional<std::int64_t>& value, std::int64_t min,
                      std::int64_t max) {
    // Both bounds are allowed values, and an absent value passes.
    if (value && (*value < min || *value > max)) fail(refusal_text(Refusal::OutOfRange, field));
}

std::optional<RefusedValue> refused_value(std::string_view text) {
    for (const auto& pattern : kColumnFirst) {
        const auto at = text.find(pattern.start);
        if (at == std::string_view::npos) continue;
        // A start that is found without a readable column does not end the search; the later
        // patterns still get their turn.
        if (auto column = column_at(text.substr(at + pattern.start.size())))
            return RefusedValue{pattern.kind, std::move(*column), std::nullopt};
    }
    for (const auto& pattern : kValueFirst) {
        const auto at = text.find(pattern.start);
        if (at == std::string_view::npos) continue;
        const auto value_start = at + pattern.start.size();
        // "Incorrect date value: 'x' for column `db`.`t`.`c` at row 1" gives the value "x" and the
        // column "c".
        const auto value_end = text.find(kForColumn, value_start);
        if (value_end == std::string_view::npos) continue;
        if (auto column = column_at(text.substr(value_end + kForColumn.size())))
            return RefusedValue{pattern.kind, std::move(*column),
                                std::string(text.substr(value_start, value_end - value_start))};
    }
    // These two come last: the first can name no column, and the second carries no value.
    if (auto truncated = truncated_refusal(text)) return truncated;
    return column_check_refusal(text);
}

bool is_end_past_column(unsigned code, std::string_view text, std::string_view column) {
    constexpr unsigned kDatetimeOverflow = 1441;
    // This code is enough by itself, whatever the text or the column asked about. Other codes need
    // a date refusal that names exactly this column.
    if (code == kDatetimeOverflow) return true;
    const auto refused = refused_value(text);
    return refused && refused->kind == Refusal::NotADate && refused->column == column;
}

std::string argument_for_column(const json& arguments, const RefusedValue& refused) {
    const auto& column = refused.column;
    if (!arguments.is_object()) return column;
    // A name match is the strongest sign, so it is tried first, at the top level and then one
    // record deep. The steps after it only infer the argument from its value.
    if (auto key = key_for(arguments, column)) return *key;
    for (const auto& [outer, value] : arguments.items()) {
        if (!value.is_object()) continue;
        if (auto key = key_for(value, column)) return *key;
    }
    // Outside the too-long case the quoted value can point to its argument. Failing that, the
    // column's name is returned, which may be empty.
    if (refused.kind != Refusal::TooLong) {
        if (!refused.value) return column;
        return key_holding(arguments, *refused.value).value_or(column);
    }
    // For a text that is too long, the longest one sent is taken as the cause. With a short
    // "title" and a "body" of 70,000 bytes, a refusal on the column "content" names "body".
    Longest longest;
    find_longest(arguments, std::nullopt, longest);
    return longest.key.value_or(column);
}

std::string refusal_text(Refusal kind, std::string_view field) {
    // An unknown field gets a sentence of its own, so that no message shows empty quotation marks.
    // A new kind needs a case in both switches, or it ends up worded as a text that is too long.
    if (field.empty()) {
        switch (kind) {
            case Refusal::TooLong: return "Une des valeurs envoyées est trop longue.";
            case Refusal::NotADate: return "Une des valeurs envoyées n'est pas une date valide.";
            case Refusal::NotANumber: return "Une des valeurs envoyées n'est pas un nombre valide.";
            case Refusal::OutOfRange: return "Une des valeurs envoyées est hors limites.";
            case Refusal::NotJson: return "Une des valeurs envoyées n'est pas un JSON valide.";
            case Refusal::NotListed: return "Une des valeurs envoyées n'est pas reconnue.";
        }
    }
    switch (kind) {
        // Leaves the switch for the shared wording below, the same one `require_bytes_within`
        // uses.
        case Refusal::TooLong: break;
        case Refusal::NotADate: return fmt::format("Le champ « {} » n'est pas une date valide.", field);
        case Refusal::NotANumber: return fmt::format("Le champ « {} » n'est pas un nombre valide.", field);
        case Refusal::OutOfRange: return fmt::format("Le champ « {} » est hors limites.", field);
        case Refusal::NotJson: return fmt::format("Le champ « {} » n'est pas un JSON valide.", field);
        case Refusal::NotListed: return fmt::format("Le champ « {} » a une valeur non reconnue.", field);
    }
    return too_long_text(field);
}

std::string too_long_text(std::string_view field) {
    return fmt::format("Le champ « {} » est trop long.", field);
}

std::optional<DuplicateEntry> duplicate_entry(std::string_view text) {
    const auto at = text.find(kDuplicateEntry);
    if (at == std::string_view::npos) return std::nullopt;
    const auto value_start = at + kDuplicateEntry.size();
    // Searching from the end keeps a value whole even when it contains "' for key '" itself.
    // "Duplicate entry 'my-post' for key 'articles.uk_slug'" gives "my-post" and "uk_slug".
    const auto value_end = text.rfind(kForKey);
    if (value_end == std::string_view::npos || value_end < value_start) return std::nullopt;
    const auto key_start = value_end + kForKey.size();
    const auto key_end = text.find('\'', key_start);
    if (key_end == std::string_view::npos || key_end == key_start) return std::nullopt;
    auto key = text.substr(key_start, key_end - key_start);
    // MySQL writes the table before the key ("articles.uk_slug").
    if (const auto dot = key.rfind('.'); dot != std::string_view::npos) key = key.substr(dot + 1);
    if (key.empty()) return std::nullopt;
    return DuplicateEntry{std::string(text.substr(value_start, value_end - value_start)), std::string(key)};
}

std::optional<std::string> argument_for_key(const json& arguments, const DuplicateEntry& entry) {
    if (!arguments.is_object()) return std::nullopt;
    // Lowered because `snake_case` gives names without ASCII capitals, and the comparison is
    // exact.
    const auto key = to_lower_ascii(entry.key);
    std::optional<std::string> best;
    std::size_t best_length = 0;
    const auto consider = [&](const std::string& name) {
        const auto part = snake_case(name);
        // The longest matching name wins, as it says the most about the key: for "uk_user_name",
        // "userName" (9 characters as "user_name") beats "name" (4). At equal length the first one
        // stays. An argument called "token" is never matched by name.
        if (name != "token" && part.size() > best_length && names_part_of(key, part)) {
            best = name;
            best_length = part.size();
        }
    };
    for (const auto& [name, value] : arguments.items()) {
        consider(name);
        if (!value.is_object()) continue;
        for (const auto& [inner, unused] : value.items()) consider(inner);
    }
    if (best) return best;
    // With no name in the key, the quoted value decides. A key over several columns quotes their
    // values joined, such as "7-bob", which may equal no single argument; the result is then
    // absent and `already_exists_text` names no field.
    return key_holding(arguments, entry.value);
}

std::string already_exists_text(const std::optional<std::string>& field) {
    if (!field) return "Cette entrée existe déjà.";
    return fmt::format("La valeur du champ « {} » existe déjà.", *field);
}

}  // namespace qzn
