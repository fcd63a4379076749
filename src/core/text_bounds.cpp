#include "core/text_bounds.hpp"

#include <fmt/format.h>

#include "core/errors.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr std::string_view kTooLong = "Data too long for column ";
constexpr std::string_view kOutOfRange = "Out of range value for column ";
constexpr std::string_view kIncorrect = "Incorrect ";
constexpr std::string_view kForColumn = " for column ";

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
    const auto names = text.substr(0, row);
    if (names.size() < 3) return std::nullopt;
    const char quote = names.back();
    if (quote != '\'' && quote != '`') return std::nullopt;
    const auto open = names.rfind(quote, names.size() - 2);
    if (open == std::string_view::npos || open + 1 >= names.size() - 1) return std::nullopt;
    return std::string(names.substr(open + 1, names.size() - open - 2));
}

std::optional<std::string> key_for(const json& object, std::string_view column) {
    for (const auto& [key, value] : object.items())
        if (key == column || snake_case(key) == column) return key;
    return std::nullopt;
}

void longest_text(const json& object, std::string& key, std::size_t& length) {
    for (const auto& [name, value] : object.items()) {
        if (value.is_object()) {
            longest_text(value, key, length);
        } else if (value.is_string() && value.get_ref<const std::string&>().size() > length) {
            key = name;
            length = value.get_ref<const std::string&>().size();
        }
    }
}

}  // namespace

void require_text_within(std::string_view field, std::string_view text, std::size_t max_chars) {
    if (utf8_length(text) > max_chars) fail("Le champ « {} » est trop long (max {} caractères).", field, max_chars);
}

std::optional<RefusedValue> refused_value(std::string_view text) {
    if (const auto at = text.find(kTooLong); at != std::string_view::npos) {
        if (auto column = column_at(text.substr(at + kTooLong.size()))) return RefusedValue{*column, Refusal::TooLong};
    }
    if (const auto at = text.find(kOutOfRange); at != std::string_view::npos) {
        if (auto column = column_at(text.substr(at + kOutOfRange.size())))
            return RefusedValue{*column, Refusal::Invalid};
    }
    if (const auto at = text.find(kIncorrect); at != std::string_view::npos) {
        const auto rest = text.substr(at);
        if (const auto tail = rest.rfind(kForColumn); tail != std::string_view::npos) {
            if (auto column = column_at(rest.substr(tail + kForColumn.size())))
                return RefusedValue{*column, Refusal::Invalid};
        }
    }
    return std::nullopt;
}

std::string argument_for_column(const json& arguments, std::string_view column) {
    if (!arguments.is_object()) return std::string(column);
    if (auto key = key_for(arguments, column)) return *key;
    for (const auto& [outer, value] : arguments.items()) {
        if (!value.is_object()) continue;
        if (auto key = key_for(value, column)) return *key;
    }
    std::string key;
    std::size_t length = 0;
    longest_text(arguments, key, length);
    return key.empty() ? std::string(column) : key;
}

std::string refusal_text(const RefusedValue& refused, std::string_view field) {
    if (refused.refusal == Refusal::TooLong) return fmt::format("Le champ « {} » est trop long.", field);
    return fmt::format("La valeur du champ « {} » est invalide.", field);
}

}  // namespace qzn
