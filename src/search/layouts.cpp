#include "search/layouts.hpp"

#include <atomic>
#include <mutex>
#include <set>

#include "core/client_releases.hpp"
#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/schema_changes.hpp"
#include "core/texts.hpp"
#include "search/internal.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"search"};

// Clients of the release before read the posts' lists of the previous layout
// (`search_grams`, domain 1), and fill them with their own fill's row of
// `search_index_fill` (domain 1). This client keeps its own table's state in
// a row no older client writes: how far the walk that writes the posts' own
// table went (`next_after`, `done`) and when it began (`walk_from`); whether
// the previous layout was given up (`contracted`); when to look again
// (`recheck_at`: whether that layout's clients are gone, or when to start
// taking its rows away).
//
// Until it is given up, every post this client writes is written in both
// layouts, the search reads the previous one (which every client writes),
// and its rows stay. A walk that began once no client of that layout had
// been seen for the window, and ended with none seen since, met every post
// as it stands: its table then holds every post, the layout is given up
// (recorded in `layout_contractions`, which an older client reads), the
// search reads the posts' own table, and the previous layout's rows are
// taken out, post by post, each post indexed again first (so a post an older
// client wrote meanwhile is not lost).
constexpr std::string_view kCreatePostLayout =
    "CREATE TABLE IF NOT EXISTS `search_post_layout` (`id` TINYINT NOT NULL, `next_after` VARBINARY(64) NOT NULL, "
    "`done` TINYINT NOT NULL DEFAULT 0, `walk_from` DATETIME(3) NOT NULL, `contracted` TINYINT NOT NULL DEFAULT 0, "
    "`recheck_at` DATETIME(3) NOT NULL, PRIMARY KEY (`id`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// The first client of this layout on a database: one where the previous
// layout never had rows (and no client of it was seen) has nothing to keep;
// one the release before already moved to the posts' own table (its fill's
// row marked) kept nothing of the previous layout either, and what that
// release filled is filled. Run before the fill's rows are made. Bound: the
// window, in microseconds.
constexpr std::string_view kStartPostLayout =
    "INSERT IGNORE INTO search_post_layout (id, next_after, done, walk_from, contracted, recheck_at) SELECT 1, '', "
    "EXISTS (SELECT 1 FROM search_index_fill WHERE domain = 1 AND post_table = 1 AND done = 1), UTC_TIMESTAMP(3), "
    "EXISTS (SELECT 1 FROM search_index_fill WHERE domain = 1 AND post_table = 1) OR (NOT EXISTS (SELECT 1 FROM "
    "search_grams WHERE domain = 1) AND NOT EXISTS (SELECT 1 FROM search_index_fill WHERE domain = 1) AND NOT "
    "EXISTS (SELECT 1 FROM client_releases WHERE posts_search_layout = 1 AND seen_at > UTC_TIMESTAMP(3) - INTERVAL "
    "? MICROSECOND)), UTC_TIMESTAMP(3)";

// What the readers choose from: this layout's state, the previous layout's
// fill (its row, marked by the release before once it moved the posts), and
// the posts queued (up to the bound).
constexpr std::string_view kPostReadState =
    "SELECT l.done, l.contracted, COALESCE(f.done, 0), COALESCE(f.post_table, 0), (SELECT COUNT(*) FROM (SELECT 1 "
    "FROM search_index_pending FORCE INDEX (PRIMARY) WHERE kind = 1 LIMIT ?) q) + (SELECT COUNT(*) FROM (SELECT 1 "
    "FROM search_late_posts LIMIT ?) r) FROM search_post_layout l LEFT JOIN search_index_fill f ON f.domain = 1 WHERE "
    "l.id = 1";
constexpr std::string_view kPostLayoutDue =
    "SELECT done, contracted, recheck_at <= UTC_TIMESTAMP(3) FROM search_post_layout WHERE id = 1";
// Bound: a time in microseconds of UTC since 1970.
constexpr std::string_view kRecheckAt =
    "UPDATE search_post_layout SET recheck_at = '1970-01-01' + INTERVAL ? MICROSECOND WHERE id = 1";
// Bound: the delay in microseconds.
constexpr std::string_view kContractPosts =
    "UPDATE search_post_layout SET done = 1, contracted = 1, recheck_at = UTC_TIMESTAMP(3) + INTERVAL ? MICROSECOND "
    "WHERE id = 1";
// The posts with rows of the previous layout, a batch of them at a time, on
// the second key.
constexpr std::string_view kPreviousPostRefs =
    "SELECT DISTINCT ref FROM search_grams FORCE INDEX (idx_search_grams_ref) WHERE domain = 1 ORDER BY ref LIMIT ?";
constexpr std::int64_t kPreviousPostsBatch = 50;

// Whether the table layout was given up at least the bound's microseconds
// ago.
constexpr std::string_view kTableLayoutGoneSince =
    "SELECT contracted_at <= UTC_TIMESTAMP(3) - INTERVAL ? MICROSECOND FROM layout_contractions WHERE area = ? AND "
    "below_layout > ?";

// Which posts' lists the search reads.
enum class PostLists : std::int8_t { Previous, Table };

// What this client last read of the layouts' state.
struct PostLayoutState {
    std::atomic<PostLists> read{PostLists::Table};
    std::mutex mutex;
    bool contracted = false;  // once seen, kept: the layout never comes back
    std::optional<std::chrono::steady_clock::time_point> read_at;
};

// What this client last read of whether the lists may be folded.
struct FoldState {
    std::mutex mutex;
    bool due = false;  // once seen, kept
    std::optional<std::chrono::steady_clock::time_point> read_at;
};

PostLayoutState& post_layout_state(Runtime& runtime) {
    return runtime.states.find_or_emplace<PostLayoutState>();
}

std::int64_t window_micros(const Ctx& ctx) {
    return std::chrono::duration_cast<std::chrono::microseconds>(ctx.settings().release_window).count();
}

// Whether the posts' places (the counts and the places' pieces) hold every
// post, and which lists the posts' search reads (none: it scans), from the
// state row read.
struct PostReadChoice {
    bool places = false;
    std::optional<PostLists> lists;
};

PostReadChoice choose_post_lists(Ctx& ctx, const db::Row& state) {
    const bool walked = state.i64(0) != 0;
    const bool contracted = state.i64(1) != 0;
    const bool previous_filled = state.i64(2) != 0;
    // The release before this one's fill (once it moved the posts) walks
    // the posts' own table, and takes the previous layout's rows out.
    const bool previous_kept = previous_filled && state.i64(3) == 0;
    PostReadChoice out;
    if (uses_previous_layout(ctx)) {
        out.places = previous_filled;
        if (previous_filled) out.lists = PostLists::Previous;
        return out;
    }
    out.places = walked || previous_filled;
    if (contracted && walked) {
        out.lists = PostLists::Table;
    } else if (!contracted && previous_kept) {
        out.lists = PostLists::Previous;
    }
    if (contracted) {
        auto& kept = post_layout_state(ctx.runtime());
        std::lock_guard lock(kept.mutex);
        kept.contracted = true;
    }
    return out;
}

// A walk that ended while clients of the previous layout ran: once the last
// one seen is out of the window, the walk begins again (the posts they
// wrote meanwhile are met as they stand).
void recheck_previous_clients(Ctx& ctx) {
    db_transaction_step("search fill", [&] {
        auto tx = begin_read_committed(ctx);
        const auto state = tx->query_one(fmt::format("{} FOR UPDATE", kPostLayoutDue));
        if (!state || state->i64(0) == 0 || state->i64(1) != 0 || state->i64(2) == 0) return;
        const auto window = window_micros(ctx);
        const auto seen = posts_layout_sighting(*tx, 1, ctx.settings().release_heartbeat);
        if (!seen.last_seen || *seen.last_seen < seen.now - window) {
            tx->exec(kRestartPostWalk);
        } else {
            tx->exec(kRecheckAt, *seen.last_seen + window);
        }
        tx.commit();
    });
}

// Takes the previous layout's rows out once it was given up, a batch of
// posts at a time: each post is indexed again in the posts' own table as it
// stands (one an older client wrote since is kept), then its rows go.
void remove_previous_post_lists(Ctx& ctx, const LateColumns& late, std::chrono::steady_clock::time_point until) {
    const auto state = ctx.db().query_one(kPostLayoutDue);
    if (!state || state->i64(1) == 0 || state->i64(2) == 0) return;
    while (std::chrono::steady_clock::now() < until) {
        const auto taken = db_transaction_step("search fill", [&] {
            auto tx = begin_read_committed(ctx);
            const auto rows = tx->query(kPreviousPostRefs, kPreviousPostsBatch);
            std::vector<std::string> refs;
            std::vector<std::int64_t> ids;
            for (const auto& row : rows) {
                refs.push_back(text_of(row.blob(0)));
                ids.push_back(search_post_id(refs.back()));
            }
            if (!ids.empty()) {
                std::vector<db::Value> values;
                for (const auto id : ids) values.emplace_back(id);
                const auto met = index_posts(
                    ctx, *tx, fmt::format("WHERE p.id IN ({}) ORDER BY p.id", db::placeholder_list(ids.size())), values,
                    late);
                const std::set<std::int64_t> found(met.begin(), met.end());
                std::vector<std::int64_t> gone;
                for (const auto id : ids) {
                    if (!found.contains(id)) gone.push_back(id);
                }
                forget_posts(ctx, *tx, gone);
                OwnPreviousRows own(*tx);
                delete_refs(*tx, SearchDomain::PostBody, refs);
            }
            tx.commit();
            return static_cast<std::int64_t>(ids.size());
        });
        if (taken < kPreviousPostsBatch) break;
    }
}

// How long the clients that read the layouts' state a moment ago go on
// reading what they read.
std::chrono::microseconds readers_delay(const Ctx& ctx) {
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::min<std::chrono::milliseconds>(std::chrono::seconds(60), 2 * release_cache_time(ctx.settings())));
}

}  // namespace

bool uses_previous_layout(const Ctx& ctx) {
    return posts_search_layout(ctx) == 1;
}

// Whether this client still writes the previous layout beside its own (read
// at most once per the releases' cache time, until it is given up).
bool keeps_previous_layout(Ctx& ctx) {
    auto& state = post_layout_state(ctx.runtime());
    std::lock_guard lock(state.mutex);
    if (state.contracted) return false;
    const auto now = std::chrono::steady_clock::now();
    if (!state.read_at || now - *state.read_at >= release_cache_time(ctx.settings())) {
        const auto row = ctx.db().query_one("SELECT contracted FROM search_post_layout WHERE id = 1");
        state.contracted = row && row->i64(0) != 0;
        state.read_at = now;
    }
    return !state.contracted;
}

// The state row, made once per database (see kStartPostLayout).
void ensure_post_layout(Ctx& ctx, db::Connection& conn) {
    exec_schema_change(conn, kCreatePostLayout);
    // A client of a release that names none holds the previous layout too.
    count_unnamed_turn_holders(conn);
    conn.exec(kStartPostLayout, window_micros(ctx));
    // A client of the previous layout started later reads that it is gone.
    if (const auto row = conn.query_one("SELECT contracted FROM search_post_layout WHERE id = 1");
        row && row->i64(0) != 0)
        record_layout_contraction(conn, kPostsSearchArea, kPostsTableLayout);
}

// Whether the post domain `domain` is filled, and the posts queued (up to
// `most`); chooses the lists the posts' search reads.
std::optional<std::pair<bool, std::int64_t>> post_domain_state(Ctx& ctx, SearchDomain domain, std::int64_t most) {
    const auto row = ctx.db().query_one(kPostReadState, most, most);
    if (!row) return std::nullopt;
    const auto choice = choose_post_lists(ctx, *row);
    if (domain != SearchDomain::PostBody) return std::pair{choice.places, row->i64(4)};
    if (choice.lists) post_layout_state(ctx.runtime()).read.store(*choice.lists);
    return std::pair{choice.lists.has_value(), row->i64(4)};
}

bool reads_post_table(Ctx& ctx) {
    return post_layout_state(ctx.runtime()).read.load() == PostLists::Table;
}

// The end of a walk of the posts' own table, in its transaction (the state
// row locked). A walk that began once no client of the previous layout had
// been seen for the window, none seen since, gives that layout up; another
// looks again once the last one seen is out of the window.
void end_post_walk(Ctx& ctx, db::Connection& conn, bool contracted, std::int64_t walk_from) {
    if (contracted) {
        conn.exec("UPDATE search_post_layout SET done = 1 WHERE id = 1");
        return;
    }
    const auto window = window_micros(ctx);
    const auto seen = posts_layout_sighting(conn, 1, ctx.settings().release_heartbeat);
    if (!seen.last_seen || *seen.last_seen < walk_from - window) {
        // The readers that chose the previous layout a moment ago read on
        // it for a while: its rows go after that.
        conn.exec(kContractPosts, readers_delay(ctx).count());
        record_layout_contraction(conn, kPostsSearchArea, kPostsTableLayout);
        return;
    }
    conn.exec("UPDATE search_post_layout SET done = 1 WHERE id = 1");
    conn.exec(kRecheckAt, *seen.last_seen + window);
}

// The fill's work on the posts' layouts, a pass at a time.
void fill_post_layouts(Ctx& ctx, const LateColumns& late, std::chrono::steady_clock::time_point until) {
    if (uses_previous_layout(ctx)) return;
    recheck_previous_clients(ctx);
    best_effort(kLog, "search late post triggers", [&] { ensure_late_post_triggers(ctx); });
    remove_previous_post_lists(ctx, late, until);
}

void refuse_search_of_older_layout(Ctx& ctx) {
    // Unread, the search goes on: its lists answer as they can.
    const auto below = check_read(kLog, "layouts", [&] { return layouts_contracted_below(ctx, kPostsSearchArea); });
    if (below && *below > posts_search_layout(ctx)) throw CommandError(std::string(texts::kNewerReleaseInUse));
}

bool search_lists_fold_due(Ctx& ctx) {
    if (posts_search_layout(ctx) < kPostsSearchLayout) return false;
    auto& state = ctx.runtime().states.find_or_emplace<FoldState>();
    std::lock_guard lock(state.mutex);
    if (state.due) return true;
    const auto now = std::chrono::steady_clock::now();
    if (state.read_at && now - *state.read_at < release_cache_time(ctx.settings())) return false;
    state.read_at = now;
    if (layouts_contracted_below(ctx, kPostsSearchArea) <= kPostsTableLayout) return false;
    const auto row = ctx.db().query_one(kTableLayoutGoneSince, readers_delay(ctx).count(),
                                        std::string(kPostsSearchArea), std::int64_t{kPostsTableLayout});
    state.due = row && !row->is_null(0) && row->i64(0) != 0;
    return state.due;
}

}  // namespace qzn
