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
    if (names.size() < 3) return std::nullopt;
    const char quote = names.back();
    if (quote != '\'' && quote != '`') return std::nullopt;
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
};

// The refusals that quote the value, then name the column ("Incorrect
// datetime value: 'x' for column `db`.`t`.`c` at row 1"). Every column
// holds utf8mb4, which takes any text of the page: an incorrect string is a
// text longer than a TEXT column, cut at its last byte inside a letter of two
// or four bytes.
struct ValueFirst {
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
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size()) return std::nullopt;
    return RefusedValue{Refusal::NotJson, std::string(name.substr(dot + 1)), std::nullopt};
}

std::optional<std::string> key_for(const json& object, std::string_view column) {
    for (const auto& [key, value] : object.items())
        if (key == column || snake_case(key) == column) return key;
    return std::nullopt;
}

// The key of the argument (at the top level or inside one of its records)
// whose value the server quoted.
std::optional<std::string> key_holding(const json& object, std::string_view quoted) {
    const auto holds = [&](const json& value) {
        if (value.is_string()) return value.get_ref<const std::string&>() == quoted;
        return value.is_number() && value.dump() == quoted;
    };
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
    std::size_t length = 0;
};

void find_longest(const json& value, const std::optional<std::string>& key, Longest& longest) {
    if (value.is_object()) {
        for (const auto& [name, inner] : value.items()) find_longest(inner, name, longest);
    } else if (value.is_array()) {
        for (const auto& inner : value) find_longest(inner, std::nullopt, longest);
    } else if (value.is_string() && value.get_ref<const std::string&>().size() > longest.length) {
        longest = {key, value.get_ref<const std::string&>().size()};
    }
}

}  // namespace

void require_text_within(std::string_view field, std::string_view text, std::size_t max_chars) {
    if (utf8_length(text) > max_chars) fail("Le champ « {} » est trop long (max {} caractères).", field, max_chars);
}

void require_bytes_within(std::string_view field, std::string_view text, std::size_t max_bytes) {
    if (text.size() > max_bytes) fail(too_long_text(field));
}

void require_bytes_within(std::string_view field, const std::optional<std::string>& text, std::size_t max_bytes) {
    if (text) require_bytes_within(field, std::string_view(*text), max_bytes);
}

void require_json_text(std::string_view field, std::string_view text) {
    if (!parse_json(text, kServerJsonDepth).ok()) fail(refusal_text(Refusal::NotJson, field));
}

void require_json_text(std::string_view field, const std::optional<std::string>& text) {
    if (text) require_json_text(field, std::string_view(*text));
}

void require_in_range(std::string_view field, const std::optional<std::int64_t>& value, std::int64_t min,
                      std::int64_t max) {
    if (value && (*value < min || *value > max)) fail(refusal_text(Refusal::OutOfRange, field));
}

std::optional<RefusedValue> refused_value(std::string_view text) {
    for (const auto& pattern : kColumnFirst) {
        const auto at = text.find(pattern.start);
        if (at == std::string_view::npos) continue;
        if (auto column = column_at(text.substr(at + pattern.start.size())))
            return RefusedValue{pattern.kind, std::move(*column), std::nullopt};
    }
    for (const auto& pattern : kValueFirst) {
        const auto at = text.find(pattern.start);
        if (at == std::string_view::npos) continue;
        const auto value_start = at + pattern.start.size();
        const auto value_end = text.find(kForColumn, value_start);
        if (value_end == std::string_view::npos) continue;
        if (auto column = column_at(text.substr(value_end + kForColumn.size())))
            return RefusedValue{pattern.kind, std::move(*column),
                                std::string(text.substr(value_start, value_end - value_start))};
    }
    return column_check_refusal(text);
}

bool is_end_past_column(unsigned code, std::string_view text, std::string_view column) {
    constexpr unsigned kDatetimeOverflow = 1441;
    if (code == kDatetimeOverflow) return true;
    const auto refused = refused_value(text);
    return refused && refused->kind == Refusal::NotADate && refused->column == column;
}

std::string argument_for_column(const json& arguments, const RefusedValue& refused) {
    const auto& column = refused.column;
    if (!arguments.is_object()) return column;
    if (auto key = key_for(arguments, column)) return *key;
    for (const auto& [outer, value] : arguments.items()) {
        if (!value.is_object()) continue;
        if (auto key = key_for(value, column)) return *key;
    }
    if (refused.kind != Refusal::TooLong) {
        if (!refused.value) return column;
        return key_holding(arguments, *refused.value).value_or(column);
    }
    Longest longest;
    find_longest(arguments, std::nullopt, longest);
    return longest.key.value_or(column);
}

std::string refusal_text(Refusal kind, std::string_view field) {
    switch (kind) {
        case Refusal::TooLong: break;
        case Refusal::NotADate: return fmt::format("Le champ « {} » n'est pas une date valide.", field);
        case Refusal::NotANumber: return fmt::format("Le champ « {} » n'est pas un nombre valide.", field);
        case Refusal::OutOfRange: return fmt::format("Le champ « {} » est hors limites.", field);
        case Refusal::NotJson: return fmt::format("Le champ « {} » n'est pas un JSON valide.", field);
    }
    return too_long_text(field);
}

std::string too_long_text(std::string_view field) {
    return fmt::format("Le champ « {} » est trop long.", field);
}

}  // namespace qzn
