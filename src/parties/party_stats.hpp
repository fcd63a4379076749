#pragma once
// Per-player statistics of a party, kept for its game-server screens: one
// record per player key with two JSON texts stored exactly as sent (the
// totals before the last world reset and the last live read). The host or a
// party admin writes and clears them; whoever may see the party reads them.
#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates `party_player_stats` once per process; fails with
// "party_player_stats create: {e}".
void ensure_party_stats_table(Ctx& ctx);

// `party_stats_get`, `party_stats_put`, `party_stats_clear`; the bring-up
// step of the table.
const ModuleDescriptor& party_stats_module();

}  // namespace qzn
