/*
 * Turns two ratings and A's score into both new ratings by pure arithmetic: an expected score, a
 * step scaled by the K factor, then rounding and clamping.
 */
#include "competition/mm_elo.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "competition/mm_solo_tables.hpp"

namespace qzn {

namespace {

constexpr double kScale = 400.0;
constexpr double kFactor = 32.0;

// Rounded half away from zero, saturated to 32 bits; not-a-number gives 0.
std::int32_t to_rating(double value) {
    if (std::isnan(value)) return 0;
    const double rounded = std::round(value);
    // Compared before the cast, which is undefined for values outside the 32-bit range.
    if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(rounded);
}

}  // namespace

std::int32_t clamp_rating(std::int64_t rating) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(rating, kMmMinRating, kMmMaxRating));
}

EloRatings elo_update(std::int32_t rating_a, std::int32_t rating_b, double score_a) {
    const double a = rating_a;
    const double b = rating_b;
    const double expected_a = 1.0 / (std::pow(10.0, (b - a) / kScale) + 1.0);
    const double new_a = (score_a - expected_a) * kFactor + a;
    // The bracket equals expected_a - score_a, the mirror of A's term. At 1500 against 1500 with a
    // win for A, expected_a is 0.5, giving 1516 and 1484.
    const double new_b = ((expected_a - 1.0) + (1.0 - score_a)) * kFactor + b;
    return EloRatings{clamp_rating(to_rating(new_a)), clamp_rating(to_rating(new_b))};
}

}  // namespace qzn
