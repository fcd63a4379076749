#pragma once
// Average ratings of a party's members for a game, read from
// `matchmaking_ratings`. The two averages differ on purpose: the queue join
// counts an unrated member as 1500, the tournament side's party average
// leaves unrated members out.
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/ctx.hpp"
#include "core/db.hpp"

namespace qzn {

inline constexpr std::int32_t kUnratedRating = 1500;

// Each member's rating for the game, 1500 without a row, summed and divided
// by the member count, rounded toward zero (1500 for no member); fails with
// "SELECT ratings: {e}".
std::int32_t members_average_rating(db::Connection& conn, std::string_view game_slug,
                                    const std::vector<std::int32_t>& members);

// The average of the party's rated members for the game, truncated; 1500
// when the party has no member or none is rated. Fails with "SELECT party
// members: {e}" or "avg rating: {e}".
std::int32_t party_avg_rating(Ctx& ctx, std::int64_t party_id, std::string_view game_slug);

}  // namespace qzn
