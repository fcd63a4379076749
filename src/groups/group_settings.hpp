#pragma once
// The settings a group keeps as small JSON records in its own columns (home
// layout, theme): reading them from the column and from command arguments,
// and the opening steps their commands share. A record that does not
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
#include "core/ctx.hpp"
#include "core/guards.hpp"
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

// The record under `key` read by `reader`; nothing when absent or null. A
// record that does not read refuses the call with the argument error.
template <typename Reader>
auto read_record_argument(const Args& a, std::string_view key, Reader reader)
    -> std::optional<decltype(reader(std::declval<const json&>()))> {
    const auto value = a.opt_value(key);
    if (!value) return std::nullopt;
    try {
        return reader(*value);
    } catch (const RecordError& e) {
        a.invalid(key, e.what());
    }
}

// A setting's read: the group id, the session, the schema, then the text of
// the column that `select_sql` reads from the group's row (nothing for no row
// or NULL). Any signed-in user may read any group's settings.
std::optional<std::string> read_group_setting(Ctx& ctx, const Args& a, std::string_view select_sql,
                                              std::string_view label);
// The same once the group id is checked and the session passed.
std::optional<std::string> read_group_setting(Ctx& ctx, std::string_view group_id, std::string_view select_sql,
                                              std::string_view label);

// A setting's write, once its arguments are read: the session, the schema and
// the group-management right. Answers the caller.
std::int32_t require_group_setting_writer(Ctx& ctx, const SessionToken& token, std::string_view group_id);

}  // namespace qzn
