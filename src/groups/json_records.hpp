#pragma once
// Reading the small JSON records a group keeps in its own columns (home
// layout, theme) and receives as command arguments. A record that does not
// read throws RecordError with the reader's message ("missing field `id`",
// "invalid type: string \"x\", expected u32"); a stored text that does not
// read is treated as no record, an argument that does not read is refused.
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/args.hpp"
#include "core/json.hpp"
#include "core/text.hpp"

namespace qzn {

class RecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void record_type_error(const json& value, std::string_view expected) {
    throw RecordError(fmt::format("invalid type: {}, expected {}", describe_json(value), expected));
}

inline std::uint32_t record_u32(const json& value) {
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
        return static_cast<std::uint32_t>(value.get<std::uint64_t>());
    }
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        const auto n = value.get<std::int64_t>();
        if (n >= 0 && n <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(n);
        throw RecordError(fmt::format("invalid value: integer `{}`, expected u32", n));
    }
    if (value.is_number_unsigned()) {
        throw RecordError(fmt::format("invalid value: integer `{}`, expected u32", value.get<std::uint64_t>()));
    }
    record_type_error(value, "u32");
}

inline std::string record_string(const json& value) {
    if (!value.is_string()) record_type_error(value, "a string");
    return value.get<std::string>();
}

inline bool record_bool(const json& value) {
    if (!value.is_boolean()) record_type_error(value, "a boolean");
    return value.get<bool>();
}

// Records nest at most three levels; a stored text deeper than this is not
// one of ours.
inline constexpr std::size_t kRecordDepth = 8;

// The stored column text as a JSON value: nothing for NULL, a blank text, or
// a text that is not one JSON value (a member named twice included). White
// space may follow the value.
inline std::optional<json> parse_stored_record(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const auto trimmed = trim_ws(*text);
    if (trimmed.empty()) return std::nullopt;
    auto parsed = parse_json_unique_keys(trimmed, kRecordDepth);
    if (!parsed.ok()) return std::nullopt;
    return std::move(parsed.value);
}

}  // namespace qzn
