#pragma once
// The two records that carry match statistics between the front end and the
// back end: `GameSnap`, the description of one captured game screen, and
// `MatchRow`, one player line read from a scoreboard.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/args.hpp"
#include "core/json.hpp"
#include "core/records.hpp"

namespace qzn {

struct GameSnap {
    std::string id;
    std::string path;
    std::string thumbnail_data_url;
    std::optional<std::string> game;  // written as null when absent
    std::uint64_t captured_at = 0;    // Unix milliseconds
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    json to_json() const;
};
constexpr std::string_view record_name(const GameSnap*) {
    return "GameSnap";
}
template <typename V, typename R>
requires same_record<R, GameSnap>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("path", r.path);
    v.field("thumbnailDataUrl", r.thumbnail_data_url);
    v.field("game", r.game);
    v.field("capturedAt", r.captured_at);
    v.field("width", r.width);
    v.field("height", r.height);
}

struct MatchRow {
    std::string raw_text;
    std::uint32_t kills = 0;
    std::uint32_t assists = 0;
    std::uint32_t deaths = 0;
    std::optional<std::uint32_t> score;

    // An object with `raw_text`, `kills`, `assists`, `deaths` and an optional
    // `score` (null or left out; other keys are skipped), or an array of
    // exactly these five in that order. Counts are whole numbers from 0 to
    // 2^32 - 1. Throws `std::invalid_argument` saying what is wrong.
    static MatchRow from_json(const json& value);
};
// Its fields as the front end sends them (read by `read_match_rows`).
constexpr std::string_view record_name(const MatchRow*) {
    return "MatchRow";
}
template <typename V, typename R>
requires same_record<R, MatchRow>
void visit(V& v, R& r) {
    v.field("raw_text", r.raw_text);
    v.field("kills", r.kills);
    v.field("assists", r.assists);
    v.field("deaths", r.deaths);
    v.field("score", r.score);
}

// The list under `key`: every element must read, else the call is refused
// with the argument error naming the key.
std::vector<MatchRow> read_match_rows(const Args& a, std::string_view key);

}  // namespace qzn
