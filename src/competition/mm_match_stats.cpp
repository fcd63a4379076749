/*
 * Turns JSON sent by the front end into checked `MatchRow` records and writes a `GameSnap` out as
 * JSON. `read_match_rows` walks the list and hands each element to `MatchRow::from_json`, which
 * leaves the tests of type and range to the small readers below. Those readers throw
 * `std::invalid_argument` without knowing which argument they read; `read_match_rows` knows the
 * key and turns the exception into an argument error.
 */
#include "competition/mm_match_stats.hpp"

#include <fmt/format.h>

#include <limits>
#include <stdexcept>

namespace qzn {

namespace {

// The length message in `from_json` spells this number out, so the two change together.
constexpr std::size_t kRowFields = 5;

std::uint32_t read_count(const json& value, std::string_view field) {
    if (value.is_number_unsigned() || value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            // Read as 64 bits before comparing, so that 4294967296 is refused instead of wrapping
            // to 0; 4294967295 still passes.
            const auto n = value.get<std::uint64_t>();
            if (n <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(n);
        } else if (const auto n = value.get<std::int64_t>();
                   n >= 0 && n <= std::int64_t{std::numeric_limits<std::uint32_t>::max()}) {
            return static_cast<std::uint32_t>(n);
        }
    }
    // Fractions, negatives, numbers above the range and values that are not numbers all end here.
    throw std::invalid_argument(fmt::format("invalid value: {} for `{}`, expected u32", describe_json(value), field));
}

std::string read_text(const json& value, std::string_view field) {
    if (!value.is_string())
        throw std::invalid_argument(
            fmt::format("invalid type: {} for `{}`, expected a string", describe_json(value), field));
    return value.get<std::string>();
}

// A null score means "no score", which stays distinct from a score of 0.
std::optional<std::uint32_t> read_score(const json& value) {
    if (value.is_null()) return std::nullopt;
    return read_count(value, "score");
}

// The reference points into `object` and is valid only while that object lives.
const json& required(const json& object, const char* field) {
    const auto it = object.find(field);
    if (it == object.end()) throw std::invalid_argument(fmt::format("missing field `{}`", field));
    return *it;
}

}  // namespace

json GameSnap::to_json() const {
    return record_value(*this);
}

MatchRow MatchRow::from_json(const json& value) {
    MatchRow row;
    if (value.is_object()) {
        row.raw_text = read_text(required(value, "raw_text"), "raw_text");
        row.kills = read_count(required(value, "kills"), "kills");
        row.assists = read_count(required(value, "assists"), "assists");
        row.deaths = read_count(required(value, "deaths"), "deaths");
        if (const auto it = value.find("score"); it != value.end()) row.score = read_score(*it);
        return row;
    }
    if (value.is_array()) {
        // Position decides the field in the array form, so a score cannot be left out here, only
        // sent as null.
        if (value.size() != kRowFields)
            throw std::invalid_argument(
                fmt::format("invalid length {}, expected struct MatchRow with 5 elements", value.size()));
        row.raw_text = read_text(value[0], "raw_text");
        row.kills = read_count(value[1], "kills");
        row.assists = read_count(value[2], "assists");
        row.deaths = read_count(value[3], "deaths");
        row.score = read_score(value[4]);
        return row;
    }
    throw std::invalid_argument(fmt::format("invalid type: {}, expected struct MatchRow", describe_json(value)));
}

std::vector<MatchRow> read_match_rows(const Args& a, std::string_view key) {
    const auto& list = a.value(key);
    if (!list.is_array()) a.invalid(key, fmt::format("invalid type: {}, expected a sequence", describe_json(list)));
    std::vector<MatchRow> rows;
    rows.reserve(list.size());
    for (const auto& element : list) {
        try {
            rows.push_back(MatchRow::from_json(element));
        } catch (const std::invalid_argument& e) {
            a.invalid(key, e.what());
        }
    }
    return rows;
}

}  // namespace qzn
