#pragma once
// The Rocket League result book of a party: its host records each match with
// one line per player (team, goals, assists, saves, shots, demolitions,
// score), the winner following from the goals; anyone signed in reads a
// party's book with per-player totals, and each user their own totals.
#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates `mm_rl_matches` and `mm_rl_match_players` once per process; fails
// with "mm_rl_matches create: {e}" or "mm_rl_match_players create: {e}",
// and a failed attempt is made again in full by the next call.
void ensure_rl_result_tables(Ctx& ctx);

// `matchmaking_rl_result_submit`, `matchmaking_rl_stats_get`,
// `matchmaking_rl_user_stats`.
const ModuleDescriptor& mm_rl_book_module();

}  // namespace qzn
