#include "search/short_grams.hpp"

#include <map>
#include <set>
#include <span>

#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/loop_wakeup.hpp"
#include "core/schema_changes.hpp"
#include "search/internal.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"search"};

// A search is typed a letter at a time, and a text of one or two letters
// (or of letters around a space or a comma) holds none of the pieces the
// posts are listed under. So the index also counts, for every piece of one
// or two characters (any characters), how many posts hold it, and keeps the
// list of those posts while they are few (`kFewShortHolders`): a text one of
// whose pieces no post holds is held by no post; one with a piece held by
// few posts is read through that piece's list; one whose pieces are all
// common is found among the newest posts (bounded, and said when cut).
//
// The counts only grow: a post counted again (its body edited, a walk and
// the queue meeting it both) or deleted only makes a piece common sooner,
// never a list short of a post. A piece's list holds every post that holds
// it for as long as its count is under the bound, once the walk of the
// posts written before the counts (`search_short_fill`) has ended and the
// posts queued since are none. Every writer of posts reaches them: this
// client's writers count their posts themselves; the triggers below queue
// every post written otherwise (by plain SQL, or by a client of an earlier
// release, whose writers know nothing of them and leave that queue as it
// is), and the fill's loop drains the queue.
constexpr std::int64_t kFewShortHolders = 10'000;

constexpr std::string_view kCreateShortCounts =
    "CREATE TABLE IF NOT EXISTS `search_short_counts` (`piece` INT NOT NULL, `posts` INT NOT NULL, PRIMARY KEY "
    "(`piece`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
constexpr std::string_view kCreateShortLists =
    "CREATE TABLE IF NOT EXISTS `search_post_short` (`piece` INT NOT NULL, `post_key` BIGINT NOT NULL, PRIMARY KEY "
    "(`piece`, `post_key`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
constexpr std::string_view kCreateShortQueue =
    "CREATE TABLE IF NOT EXISTS `search_short_pending` (`post_id` INT NOT NULL, PRIMARY KEY (`post_id`)) "
    "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// How far the walk of the posts written before the counts went: those after
// `next_after` are left. Its row is made once the triggers are there, so
// that no post written meanwhile is missed.
constexpr std::string_view kCreateShortFill =
    "CREATE TABLE IF NOT EXISTS `search_short_fill` (`id` TINYINT NOT NULL, `next_after` BIGINT NOT NULL, `done` "
    "TINYINT NOT NULL DEFAULT 0, PRIMARY KEY (`id`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
constexpr std::string_view kStartShortFill =
    "INSERT IGNORE INTO search_short_fill (id, next_after, done) VALUES (1, 0, 0)";
constexpr std::string_view kRestartShortFill =
    "INSERT INTO search_short_fill (id, next_after, done) VALUES (1, 0, 0) ON DUPLICATE KEY UPDATE next_after = 0, "
    "done = 0";

// A post added, or its body or time changed: its id queued (the body
// compared byte for byte).
constexpr std::string_view kShortAdded = "short_pieces_post_added";
constexpr std::string_view kShortChanged = "short_pieces_post_changed";
constexpr std::string_view kCreateShortAdded =
    "CREATE TRIGGER IF NOT EXISTS `short_pieces_post_added` AFTER INSERT ON `posts` FOR EACH ROW INSERT IGNORE INTO "
    "search_short_pending (post_id) VALUES (NEW.id)";
constexpr std::string_view kCreateShortChanged =
    "CREATE TRIGGER IF NOT EXISTS `short_pieces_post_changed` AFTER UPDATE ON `posts` FOR EACH ROW BEGIN IF NOT "
    "(BINARY OLD.content <=> BINARY NEW.content) OR NOT (OLD.created_at <=> NEW.created_at) OR OLD.id <> NEW.id "
    "THEN INSERT IGNORE INTO search_short_pending (post_id) VALUES (NEW.id); END IF; END";

constexpr std::string_view kShortTriggers = "search_short_pieces triggers";

constexpr std::int64_t kShortFillBatch = 1000;
constexpr std::int64_t kShortQueueBatch = 500;
constexpr std::int64_t kFewShortQueued = 20;
constexpr std::size_t kShortPiecesPerStatement = 1000;

// The posts read for their pieces: id, body, time.
constexpr std::string_view kShortPostBodies = "SELECT id, content, UNIX_TIMESTAMP(created_at) FROM posts";

// The count of each of `pieces` there is (none: no post holds it).
std::map<std::int32_t, std::int64_t> short_counts_of(db::Connection& conn, const std::vector<std::int32_t>& pieces) {
    std::map<std::int32_t, std::int64_t> out;
    for (std::size_t at = 0; at < pieces.size(); at += kShortPiecesPerStatement) {
        const auto end = std::min(pieces.size(), at + kShortPiecesPerStatement);
        std::vector<db::Value> values;
        for (auto i = at; i < end; ++i) values.emplace_back(std::int64_t{pieces[i]});
        for (const auto& row :
             conn.query(fmt::format("SELECT piece, posts FROM search_short_counts WHERE piece IN ({})",
                                    db::placeholder_list(values.size())),
                        std::span<const db::Value>(values)))
            out[static_cast<std::int32_t>(row.i64(0))] = row.i64(1);
    }
    return out;
}

// Counts the posts of `rows` (read by kShortPostBodies) in their pieces, and
// lists each under those of its pieces still held by few posts. A piece
// counted past the bound is not written again: its row is a popular one.
void count_short_pieces(Ctx& ctx, db::Connection& conn, const db::Rows& rows) {
    std::map<std::int32_t, std::vector<std::int64_t>> holders;  // a piece's posts' keys
    for (const auto& row : rows) {
        if (row.is_null(1)) continue;
        const auto key = post_key(row.i64(2), row.i64(0));
        for (const auto piece : short_post_pieces(ctx, row.str(1))) holders[piece].push_back(key);
    }
    if (holders.empty()) return;
    std::vector<std::int32_t> pieces;
    for (const auto& [piece, keys] : holders) pieces.push_back(piece);
    const auto counts = short_counts_of(conn, pieces);
    std::vector<std::int32_t> few;
    for (const auto piece : pieces) {
        const auto it = counts.find(piece);
        if (it == counts.end() || it->second < kFewShortHolders) few.push_back(piece);
    }
    // In the pieces' order, so that two writers of the same pieces lock
    // them in one order.
    std::vector<std::pair<std::int32_t, std::int64_t>> listed;
    for (std::size_t at = 0; at < few.size(); at += kShortPiecesPerStatement) {
        const auto end = std::min(few.size(), at + kShortPiecesPerStatement);
        std::string counted = "INSERT INTO search_short_counts (piece, posts) VALUES ";
        std::vector<db::Value> values;
        for (auto i = at; i < end; ++i) {
            const auto& keys = holders[few[i]];
            counted += i == at ? "(?,?)" : ",(?,?)";
            values.emplace_back(std::int64_t{few[i]});
            values.emplace_back(static_cast<std::int64_t>(keys.size()));
            for (const auto key : keys) listed.emplace_back(few[i], key);
        }
        counted += " ON DUPLICATE KEY UPDATE posts = posts + VALUES(posts)";
        conn.exec(counted, std::span<const db::Value>(values));
    }
    for (std::size_t at = 0; at < listed.size(); at += kShortPiecesPerStatement) {
        const auto end = std::min(listed.size(), at + kShortPiecesPerStatement);
        std::string lists = "INSERT IGNORE INTO search_post_short (piece, post_key) VALUES ";
        std::vector<db::Value> values;
        for (auto i = at; i < end; ++i) {
            lists += i == at ? "(?,?)" : ",(?,?)";
            values.emplace_back(std::int64_t{listed[i].first});
            values.emplace_back(listed[i].second);
        }
        conn.exec(lists, std::span<const db::Value>(values));
    }
}

// One batch of the walk of the posts written before the counts; false once
// it is done. The posts are read as committed: one changed since is queued.
bool walk_short_pieces(Ctx& ctx) {
    return db_transaction_step("search short pieces", [&] {
        auto tx = begin_read_committed(ctx);
        const auto state = tx->query_one("SELECT next_after, done FROM search_short_fill WHERE id = 1 FOR UPDATE");
        if (!state || state->i64(1) != 0) return false;
        const auto rows = tx->query(fmt::format("{} WHERE id > ? ORDER BY id LIMIT ?", kShortPostBodies), state->i64(0),
                                    kShortFillBatch);
        count_short_pieces(ctx, *tx, rows);
        if (rows.empty()) {
            tx->exec("UPDATE search_short_fill SET done = 1 WHERE id = 1");
        } else {
            tx->exec("UPDATE search_short_fill SET next_after = ? WHERE id = 1", rows.back().i64(0));
        }
        tx.commit();
        return !rows.empty();
    });
}

// Takes up to `most` queued posts, counted, in one transaction; answers how
// many. The queued rows are locked first: a post changed again meanwhile
// queues itself once this transaction ends.
std::int64_t drain_short_queue(Ctx& ctx, std::int64_t most) {
    return db_transaction_step("search short pieces", [&]() -> std::int64_t {
        auto tx = begin_read_committed(ctx);
        const auto queued = tx->query(
            "SELECT post_id FROM search_short_pending FORCE INDEX (PRIMARY) ORDER BY post_id LIMIT ? FOR UPDATE", most);
        if (queued.empty()) return 0;
        std::vector<db::Value> ids;
        for (const auto& row : queued) ids.emplace_back(row.i64(0));
        const std::span<const db::Value> bound(ids);
        const auto list = db::placeholder_list(ids.size());
        count_short_pieces(ctx, *tx, tx->query(fmt::format("{} WHERE id IN ({})", kShortPostBodies, list), bound));
        tx->exec(fmt::format("DELETE FROM search_short_pending WHERE post_id IN ({})", list), bound);
        tx.commit();
        return static_cast<std::int64_t>(queued.size());
    });
}

}  // namespace

void ensure_short_piece_tables(db::Connection& conn) {
    for (const auto statement : {kCreateShortCounts, kCreateShortLists, kCreateShortQueue, kCreateShortFill})
        exec_schema_change(conn, statement);
}

void ensure_short_piece_triggers(Ctx& ctx) {
    auto& ensured = ctx.ensured();
    if (ensured.is_ensured(kShortTriggers)) return;
    auto guard = ensured.first_run_lock(kShortTriggers);
    if (ensured.is_ensured(kShortTriggers)) return;
    auto conn = ctx.db().acquire();
    const auto shape = read_table_shape(*conn, "posts");
    if (!shape.exists || !shape.column_types.count("content")) return;
    bool made = false;
    for (const auto& [name, sql] :
         {std::pair{kShortAdded, kCreateShortAdded}, std::pair{kShortChanged, kCreateShortChanged}}) {
        if (shape.triggers.count(std::string(name))) continue;
        try {
            exec_schema_change(*conn, sql);
            made = true;
        } catch (const db::DbError& e) {
            if (!is_refused_trigger(e)) throw;
            // Without them the counts are never read as whole: a short text
            // is read from the newest posts.
            kLog.warn("the posts' short pieces are not counted (the account may not make the triggers on posts: {})",
                      e.cause());
            ensured.mark(kShortTriggers);
            return;
        }
    }
    // The posts written before the triggers are walked (again, when they
    // had been taken away).
    conn->exec_text(made ? kRestartShortFill : kStartShortFill);
    ensured.mark(kShortTriggers);
}

void index_post_short_pieces(Ctx& ctx, db::Connection& conn, std::int64_t post_id) {
    count_short_pieces(ctx, conn, conn.query(fmt::format("{} WHERE id = ?", kShortPostBodies), post_id));
    // Only a row found is deleted: a delete that looked for a missing one
    // would lock the gap where other writers' triggers queue theirs.
    if (conn.query_one("SELECT post_id FROM search_short_pending WHERE post_id = ?", post_id))
        conn.exec("DELETE FROM search_short_pending WHERE post_id = ?", post_id);
}

void fill_short_pieces(Ctx& ctx, std::chrono::steady_clock::time_point until) {
    while (std::chrono::steady_clock::now() < until) {
        if (drain_short_queue(ctx, kShortQueueBatch) < kShortQueueBatch) break;
    }
    while (std::chrono::steady_clock::now() < until) {
        if (!walk_short_pieces(ctx)) break;
    }
}

std::optional<ShortPieces> short_piece_lists(Ctx& ctx, std::string_view pattern) {
    const auto state = ctx.db().query_one(
        "SELECT f.done, (SELECT COUNT(*) FROM (SELECT 1 FROM search_short_pending LIMIT ?) q) FROM search_short_fill f "
        "WHERE f.id = 1",
        kFewShortQueued + 1);
    if (!state || state->i64(0) == 0) return std::nullopt;
    if (state->i64(1) > kFewShortQueued) {
        notify_loop_work(ctx);
        return std::nullopt;
    }
    if (state->i64(1) > 0) drain_short_queue(ctx, kFewShortQueued);
    const auto pieces = pattern_short_pieces(ctx, pattern);
    if (pieces.empty() || pieces.size() > kShortPiecesPerStatement) return std::nullopt;
    const std::vector<std::int32_t> all(pieces.begin(), pieces.end());
    auto conn = ctx.db().acquire();
    const auto counts = short_counts_of(*conn, all);
    ShortPieces out;
    for (const auto piece : all) {
        const auto it = counts.find(piece);
        if (it == counts.end()) {
            out.none = true;
            out.lists.clear();
            return out;
        }
        if (it->second < kFewShortHolders) out.lists.push_back(std::int64_t{piece});
    }
    return out;
}

}  // namespace qzn
