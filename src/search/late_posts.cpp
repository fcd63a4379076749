#include <set>

#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/schema_changes.hpp"
#include "search/internal.hpp"
#include "search/walks.hpp"

namespace qzn {

// Once the previous layout is given up, a client of it started again (a user
// who updates late) still writes its posts' lists in `search_grams`
// (domain 1), takes its own posts out of the queue, and takes the counts of
// a post it deletes out of `search_posts` without this layout's rows, so the
// queue never tells this client of them. Triggers record each such post in
// `search_late_posts`: two on `search_grams` for the rows of that domain a
// client adds or takes out, one on `posts` for a post deleted, with what
// this layout's rows of it were made from (read before the late client's
// own statements take that row out). A search indexes the few recorded in
// this client's table before it reads, as it does the queue's, and a loop of
// its own the rest (`drain_search_late_posts`). This client's own
// taking-out of the given-up layout's rows is marked on its connection
// (`OwnPreviousRows`), which the triggers leave alone, and its writers take
// out the record of a post they forget.
//
// The triggers exist only once the layout is given up: until then every
// client of this release writes both layouts, and the rows it writes are no
// one's late posts.

namespace {

constexpr Logger kLog{"search"};

// A ref is the post id's complement, as eight bytes (search_post_ref).
#define QZN_LATE_POST_OF(row) "~CAST(CONV(HEX(" row ".ref), 16, 10) AS UNSIGNED)"

struct LateTrigger {
    std::string_view table;
    std::string_view name;
    std::string_view sql;
};
constexpr LateTrigger kLateTriggers[] = {
    {"search_grams", "search_late_post_added",
     "CREATE TRIGGER IF NOT EXISTS `search_late_post_added` AFTER INSERT ON `search_grams` FOR EACH ROW BEGIN IF "
     "NEW.domain = 1 AND @qzn_search_own_rows IS NULL THEN INSERT IGNORE INTO search_late_posts (post_id) VALUES "
     "(" QZN_LATE_POST_OF("NEW") "); END IF; END"},
    {"search_grams", "search_late_post_removed",
     "CREATE TRIGGER IF NOT EXISTS `search_late_post_removed` AFTER DELETE ON `search_grams` FOR EACH ROW BEGIN IF "
     "OLD.domain = 1 AND @qzn_search_own_rows IS NULL THEN INSERT IGNORE INTO search_late_posts (post_id, body_key, "
     "body) SELECT k.id, (SELECT body_key FROM search_posts WHERE post_id = k.id), (SELECT body FROM search_posts "
     "WHERE post_id = k.id) FROM (SELECT " QZN_LATE_POST_OF("OLD") " AS id) k; END IF; END"},
    // A post deleted once the current layout's rows of it were written:
    // what they were made from, which a late client's own statements take
    // out of `search_posts` after. This client's writers take the record out
    // as they forget the post (forget_posts).
    {"posts", "search_late_post_gone",
     "CREATE TRIGGER IF NOT EXISTS `search_late_post_gone` AFTER DELETE ON `posts` FOR EACH ROW INSERT IGNORE INTO "
     "search_late_posts (post_id, body_key, body) SELECT post_id, body_key, body FROM search_posts WHERE post_id = "
     "OLD.id AND body_key IS NOT NULL"},
};
#undef QZN_LATE_POST_OF

constexpr std::string_view kLateTriggersMade = "search late post triggers";

constexpr std::string_view kLatePosts =
    "SELECT post_id, body_key, body FROM search_late_posts ORDER BY post_id LIMIT ? FOR UPDATE";

}  // namespace

OwnPreviousRows::OwnPreviousRows(db::Connection& conn) : conn_(conn) {
    conn_.exec_text("SET @qzn_search_own_rows = 1");
}

OwnPreviousRows::~OwnPreviousRows() {
    // A connection that failed meanwhile is not given back to the pool.
    try {
        conn_.exec_text("SET @qzn_search_own_rows = NULL");
    } catch (const db::DbError&) {
    }
}

void ensure_late_post_triggers(Ctx& ctx) {
    if (uses_previous_layout(ctx)) return;
    auto& ensured = ctx.ensured();
    // Read at most once per the releases' cache time until it is given up.
    if (ensured.is_ensured(kLateTriggersMade) || keeps_previous_layout(ctx)) return;
    auto guard = ensured.first_run_lock(kLateTriggersMade);
    if (ensured.is_ensured(kLateTriggersMade)) return;
    auto conn = ctx.db().acquire();
    for (const auto& trigger : kLateTriggers) {
        if (read_table_shape(*conn, trigger.table).triggers.count(std::string(trigger.name))) continue;
        try {
            exec_schema_change(*conn, trigger.sql);
        } catch (const db::DbError& e) {
            if (!is_refused_trigger(e)) throw;
            kLog.warn(
                "posts written by clients of the given-up layout are found once the loop takes that layout's rows "
                "out (the account may not make the triggers on {}: {})",
                trigger.table, e.cause());
            break;
        }
    }
    ensured.mark(kLateTriggersMade);
}

void unrecord_late_post(db::Connection& conn, std::int64_t post_id) {
    // Only a record found (by a read that locks nothing) is deleted: a
    // locking read or a delete that looked for a missing one would lock the
    // gap where the triggers of other writers record theirs. The record of
    // a post deleted in the caller's transaction is its own, always seen.
    if (conn.query_one("SELECT post_id FROM search_late_posts WHERE post_id = ?", post_id))
        conn.exec("DELETE FROM search_late_posts WHERE post_id = ?", post_id);
}

std::int64_t drain_late_posts(Ctx& ctx, std::int64_t most) {
    if (uses_previous_layout(ctx)) return 0;
    return db_transaction_step("search late posts", [&]() -> std::int64_t {
        auto tx = begin_read_committed(ctx);
        const auto rows = tx->query(kLatePosts, most);
        if (rows.empty()) return 0;
        std::vector<db::Value> ids;
        std::vector<std::string> refs;
        for (const auto& row : rows) {
            ids.emplace_back(row.i64(0));
            refs.push_back(search_post_ref(row.i64(0)));
        }
        const auto in_list = db::placeholder_list(rows.size());
        // Only this client's own table: the previous layout's rows go.
        const auto met = index_posts(ctx, *tx, fmt::format("WHERE p.id IN ({}) ORDER BY p.id", in_list), ids);
        const std::set<std::int64_t> found(met.begin(), met.end());
        for (const auto& row : rows) {
            const auto id = row.i64(0);
            if (found.contains(id)) continue;
            // A post the late client deleted: what this client's table held
            // of it, recorded before that client took its counts out.
            forget_posts(ctx, *tx, {id});
            if (!row.is_null(1)) forget_post_body(ctx, *tx, row.i64(1), text_of(row.blob(2)));
        }
        {
            OwnPreviousRows own(*tx);
            delete_refs(*tx, SearchDomain::PostBody, refs);
        }
        tx->exec(fmt::format("DELETE FROM search_late_posts WHERE post_id IN ({})", in_list),
                 std::span<const db::Value>(ids));
        tx.commit();
        return static_cast<std::int64_t>(rows.size());
    });
}

}  // namespace qzn

namespace qzn {

void drain_search_late_posts(Ctx& ctx) {
    ctx.require_db();
    ensure_search_index(ctx);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    while (std::chrono::steady_clock::now() < until) {
        if (drain_late_posts(ctx, kPostBatch) < kPostBatch) break;
    }
}

}  // namespace qzn
