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
#include "core/records.hpp"

namespace qzn {

struct PalworldStatsConfig {
    std::int32_t w_player_level = 5;
    std::int32_t w_pal_level = 1;
    std::int32_t w_pal_normal = 1;
    std::int32_t w_pal_shiny = 2;
    std::int32_t w_pal_boss = 3;
};
constexpr std::string_view record_name(const PalworldStatsConfig*) {
    return "PalworldStatsConfig";
}
// The weights may also come as an array of the five in this order.
constexpr bool positional_form(const PalworldStatsConfig*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, PalworldStatsConfig>
void visit(V& v, R& r) {
    v.field("wPlayerLevel", r.w_player_level);
    v.field("wPalLevel", r.w_pal_level);
    v.field("wPalNormal", r.w_pal_normal);
    v.field("wPalShiny", r.w_pal_shiny);
    v.field("wPalBoss", r.w_pal_boss);
}

// Every stored weight lies in [0, 1000].
PalworldStatsConfig clamp_palworld_weights(const PalworldStatsConfig& config);

// The group's weights (the defaults without a row), after making sure the
// table exists once per process.
PalworldStatsConfig load_palworld_stats(Ctx& ctx, std::string_view group_id);

const ModuleDescriptor& palworld_stats_module();

}  // namespace qzn
