/*
 * Computes a party's average rating in two ways. The queue join's version runs on the caller's
 * connection, maps ratings by user and fills the gaps in code; the party version reads the member
 * list itself and lets SQL average the rows that exist. Both bind the game first and the user ids
 * after it, and both return early for an empty list, which would otherwise give an invalid IN
 * clause.
 */
#include "competition/mm_team_ratings.hpp"

#include <cmath>
#include <limits>
#include <map>

#include "competition/mm_solo_tables.hpp"
#include "competition/mm_team_opt_in.hpp"
#include "core/db_steps.hpp"
#include "core/errors.hpp"

namespace qzn {

namespace {

// The order must follow the placeholders of both queries: the game's "?" comes before the id list.
std::vector<db::Value> slug_then_ids(std::string_view game_slug, const std::vector<std::int32_t>& members) {
    std::vector<db::Value> values;
    values.reserve(members.size() + 1);
    values.emplace_back(std::string(game_slug));
    for (auto id : members) values.emplace_back(std::int64_t{id});
    return values;
}

// The first rating row of each rated member.
std::map<std::int32_t, std::int32_t> read_ratings(db::Connection& conn, std::string_view game_slug,
                                                  const std::vector<std::int32_t>& members) {
    std::map<std::int32_t, std::int32_t> out;
    const auto sql =
        fmt::format("SELECT user_id, rating FROM matchmaking_ratings WHERE game_slug = ? AND user_id IN ({})",
                    db::placeholder_list(members.size()));
    const auto values = slug_then_ids(game_slug, members);
    for (const auto& row : conn.query(sql, std::span<const db::Value>(values)))
        out.try_emplace(i32_or(row, "user_id"), i32_or(row, "rating", kUnratedRating));
    return out;
}

// Converting a double outside the int32 range is undefined behaviour in C++, so the limits are
// checked before the cast. NaN becomes 0, and 1650.5 becomes 1650.
std::int32_t saturate(double value) {
    if (std::isnan(value)) return 0;
    const auto truncated = std::trunc(value);
    if (truncated >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (truncated <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(truncated);
}

}  // namespace

std::int32_t members_average_rating(db::Connection& conn, std::string_view game_slug,
                                    const std::vector<std::int32_t>& members) {
    if (members.empty()) return kUnratedRating;
    const auto ratings = mm_tx_step("SELECT ratings", [&] { return read_ratings(conn, game_slug, members); });
    // Summed in 64 bits so that large ratings cannot overflow. Ratings of 1600 and 1701 plus one
    // unrated member give 4801 / 3 = 1600.
    std::int64_t sum = 0;
    for (auto id : members) {
        auto found = ratings.find(id);
        sum += found == ratings.end() ? kUnratedRating : found->second;
    }
    return static_cast<std::int32_t>(sum / static_cast<std::int64_t>(members.size()));
}

std::int32_t party_avg_rating(Ctx& ctx, std::int64_t party_id, std::string_view game_slug) {
    ensure_matchmaking_tables(ctx);
    const auto members = party_member_ids(ctx, party_id);
    if (members.empty()) return kUnratedRating;
    // AVG over no rows is NULL, which COALESCE turns into 1500. For members rated 1600 and 1701
    // and a third unrated, the average is 1650.5, returned as 1650, where members_average_rating
    // gives 1600.
    const auto sql = fmt::format(
        "SELECT COALESCE(AVG(rating), {}) AS avg_r FROM matchmaking_ratings WHERE game_slug = ? AND user_id IN ({})",
        kUnratedRating, db::placeholder_list(members.size()));
    const auto values = slug_then_ids(game_slug, members);
    return db_step("avg rating", [&] {
        auto row = ctx.db().acquire()->query_one(sql, std::span<const db::Value>(values));
        return row ? saturate(f64_or(*row, "avg_r", kUnratedRating)) : kUnratedRating;
    });
}

}  // namespace qzn
