#pragma once
// A group's Palworld score weights: the points the party screens give per
// player level and pal level and per normal, shiny and boss pal when they rank
// a Palworld server's players. One row per group in `group_palworld_stats`
// (made by the first weight command of the process); a group without a row
// reads the defaults 5, 1, 1, 2, 3. Commands: `palworld_stats_get`,
// `palworld_stats_for_party` and `palworld_stats_set` (group admins and the
// platform owner), each answering {wPlayerLevel, wPalLevel, wPalNormal,
// wPalShiny, wPalBoss}.
#include <cstdint>
#include <string_view>

#include "core/ctx.hpp"
#include "core/json.hpp"
#include "core/module.hpp"

namespace qzn {

struct PalworldStatsConfig {
    std::int32_t w_player_level = 5;
    std::int32_t w_pal_level = 1;
    std::int32_t w_pal_normal = 1;
    std::int32_t w_pal_shiny = 2;
    std::int32_t w_pal_boss = 3;

    json to_json() const;
};

// Every stored weight lies in [0, 1000].
PalworldStatsConfig clamp_palworld_weights(const PalworldStatsConfig& config);

// The group's weights (the defaults without a row), after making sure the
// table exists once per process.
PalworldStatsConfig load_palworld_stats(Ctx& ctx, std::string_view group_id);

const ModuleDescriptor& palworld_stats_module();

}  // namespace qzn
