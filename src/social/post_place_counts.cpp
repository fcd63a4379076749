#include "social/post_place_counts.hpp"

#include <algorithm>
#include <span>

#include "core/runtime.hpp"
#include "search/place_counts.hpp"

namespace qzn {

namespace {

constexpr std::size_t kPostsPerStatement = 1000;

// The places of the posts not counted yet, each counted once, grouped as
// the counts are. Bound: the post ids.
constexpr std::string_view kCountCities =
    "INSERT INTO search_places (kind, place_key, country_null, country, name, shown_country, post_count) SELECT 6, "
    "LOWER(TRIM(p.city)), p.country IS NULL, COALESCE(p.country, ''), MIN(TRIM(p.city)), MIN(p.country), COUNT(*) "
    "FROM posts p WHERE p.id IN ({}) AND p.visibility = 'public' AND p.qu3nzo_seed_key IS NULL AND p.channel_id IS "
    "NULL AND p.city IS NOT NULL AND TRIM(p.city) <> '' GROUP BY LOWER(TRIM(p.city)), p.country IS NULL, "
    "COALESCE(p.country, '') ON DUPLICATE KEY UPDATE post_count = post_count + VALUES(post_count)";
constexpr std::string_view kCountCountries =
    "INSERT INTO search_places (kind, place_key, country_null, country, name, shown_country, post_count) SELECT 7, "
    "LOWER(TRIM(p.country)), 0, '', MIN(TRIM(p.country)), NULL, COUNT(*) FROM posts p WHERE p.id IN ({}) AND "
    "p.visibility = 'public' AND p.qu3nzo_seed_key IS NULL AND p.channel_id IS NULL AND p.country IS NOT NULL AND "
    "TRIM(p.country) <> '' GROUP BY LOWER(TRIM(p.country)) ON DUPLICATE KEY UPDATE post_count = post_count + "
    "VALUES(post_count)";
// Each of those posts with the places it was counted in.
constexpr std::string_view kCountedPlaces =
    "SELECT p.id, c.id AS city_place, c.place_key AS city_key, n.id AS country_place, n.place_key AS country_key "
    "FROM posts p LEFT JOIN search_places c ON p.visibility = 'public' AND p.qu3nzo_seed_key IS NULL AND "
    "p.channel_id IS NULL AND c.kind = 6 AND c.place_key = LOWER(TRIM(p.city)) AND c.country_null = (p.country IS "
    "NULL) AND c.country = COALESCE(p.country, '') LEFT JOIN search_places n ON p.visibility = 'public' AND "
    "p.qu3nzo_seed_key IS NULL AND p.channel_id IS NULL AND n.kind = 7 AND n.place_key = LOWER(TRIM(p.country)) "
    "AND n.country_null = 0 AND n.country = '' WHERE p.id IN ({})";

std::vector<db::Value> id_values(const std::vector<std::int64_t>& ids) {
    std::vector<db::Value> out;
    for (const auto id : ids) out.emplace_back(id);
    return out;
}

// Each counted post among the ids, with the places it was counted in, the
// places it would be counted in now (when they exist) and whether it would
// be counted in a city and in a country at all.
constexpr std::string_view kCountedNow =
    "SELECT p.id, sp.city_place, sp.country_place, c.id AS city_now, n.id AS country_now, (p.visibility = 'public' "
    "AND p.qu3nzo_seed_key IS NULL AND p.channel_id IS NULL AND p.city IS NOT NULL AND TRIM(p.city) <> '') AS "
    "in_city, (p.visibility = 'public' AND p.qu3nzo_seed_key IS NULL AND p.channel_id IS NULL AND p.country IS NOT "
    "NULL AND TRIM(p.country) <> '') AS in_country FROM posts p JOIN search_posts sp ON sp.post_id = p.id LEFT JOIN "
    "search_places c ON c.kind = 6 AND c.place_key = LOWER(TRIM(p.city)) AND c.country_null = (p.country IS NULL) "
    "AND c.country = COALESCE(p.country, '') LEFT JOIN search_places n ON n.kind = 7 AND n.place_key = "
    "LOWER(TRIM(p.country)) AND n.country_null = 0 AND n.country = '' WHERE p.id IN ({})";

bool counted_elsewhere(const db::Row& row, std::size_t was, std::size_t now, std::size_t wanted) {
    if (row.i64(wanted) == 0) return !row.is_null(was);
    return row.is_null(was) || row.is_null(now) || row.i64(was) != row.i64(now);
}

// Counts the posts `ids` (none counted yet) in their places, writes what
// each was counted in, and answers the places met.
CountedPlaces count_posts_in_places(db::Connection& conn, const std::vector<std::int64_t>& ids) {
    if (ids.empty()) return {};
    const auto values = id_values(ids);
    const auto list = db::placeholder_list(ids.size());
    const std::span<const db::Value> bound(values);
    conn.exec(fmt::format(kCountCities, list), bound);
    conn.exec(fmt::format(kCountCountries, list), bound);
    const auto rows = conn.query(fmt::format(kCountedPlaces, list), bound);
    // The search may have written a post's row already, with its body and
    // no places yet.
    std::string insert = "INSERT INTO search_posts (post_id, city_place, country_place) VALUES ";
    std::vector<db::Value> counted;
    CountedPlaces places;
    for (const auto& row : rows) {
        insert += counted.empty() ? "(?,?,?)" : ",(?,?,?)";
        counted.emplace_back(row.i64(0));
        counted.push_back(row.is_null(1) ? db::Value{nullptr} : db::Value{row.i64(1)});
        counted.push_back(row.is_null(3) ? db::Value{nullptr} : db::Value{row.i64(3)});
        if (!row.is_null(1)) places[row.i64(1)] = {SearchDomain::PostCity, row.str(2)};
        if (!row.is_null(3)) places[row.i64(3)] = {SearchDomain::PostCountry, row.str(4)};
    }
    if (!counted.empty()) {
        insert += " ON DUPLICATE KEY UPDATE city_place = VALUES(city_place), country_place = VALUES(country_place)";
        conn.exec(insert, std::span<const db::Value>(counted));
    }
    return places;
}

// A counted post leaves the places it was counted in.
void uncount_post_from_places(db::Connection& conn, std::int64_t post_id, const db::Row& places,
                              std::size_t city_column) {
    for (const auto i : {city_column, city_column + 1}) {
        if (!places.is_null(i))
            conn.exec("UPDATE search_places SET post_count = GREATEST(post_count - 1, 0) WHERE id = ?", places.i64(i));
    }
    conn.exec("DELETE FROM search_posts WHERE post_id = ?", post_id);
}

// The counted posts among `ids` whose place or sight changed since they were
// counted leave their old places and join `uncounted`, to be counted again.
void recount_moved_posts(db::Connection& conn, const std::vector<std::int64_t>& ids,
                         std::vector<std::int64_t>& uncounted) {
    for (std::size_t at = 0; at < ids.size(); at += kPostsPerStatement) {
        const auto end = std::min(ids.size(), at + kPostsPerStatement);
        std::vector<db::Value> values;
        for (auto i = at; i < end; ++i) values.emplace_back(ids[i]);
        for (const auto& row :
             conn.query(fmt::format(kCountedNow, db::placeholder_list(end - at)), std::span<const db::Value>(values))) {
            if (!counted_elsewhere(row, 1, 3, 5) && !counted_elsewhere(row, 2, 4, 6)) continue;
            uncount_post_from_places(conn, row.i64(0), row, 1);
            uncounted.push_back(row.i64(0));
        }
    }
}

void install_post_place_counts(Runtime& runtime) {
    auto& counts = runtime.states.find_or_emplace<PostPlaceCounts>();
    counts.count = count_posts_in_places;
    counts.uncount = uncount_post_from_places;
    counts.recount_moved = recount_moved_posts;
}

}  // namespace

const ModuleDescriptor& post_place_counts_module() {
    static constexpr StateBinding kStates[] = {{"PostPlaceCounts", install_post_place_counts}};
    static constexpr ModuleDescriptor kModule{"post_place_counts", {}, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
