#pragma once
// A group's Counter-Strike 2 score weights: how many points a player earns
// per kill and per assist and loses per death when the server panel ranks the
// players of a party's game log. One row per group in `group_cs2_stats`
// (created by the first weight command of the process); a group without a
// row reads the defaults 2, 0.5 and 1. Commands: `cs2_stats_get`,
// `cs2_stats_set` (group admins and the platform owner) and
// `cs2_stats_for_party`, each answering {wKill, wAssist, wDeath}.
#include <string_view>

#include "core/ctx.hpp"
#include "core/json.hpp"
#include "core/module.hpp"

namespace qzn {

struct Cs2StatsConfig {
    double w_kill = 2.0;
    double w_assist = 0.5;
    double w_death = 1.0;

    // {wKill, wAssist, wDeath}
    json to_json() const;
};

// Every stored weight lies in [-100, 100]; a value that is not a finite
// number becomes 0.
Cs2StatsConfig clamp_cs2_weights(const Cs2StatsConfig& config);

// Makes sure the table exists (once per process; "group_cs2_stats create:
// {e}") and reads the group's weights, compared case-insensitively ("read
// cs2 stats: {e}"); the defaults when the group has no row.
Cs2StatsConfig ensure_cs2_stats_table(Ctx& ctx, std::string_view group_id);

const ModuleDescriptor& mm_cs2_weights_module();

}  // namespace qzn
