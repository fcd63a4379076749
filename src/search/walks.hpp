#pragma once
// The fills of the search index: existing rows are indexed by
// `fill_search_index`, in batches; until a domain's fill ends, readers scan
// instead (`search_domain_ready`).
#include <cstdint>
#include <string_view>

#include "core/ctx.hpp"

namespace qzn {

// One pass of the fill: indexes existing posts, users and groups in batches
// for a few seconds, then the queued rows, and leaves the rest to the next
// pass. Resumes where the last batch that committed ended.
void fill_search_index(Ctx& ctx);
// Whether the fill has rows left, rows are queued, the posts' lists of the
// previous layout are due a look (whether its clients are gone) or to be
// taken away, a client of that layout was seen lately while its own fill
// has rows left, or the accounts' walk by name keeps a place in a fill
// that clients of earlier releases ended by id (the loop's work condition).
inline constexpr std::string_view kSearchFillWork =
    "EXISTS (SELECT 1 FROM search_index_fill WHERE done = 0 AND domain <> 1) OR EXISTS (SELECT 1 FROM "
    "search_index_pending) OR EXISTS (SELECT 1 FROM search_post_layout "
    "WHERE done = 0 OR (recheck_at <= "
    "UTC_TIMESTAMP(3) AND (contracted = 0 OR EXISTS (SELECT 1 FROM search_grams WHERE domain = 1)))) OR (EXISTS "
    "(SELECT 1 FROM search_index_fill WHERE domain = 1 AND done = 0) AND EXISTS (SELECT 1 FROM client_releases "
    "WHERE posts_search_layout = 1 AND seen_at > UTC_TIMESTAMP(3) - INTERVAL 1 DAY)) OR EXISTS (SELECT 1 FROM "
    "search_name_walk w JOIN search_index_fill f ON f.domain = 2 AND f.done = 1 WHERE w.id = 1 AND w.fill_seen IS "
    "NOT NULL)";
// The posts a client of a given-up layout wrote (see late_posts.cpp),
// indexed a batch at a time for a few seconds. A loop of its own: a client
// of the release before may take the fill's turn, and knows nothing of them.
void drain_search_late_posts(Ctx& ctx);
inline constexpr std::string_view kLatePostsWork = "EXISTS (SELECT 1 FROM search_late_posts)";
// The counts of the posts' short pieces (see short_grams.cpp): the posts
// queued by their triggers, then the walk of the older ones. A loop of its
// own too, for the same reason.
void fill_search_short_pieces(Ctx& ctx);
inline constexpr std::string_view kShortPiecesWork =
    "EXISTS (SELECT 1 FROM search_short_pending) OR EXISTS (SELECT 1 FROM search_short_fill WHERE done = 0)";
// One transaction of the accounts' walk in their names' order, `batch`
// accounts (the loop's is 1,000); false once the walk is done.
bool walk_users_by_name(Ctx& ctx, std::int64_t batch);
// One transaction of the posts' walk, `batch` posts (the loop's are 500
// into the tail and 2,000 into the blocks), into the blocks when the loop's
// would be and the blocks' lease is free; false once the walk is done.
bool walk_posts_batch(Ctx& ctx, std::int64_t batch);
// One transaction of the same walk by id, 1,000 accounts, as clients of
// earlier releases walk them; false once the walk is done.
bool walk_users_by_id(Ctx& ctx);
// Sets the fill back to the start, so it walks every row again (after rows
// were written around the writers); the walk adding the posts' phrase
// windows, once ended, stays so.
void restart_search_index_fill(Ctx& ctx);

}  // namespace qzn
