#include "search/place_counts.hpp"

#include <set>

#include "search/internal.hpp"

namespace qzn {

namespace {

const PostPlaceCounts& place_counts(Ctx& ctx) {
    return ctx.state<PostPlaceCounts>();
}

}  // namespace

// Counts the posts `ids` (none counted yet) in their places, writes what
// each was counted in, and the pieces of the places met for the first time.
void count_posts(Ctx& ctx, db::Connection& conn, const std::vector<std::int64_t>& ids) {
    if (ids.empty()) return;
    const auto places = place_counts(ctx).count(conn, ids);
    if (places.empty()) return;
    // The places that hold no piece yet are new.
    std::vector<db::Value> refs;
    for (const auto& [id, place] : places) refs.emplace_back(blob_of(search_user_ref(id)));
    std::set<std::string> indexed;
    for (const auto& row :
         conn.query(fmt::format("SELECT DISTINCT ref FROM search_grams FORCE INDEX (idx_search_grams_ref) WHERE "
                                "domain IN (6, 7) AND ref IN ({})",
                                db::placeholder_list(refs.size())),
                    std::span<const db::Value>(refs)))
        indexed.insert(text_of(row.blob(0)));
    std::vector<GramRow> grams;
    for (const auto& [id, place] : places) {
        const auto ref = search_user_ref(id);
        if (!indexed.contains(ref)) add_text(ctx, grams, place.first, place.second, std::string(), ref);
    }
    insert_grams(conn, std::move(grams));
}

void uncount_post(Ctx& ctx, db::Connection& conn, std::int64_t post_id, const db::Row& places,
                  std::size_t city_column) {
    place_counts(ctx).uncount(conn, post_id, places, city_column);
}

void recount_moved(Ctx& ctx, db::Connection& conn, const std::vector<std::int64_t>& ids,
                   std::vector<std::int64_t>& uncounted) {
    place_counts(ctx).recount_moved(conn, ids, uncounted);
}

}  // namespace qzn
