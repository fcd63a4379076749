#pragma once
// What a Palworld dedicated server's saves say, from its data folder: one
// player's pals and level, the world's players and pals, every player's
// level, and one player's items. Plain functions of the saves, run by the
// save commands; a missing or unreadable world save fails with its French
// sentence, everything else that comes up empty is told in the reply's note.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "core/records.hpp"
#include "servers/palworld_save.hpp"

namespace qzn {

// One player's pals in the world save and his level; `best_effort` is always
// true (the save format is read without its schema), `note` says what was
// found.
struct PalworldPlayerPals {
    std::string player_uid;
    std::string save_path;
    std::uint64_t total_pals = 0;
    std::vector<PalworldPal> pals;
    std::optional<std::int32_t> player_level;
    bool best_effort = true;
    std::string note;
};
constexpr std::string_view record_name(const PalworldPlayerPals*) {
    return "PalworldPlayerPals";
}
template <typename V, typename R>
requires same_record<R, PalworldPlayerPals>
void visit(V& v, R& r) {
    v.field("player_uid", r.player_uid);
    v.field("save_path", r.save_path);
    v.field("total_pals", r.total_pals);
    v.field("pals", r.pals);
    v.field("player_level", r.player_level);
    v.field("best_effort", r.best_effort);
    v.field("note", r.note);
}

// One line of a player's items: the item and how many he holds (at most the
// 32-bit ceiling).
struct PalworldItemLine {
    std::string item_id;
    std::int32_t count = 0;
};
constexpr std::string_view record_name(const PalworldItemLine*) {
    return "PalworldItemLine";
}
template <typename V, typename R>
requires same_record<R, PalworldItemLine>
void visit(V& v, R& r) {
    v.field("item_id", r.item_id);
    v.field("count", r.count);
}

struct PalworldPlayerInventory {
    std::string player_uid;
    std::vector<PalworldItemLine> items;
    bool best_effort = true;
    std::string note;
};
constexpr std::string_view record_name(const PalworldPlayerInventory*) {
    return "PalworldPlayerInventory";
}
template <typename V, typename R>
requires same_record<R, PalworldPlayerInventory>
void visit(V& v, R& r) {
    v.field("player_uid", r.player_uid);
    v.field("items", r.items);
    v.field("best_effort", r.best_effort);
    v.field("note", r.note);
}

PalworldPlayerPals build_player_pals_report(std::string_view data_dir, std::string_view player_uid,
                                            const PalworldOodleDecoder* oodle);
// The world figures of the data folder's world save.
PalworldWorldStats world_stats_task(std::string_view data_dir, const PalworldOodleDecoder* oodle);
// The players whose level the world save holds, by UID.
std::vector<PalworldPlayerEntry> player_levels_task(std::string_view data_dir, const PalworldOodleDecoder* oodle);

PalworldPlayerInventory read_palworld_inventory(std::string_view data_dir, std::string_view player_uid,
                                                std::string_view player_name, const PalworldOodleDecoder* oodle);

// The distinct 16-byte container GUIDs of a decompressed player save, in the
// order they are met.
std::vector<std::string> collect_container_ids(std::string_view player_save);
// The first "RawData" byte array of more than 7 bytes within 64 KiB of
// `start`: (start, count).
std::optional<std::pair<std::size_t, std::size_t>> find_raw_data(std::string_view data, std::size_t start);
std::string raw_data_preview(std::string_view data, std::size_t start, std::size_t count);
std::string no_blob_text();

}  // namespace qzn
