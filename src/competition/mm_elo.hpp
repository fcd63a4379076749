#pragma once
// The Elo rule of rated solo matches: K factor 32, scale 400, each new
// rating rounded half away from zero and held within 100..3500.
#include <cstdint>

namespace qzn {

struct EloRatings {
    std::int32_t a = 0;
    std::int32_t b = 0;
};

// Both new ratings from the ratings before the match and A's score (1 when
// A won, 0 when B won, 0.5 for a draw). The two are computed independently:
// after rounding and clamping their changes need not cancel out.
EloRatings elo_update(std::int32_t rating_a, std::int32_t rating_b, double score_a);

// A rating held within 100..3500.
std::int32_t clamp_rating(std::int64_t rating);

}  // namespace qzn
