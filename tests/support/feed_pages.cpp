/*
 * Builds one SQL query that works out a feed page directly from the posts, friendships, follows
 * and groups. Its parts are made as text first: who may appear, then what the viewer may see, then
 * the order and limit. Numbers are written into the text, while city names are bound as
 * parameters.
 */
#include "support/feed_pages.hpp"

#include <span>

namespace qzn::test {

std::vector<std::int64_t> computed_page(db::Connection& conn, std::int32_t viewer, bool for_you,
                                        const std::vector<std::string>& cities, std::int64_t limit) {
    // A friendship is one row with the viewer on either side, so both sides are read.
    const auto friends = fmt::format(
        "(SELECT user_b FROM friendships WHERE user_a = {0} AND status = 'accepted' UNION SELECT user_a FROM "
        "friendships WHERE user_b = {0} AND status = 'accepted')",
        viewer);
    const auto follows = fmt::format("(SELECT followee_id FROM user_follows WHERE follower_id = {})", viewer);
    // The viewer is among his own peers here; the user_id <> test below takes him out.
    const auto peers = fmt::format(
        "(SELECT peer.user_id FROM group_members mine JOIN group_members peer ON peer.group_id = mine.group_id WHERE "
        "mine.user_id = {})",
        viewer);
    std::string sources = fmt::format("p.user_id IN {} OR p.user_id IN {} OR p.user_id IN {}", friends, follows, peers);
    std::vector<db::Value> bound;
    // Without cities the clause is left out, since an empty IN () is not valid SQL. Three cities
    // give ?,?,?.
    if (for_you && !cities.empty()) {
        sources += " OR TRIM(p.city) IN (";
        for (std::size_t i = 0; i < cities.size(); ++i) {
            sources += i ? ",?" : "?";
            bound.push_back(db::to_value(cities[i]));
        }
        sources += ")";
    }
    // A missing privacy row counts as public. A profile that is neither public nor private needs
    // friendship, and the post's own visibility must allow the viewer as well.
    const auto visible = fmt::format(
        "COALESCE(pv.profile_visibility, 'public') <> 'private' AND (COALESCE(pv.profile_visibility, 'public') = "
        "'public' OR p.user_id IN {0}) AND (p.visibility = 'public' OR (p.visibility = 'friends' AND p.user_id IN "
        "{0}) OR (p.visibility = 'followers' AND p.user_id IN {1})) AND p.qu3nzo_seed_key IS NULL AND "
        "u.shadowbanned_at IS NULL",
        friends, follows);
    // For you, the viewer's own posts stand before the OR and so skip the source and visibility
    // tests, but not the content test or the likes filter below.
    auto sql = fmt::format(
        "SELECT p.id FROM posts p LEFT JOIN user_privacy pv ON pv.user_id = p.user_id LEFT JOIN users u ON u.id = "
        "p.user_id WHERE p.channel_id IS NULL AND ((p.content IS NOT NULL AND TRIM(p.content) != '') OR "
        "p.original_post_id IS NOT NULL) AND ({0}(p.user_id <> {1} AND ({2}) AND {3}))",
        for_you ? fmt::format("p.user_id = {} OR ", viewer) : "", viewer, sources, visible);
    if (for_you)
        sql += fmt::format(" AND NOT EXISTS (SELECT 1 FROM post_likes pl WHERE pl.post_id = p.id AND pl.user_id = {})",
                           viewer);
    sql += fmt::format(" ORDER BY p.created_at DESC, p.id DESC LIMIT {}", limit);
    std::vector<std::int64_t> out;
    for (const auto& row : conn.query(sql, std::span<const db::Value>(bound))) out.push_back(row.i64(0));
    return out;
}

}  // namespace qzn::test
