#pragma once
// The Counter-Strike 2 result book of a party: its host records each match
// with its map, the rounds of both sides and one line per player (kills,
// deaths, assists, headshots, score); bot lines are left out. Anyone signed
// in reads a party's book with per-player totals, and each user their own
// totals.
#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates `mm_cs2_matches` and `mm_cs2_match_players` once per process;
// fails with "mm_cs2_matches create: {e}" or "mm_cs2_match_players create:
// {e}", and a failed attempt is made again in full by the next call.
void ensure_cs2_result_tables(Ctx& ctx);

// `matchmaking_cs2_result_submit`, `matchmaking_cs2_stats_get`,
// `matchmaking_cs2_user_stats`.
const ModuleDescriptor& mm_cs2_book_module();

}  // namespace qzn
