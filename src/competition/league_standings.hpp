#pragma once
// The league boards of one game, read from the matchmaking ratings: the
// standings (the 200 best players with rating, wins and losses) and the
// ladder (the 100 best, each with the run of wins or losses that ends with
// their latest rated solo match). Both only read; banding ratings into
// leagues is the front end's matter.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/module.hpp"

namespace qzn {

// One rated match as the ladder reads it, newest first.
struct LadderResult {
    std::int32_t player_a = 0;
    std::int32_t player_b = 0;
    std::optional<std::int32_t> winner;
};

// The current streak of each of `players` (same order): +n for n wins in a
// row up to their newest result, −n for n losses, 0 without a result or when
// the newest one had no winner. A result without a winner ends a run.
std::vector<std::int32_t> ladder_streaks(const std::vector<std::int32_t>& players,
                                         const std::vector<LadderResult>& newest_first);

const ModuleDescriptor& league_standings_module();

}  // namespace qzn
