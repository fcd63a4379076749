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
#include "core/records.hpp"
#include "core/module.hpp"

namespace qzn {

struct Cs2StatsConfig {
    double w_kill = 2.0;
    double w_assist = 0.5;
    double w_death = 1.0;
};
// (Named for the front end as the reply; the argument is Cs2StatsConfig.)
constexpr std::string_view record_name(const Cs2StatsConfig*) {
    return "Cs2Weights";
}
template <typename V, typename R>
requires same_record<R, Cs2StatsConfig>
void visit(V& v, R& r) {
    v.field("wKill", r.w_kill);
    v.field("wAssist", r.w_assist);
    v.field("wDeath", r.w_death);
}

// Every stored weight lies in [-100, 100]; a value that is not a finite
// number becomes 0.
Cs2StatsConfig clamp_cs2_weights(const Cs2StatsConfig& config);

// Makes sure the table exists (once per process; "group_cs2_stats create:
// {e}") and reads the group's weights, compared case-insensitively ("read
// cs2 stats: {e}"); the defaults when the group has no row.
Cs2StatsConfig ensure_cs2_stats_table(Ctx& ctx, std::string_view group_id);

const ModuleDescriptor& mm_cs2_weights_module();

}  // namespace qzn
