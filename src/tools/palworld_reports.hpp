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
#include "servers/palworld_save.hpp"

namespace qzn {

// `PalworldPlayerPals` {player_uid, save_path, total_pals, pals, player_level,
// best_effort, note}.
json build_player_pals_report(std::string_view data_dir, std::string_view player_uid,
                              const PalworldOodleDecoder* oodle);
// `PalworldWorldStats` of the data folder's world save.
json world_stats_task(std::string_view data_dir, const PalworldOodleDecoder* oodle);
// The players whose level the world save holds, as `PalworldPlayer`, by UID.
json player_levels_task(std::string_view data_dir, const PalworldOodleDecoder* oodle);

// `PalworldPlayerInventory` {player_uid, items, best_effort, note}.
json read_palworld_inventory(std::string_view data_dir, std::string_view player_uid, std::string_view player_name,
                             const PalworldOodleDecoder* oodle);

// The distinct 16-byte container GUIDs of a decompressed player save, in the
// order they are met.
std::vector<std::string> collect_container_ids(std::string_view player_save);
// The first "RawData" byte array of more than 7 bytes within 64 KiB of
// `start`: (start, count).
std::optional<std::pair<std::size_t, std::size_t>> find_raw_data(std::string_view data, std::size_t start);
std::string raw_data_preview(std::string_view data, std::size_t start, std::size_t count);
std::string no_blob_text();

}  // namespace qzn
