#include "core/text_bounds.hpp"

#include <fmt/format.h>

#include "core/errors.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr std::string_view kTooLong = "Data too long for column ";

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

// The column of "'c' at row 1": the quoted name before the row.
std::optional<std::string> column_at(std::string_view text) {
    const auto row = text.find(" at row");
    const auto names = text.substr(0, row);
    if (names.size() < 3 || names.front() != '\'' || names.back() != '\'') return std::nullopt;
    return std::string(names.substr(1, names.size() - 2));
}

std::optional<std::string> key_for(const json& object, std::string_view column) {
    for (const auto& [key, value] : object.items())
        if (key == column || snake_case(key) == column) return key;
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

std::optional<std::string> too_long_column(std::string_view text) {
    const auto at = text.find(kTooLong);
    if (at == std::string_view::npos) return std::nullopt;
    return column_at(text.substr(at + kTooLong.size()));
}

std::string argument_for_column(const json& arguments, std::string_view column) {
    if (!arguments.is_object()) return std::string(column);
    if (auto key = key_for(arguments, column)) return *key;
    for (const auto& [outer, value] : arguments.items()) {
        if (!value.is_object()) continue;
        if (auto key = key_for(value, column)) return *key;
    }
    Longest longest;
    find_longest(arguments, std::nullopt, longest);
    return longest.key.value_or(std::string(column));
}

std::string too_long_text(std::string_view field) {
    return fmt::format("Le champ « {} » est trop long.", field);
}

}  // namespace qzn
