#pragma once
// What rated solo matchmaking has recorded, read only:
// - `matchmaking_ratings_get`: the caller's ratings, one game or all of them
//   best first (a game identifier that does not pass the check lists all);
// - `matchmaking_history`: the caller's latest matches, open or settled,
//   newest first, each seen from his side;
// - `matchmaking_leaderboard`: the members of one group who have a reported
//   match in a game, best rating first (more games first among equals).
// The two lists take a row limit of 1 to 100, 20 when absent.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& mm_solo_views_module();

}  // namespace qzn
