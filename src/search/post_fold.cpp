// The fold of the posts' lists (see post_blocks.hpp): the end of the table
// layout, the triggers that record what posts leave behind, and the batches
// that move tail rows into the blocks.
#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <set>

#include "core/client_releases.hpp"
#include "core/db_steps.hpp"
#include "core/leases.hpp"
#include "core/log.hpp"
#include "core/schema_changes.hpp"
#include "search/internal.hpp"
#include "search/layouts.hpp"
#include "search/post_blocks.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"search"};

// A block is cut once it holds more than the most keys, into blocks of
// about the second number (two halves of a block just past the most).
constexpr std::size_t kMostBlockKeys = 512;
constexpr std::size_t kBlockKeys = 384;
// The posts' walk joins a batch's entries of a piece to its top block
// only while that block holds fewer keys than this, else gives them a
// block of their own: a batch then rewrites a few short blocks at most,
// not each list's growing top block, whose bytes grew with the index.
constexpr std::size_t kWalkJoinKeys = 128;

// A batch stays small enough for a cluster to certify at once.
constexpr std::int64_t kFoldRows = 4000;
constexpr std::int64_t kFoldRecords = 200;
constexpr auto kFoldPass = std::chrono::seconds(4);

// What a post leaves behind when the key or the body its rows were made
// from change or its row goes (a post counted again gets a new row).
struct UnfoldTrigger {
    std::string_view name;
    std::string_view sql;
};
constexpr UnfoldTrigger kUnfoldTriggers[] = {
    {"search_post_unfold_changed",
     "CREATE TRIGGER IF NOT EXISTS `search_post_unfold_changed` AFTER UPDATE ON `search_posts` FOR EACH ROW IF "
     "OLD.body_key IS NOT NULL AND (NOT (NEW.body_key <=> OLD.body_key) OR NOT (NEW.body <=> OLD.body)) THEN INSERT "
     "INTO search_post_unfolds (post_id, old_key, old_body) VALUES (OLD.post_id, OLD.body_key, OLD.body); END IF"},
    {"search_post_unfold_gone",
     "CREATE TRIGGER IF NOT EXISTS `search_post_unfold_gone` AFTER DELETE ON `search_posts` FOR EACH ROW IF "
     "OLD.body_key IS NOT NULL THEN INSERT INTO search_post_unfolds (post_id, old_key, old_body) VALUES "
     "(OLD.post_id, OLD.body_key, OLD.body); END IF"},
};
constexpr std::string_view kUnfoldTriggersMade = "search post unfold triggers";
constexpr std::string_view kUnfoldTriggersRefused = "search post unfold triggers refused";

constexpr std::string_view kRecords =
    "SELECT id, post_id, old_key, old_body FROM search_post_unfolds ORDER BY id LIMIT ? FOR UPDATE";
constexpr std::string_view kTailBatch =
    "SELECT gram, post_key FROM search_post_grams FORCE INDEX (PRIMARY) WHERE gram >= ? ORDER BY gram, post_key "
    "LIMIT ? FOR UPDATE";
// The block a key falls in (the one of the highest lowest key at or below
// it), and the lowest block of a piece.
constexpr std::string_view kOwnerBlock =
    "SELECT low_key, post_keys FROM search_post_blocks FORCE INDEX (PRIMARY) WHERE gram = ? AND low_key <= ? ORDER BY "
    "low_key DESC LIMIT 1 FOR UPDATE";
constexpr std::string_view kLowestBlock =
    "SELECT low_key, post_keys FROM search_post_blocks FORCE INDEX (PRIMARY) WHERE gram = ? ORDER BY low_key LIMIT 1 "
    "FOR UPDATE";

constexpr std::size_t kBlocksPerStatement = 100;

// What this client last read of whether the table layout may be given up.
struct TableLayoutEnd {
    std::mutex mutex;
    bool recorded = false;
    std::optional<std::chrono::steady_clock::time_point> next_look;
};

// Records that the table layout is gone once no client of it was seen for
// the window (at once on a database where none ever ran), and only once
// the layout before it is gone: its clients read the lowest layout kept.
void give_up_table_layout(Ctx& ctx) {
    if (posts_search_layout(ctx) < kPostsSearchLayout) return;
    auto& state = ctx.runtime().states.find_or_emplace<TableLayoutEnd>();
    std::lock_guard lock(state.mutex);
    const auto now = std::chrono::steady_clock::now();
    if (state.recorded || (state.next_look && now < *state.next_look)) return;
    const auto below = layouts_contracted_below(ctx, kPostsSearchArea);
    if (below > kPostsTableLayout) {
        state.recorded = true;
        return;
    }
    state.next_look = now + release_cache_time(ctx.settings());
    if (below < kPostsTableLayout) return;
    const auto window = std::chrono::duration_cast<std::chrono::microseconds>(ctx.settings().release_window).count();
    const auto seen = db_transaction_step("search fold", [&] {
        auto tx = ctx.db().begin();
        const auto seen = posts_layout_sighting(*tx, kPostsTableLayout, ctx.settings().release_heartbeat);
        if (!seen.last_seen || *seen.last_seen < seen.now - window)
            record_layout_contraction(*tx, kPostsSearchArea, kPostsSearchLayout);
        tx.commit();
        return seen;
    });
    if (!seen.last_seen || *seen.last_seen < seen.now - window) {
        state.recorded = true;
    } else {
        state.next_look = now + std::chrono::microseconds(*seen.last_seen + window - seen.now);
    }
}

// What this client found of the table layout's readers once it was given
// up (see tail_readers_gone).
struct TailReaders {
    std::mutex mutex;
    bool gone = false;
    std::optional<std::chrono::steady_clock::time_point> next_look;
};

constexpr std::string_view kTableLayoutGiven = "SELECT below_layout > ? FROM layout_contractions WHERE area = ?";
constexpr std::chrono::seconds kTailReadersLook{1};

// Whether no client reads the tail alone any more, read before the readers'
// delay is over. A client of the table layout writes its release's row
// before it first reads whether its layout is gone; one that read it still
// there did so before the contraction was written, so its row was written
// before that too. A look that comes after the contraction (the begin
// waiting, on a cluster, for every write set certified before it) and finds
// no client of the layout within the window shows that none read it still
// kept: the blocks are written at once, where the delay held them a minute
// on every first start. Known once, kept: its clients that start later read
// that it is gone.
bool tail_readers_gone(Ctx& ctx) {
    if (posts_search_layout(ctx) < kPostsSearchLayout) return false;
    // Looked for only once this client knows the layout given up (it gave
    // it up, or read so), so for the minute of the readers' delay at most.
    {
        auto& end = ctx.runtime().states.find_or_emplace<TableLayoutEnd>();
        std::lock_guard lock(end.mutex);
        if (!end.recorded) return false;
    }
    auto& state = ctx.runtime().states.find_or_emplace<TailReaders>();
    std::lock_guard lock(state.mutex);
    if (state.gone) return true;
    const auto now = std::chrono::steady_clock::now();
    if (state.next_look && now < *state.next_look) return false;
    state.next_look = now + kTailReadersLook;
    const auto window = std::chrono::duration_cast<std::chrono::microseconds>(ctx.settings().release_window).count();
    state.gone = db_transaction_step("search fold", [&] {
        db::CausalBegins causal;
        auto tx = ctx.db().begin();
        const auto given =
            tx->query_one(kTableLayoutGiven, std::int64_t{kPostsTableLayout}, std::string(kPostsSearchArea));
        bool none = false;
        if (given && given->i64(0) != 0) {
            const auto seen = posts_layout_sighting(*tx, kPostsTableLayout, ctx.settings().release_heartbeat);
            none = !seen.last_seen || *seen.last_seen < seen.now - window;
        }
        tx.commit();
        return none;
    });
    return state.gone;
}

// Whether the posts' lists take blocks: no client reads the tail alone.
bool post_blocks_writable(Ctx& ctx) {
    return search_lists_fold_due(ctx) || tail_readers_gone(ctx);
}

// The blocks of one piece a batch changes, by their lowest key, with their
// keys newest first.
using Blocks = std::map<std::int64_t, std::vector<std::int64_t>>;

std::vector<std::int64_t> keys_of(const db::Row& row) {
    return decode_post_keys(text_of(row.blob(1)));
}

// The top block of each piece (its highest lowest key), read for all the
// pieces of a batch at once: most keys a batch moves are newer than every
// key of their piece, or of a piece with no block yet.
using TopBlocks = std::map<std::int32_t, std::pair<std::int64_t, std::vector<std::int64_t>>>;

// With `below`, the top block among those whose lowest key is at or below
// it. Each piece's is one read down its end of the primary key, whatever
// the blocks it holds (a grouped maximum over a list of pieces reads every
// block of each, which grows with the lists).
TopBlocks top_blocks(db::Connection& conn, const std::set<std::int32_t>& pieces,
                     std::optional<std::int64_t> below = std::nullopt) {
    constexpr std::size_t kPiecesPerStatement = 200;
    TopBlocks out;
    const std::vector<std::int32_t> list(pieces.begin(), pieces.end());
    const std::string_view one =
        below ? "(SELECT gram, low_key, post_keys FROM search_post_blocks FORCE INDEX (PRIMARY) WHERE gram = ? AND "
                "low_key <= ? ORDER BY low_key DESC LIMIT 1 FOR UPDATE)"
              : "(SELECT gram, low_key, post_keys FROM search_post_blocks FORCE INDEX (PRIMARY) WHERE gram = ? ORDER "
                "BY low_key DESC LIMIT 1 FOR UPDATE)";
    for (std::size_t at = 0; at < list.size(); at += kPiecesPerStatement) {
        const auto end = std::min(list.size(), at + kPiecesPerStatement);
        std::string sql;
        std::vector<db::Value> values;
        for (auto i = at; i < end; ++i) {
            if (i != at) sql += " UNION ALL ";
            sql += one;
            values.emplace_back(std::int64_t{list[i]});
            if (below) values.emplace_back(*below);
        }
        for (const auto& row : conn.query(sql, std::span<const db::Value>(values)))
            out[static_cast<std::int32_t>(row.i64(0))] = {row.i64(1), decode_post_keys(text_of(row.blob(2)))};
    }
    return out;
}

// Reads the blocks the keys (newest first) fall in; answers, for each key,
// the lowest key of its block (none: a new block).
std::vector<std::optional<std::int64_t>> owners(db::Connection& conn, std::int32_t gram,
                                                const std::vector<std::int64_t>& keys, const TopBlocks& tops,
                                                Blocks& blocks) {
    std::vector<std::optional<std::int64_t>> out(keys.size());
    const auto top = tops.find(gram);
    // A piece with no block: every key starts one.
    if (top == tops.end()) return out;
    blocks.emplace(top->second.first, top->second.second);
    std::size_t i = 0;
    for (; i < keys.size() && keys[i] >= top->second.first; ++i) out[i] = top->second.first;
    while (i < keys.size()) {
        auto row = conn.query_one(kOwnerBlock, std::int64_t{gram}, keys[i]);
        if (!row) {
            // Below every block: into the lowest.
            row = conn.query_one(kLowestBlock, std::int64_t{gram});
            if (!row) break;
            const auto low = row->i64(0);
            if (!blocks.contains(low)) blocks.emplace(low, keys_of(*row));
            for (; i < keys.size(); ++i) out[i] = low;
            break;
        }
        const auto low = row->i64(0);
        if (!blocks.contains(low)) blocks.emplace(low, keys_of(*row));
        for (; i < keys.size() && keys[i] >= low; ++i) out[i] = low;
    }
    return out;
}

// Newest first, in blocks of at most `kMostBlockKeys`, cut evenly.
std::vector<std::vector<std::int64_t>> cut_blocks(const std::vector<std::int64_t>& keys) {
    std::vector<std::vector<std::int64_t>> out;
    if (keys.empty()) return out;
    const auto parts = keys.size() <= kMostBlockKeys ? 1 : (keys.size() + kBlockKeys - 1) / kBlockKeys;
    for (std::size_t p = 0; p < parts; ++p) {
        const auto from = keys.size() * p / parts, to = keys.size() * (p + 1) / parts;
        out.emplace_back(keys.begin() + static_cast<std::ptrdiff_t>(from),
                         keys.begin() + static_cast<std::ptrdiff_t>(to));
    }
    return out;
}

struct BlockWrites {
    std::vector<std::pair<std::int32_t, std::int64_t>> gone;  // piece, lowest key
    std::vector<std::pair<std::int32_t, std::vector<std::int64_t>>> made;
};

// The changes of one piece: the keys its posts left, then those its tail
// rows bring (a key both left and brought is the post's again).
void change_piece(db::Connection& conn, std::int32_t gram, const std::set<std::int64_t>& left,
                  const std::set<std::int64_t>& brought, const TopBlocks& tops, BlockWrites& writes) {
    std::set<std::int64_t> all(left.begin(), left.end());
    all.insert(brought.begin(), brought.end());
    const std::vector<std::int64_t> keys(all.rbegin(), all.rend());
    Blocks blocks;
    const auto owner = owners(conn, gram, keys, tops, blocks);
    // Each block's keys as a set, with the new blocks' under no key.
    std::map<std::optional<std::int64_t>, std::set<std::int64_t>> changed;
    for (const auto& [low, held] : blocks) changed[low].insert(held.begin(), held.end());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        auto& held = changed[owner[i]];
        if (brought.contains(keys[i])) {
            held.insert(keys[i]);
        } else {
            held.erase(keys[i]);
        }
    }
    for (const auto& [low, held] : changed) {
        const std::vector<std::int64_t> newest_first(held.rbegin(), held.rend());
        // A block the batch leaves as it was (a record of a post whose
        // entries were all still in the tail) is not written again.
        if (low && blocks.at(*low) == newest_first) continue;
        if (low) writes.gone.emplace_back(gram, *low);
        for (auto& part : cut_blocks(newest_first)) writes.made.emplace_back(gram, std::move(part));
    }
}

// A block made again under the lowest key of one that goes (a list grown
// above its lowest key) is written over it in place; the other blocks that
// go are deleted, the other new ones inserted.
void write_blocks(db::Connection& conn, const BlockWrites& writes) {
    std::set<std::pair<std::int32_t, std::int64_t>> replaced;
    for (const auto& [gram, keys] : writes.made) replaced.emplace(gram, keys.back());
    std::vector<std::pair<std::int32_t, std::int64_t>> deleted;
    for (const auto& block : writes.gone) {
        if (!replaced.contains(block)) deleted.push_back(block);
    }
    const std::set<std::pair<std::int32_t, std::int64_t>> gone(writes.gone.begin(), writes.gone.end());
    for (std::size_t at = 0; at < deleted.size(); at += kBlocksPerStatement) {
        const auto end = std::min(deleted.size(), at + kBlocksPerStatement);
        std::string sql = "DELETE FROM search_post_blocks WHERE ";
        std::vector<db::Value> values;
        for (auto i = at; i < end; ++i) {
            sql += i == at ? "(gram = ? AND low_key = ?)" : " OR (gram = ? AND low_key = ?)";
            values.emplace_back(std::int64_t{deleted[i].first});
            values.emplace_back(deleted[i].second);
        }
        conn.exec(sql, std::span<const db::Value>(values));
    }
    // Each statement either inserts new blocks or writes over blocks that
    // go, so that a block met by mistake under a taken key fails the batch
    // rather than being lost.
    for (const bool over : {false, true}) {
        std::vector<const std::pair<std::int32_t, std::vector<std::int64_t>>*> made;
        for (const auto& block : writes.made) {
            if (gone.contains({block.first, block.second.back()}) == over) made.push_back(&block);
        }
        for (std::size_t at = 0; at < made.size(); at += kBlocksPerStatement) {
            const auto end = std::min(made.size(), at + kBlocksPerStatement);
            std::string sql = "INSERT INTO search_post_blocks (gram, low_key, entries, post_keys) VALUES ";
            std::vector<db::Value> values;
            for (auto i = at; i < end; ++i) {
                const auto& [gram, keys] = *made[i];
                sql += i == at ? "(?,?,?,?)" : ",(?,?,?,?)";
                values.emplace_back(std::int64_t{gram});
                values.emplace_back(keys.back());
                values.emplace_back(static_cast<std::int64_t>(keys.size()));
                values.push_back(blob_of(encode_post_keys(keys)));
            }
            if (over) sql += " ON DUPLICATE KEY UPDATE entries = VALUES(entries), post_keys = VALUES(post_keys)";
            conn.exec(sql, std::span<const db::Value>(values));
        }
    }
}

// The tail rows moved, each found on the primary key (rows written since
// the batch read its own stay).
void delete_tail_rows(db::Connection& conn, const std::map<std::int32_t, std::set<std::int64_t>>& rows) {
    std::string sql;
    std::vector<db::Value> values;
    const auto flush = [&] {
        if (values.empty()) return;
        conn.exec("DELETE FROM search_post_grams WHERE " + sql, std::span<const db::Value>(values));
        sql.clear();
        values.clear();
    };
    for (const auto& [gram, keys] : rows) {
        std::vector<std::int64_t> list(keys.begin(), keys.end());
        for (std::size_t at = 0; at < list.size(); at += kKeysPerStatement) {
            const auto end = std::min(list.size(), at + kKeysPerStatement);
            if (!sql.empty()) sql += " OR ";
            sql += fmt::format("(gram = ? AND post_key IN ({}))", db::placeholder_list(end - at));
            values.emplace_back(std::int64_t{gram});
            for (auto i = at; i < end; ++i) values.emplace_back(list[i]);
            if (values.size() >= kKeysPerStatement) flush();
        }
    }
    flush();
}

}  // namespace

// The walk's entries reach each list at or near its top, above every block
// an earlier batch of the walk left and below the newer posts the writers
// brought since: each piece's entries go into the block whose range they
// fall in (the highest block at or below the batch's highest key, read for
// all the pieces at once), or, when every entry is above its keys and it
// holds more than a few, into blocks of their own, so that a batch writes
// no long block again. Entries below that block find their blocks as the fold's
// do. Blocks stay apart: no two blocks of a piece hold keys in the same
// range, which the reader relies on.
void add_post_block_entries(db::Connection& conn, const std::vector<std::pair<std::int32_t, std::int64_t>>& entries) {
    if (entries.empty()) return;
    // By piece, each piece's keys newest first.
    auto sorted = entries;
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second > b.second;
    });
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::int64_t highest = std::numeric_limits<std::int64_t>::min();
    std::set<std::int32_t> pieces;
    for (const auto& [gram, key] : sorted) {
        highest = std::max(highest, key);
        if (pieces.empty() || *pieces.rbegin() != gram) pieces.insert(pieces.end(), gram);
    }
    const auto tops = top_blocks(conn, pieces, highest);
    static const std::set<std::int64_t> kNone;
    BlockWrites writes;
    for (std::size_t at = 0; at < sorted.size();) {
        const auto gram = sorted[at].first;
        auto end = at;
        std::vector<std::int64_t> keys;  // newest first
        for (; end < sorted.size() && sorted[end].first == gram; ++end) keys.push_back(sorted[end].second);
        at = end;
        const auto top = tops.find(gram);
        if (top == tops.end() || (!top->second.second.empty() && keys.back() > top->second.second.front())) {
            // Above every key of the block below them (or of none): with
            // it while it is short, else into blocks of their own.
            if (top != tops.end() && top->second.second.size() < kWalkJoinKeys) {
                writes.gone.emplace_back(gram, top->second.first);
                keys.insert(keys.end(), top->second.second.begin(), top->second.second.end());
            }
            for (auto& part : cut_blocks(keys)) writes.made.emplace_back(gram, std::move(part));
            continue;
        }
        change_piece(conn, gram, kNone, std::set<std::int64_t>(keys.begin(), keys.end()), tops, writes);
    }
    write_blocks(conn, writes);
}

bool post_walk_writes_blocks(Ctx& ctx) {
    // The layout is given up as soon as it may be (the fold's pass does it
    // too): the walk's first batches do not go into the tail meanwhile.
    give_up_table_layout(ctx);
    return post_blocks_writable(ctx) && ensure_post_unfold_triggers(ctx);
}

bool post_walk_waits_for_blocks(Ctx& ctx) {
    if (ctx.ensured().is_ensured(kUnfoldTriggersRefused)) return false;
    return posts_search_layout(ctx) >= kPostsSearchLayout &&
           layouts_contracted_below(ctx, kPostsSearchArea) > kPostsTableLayout;
}

bool ensure_post_unfold_triggers(Ctx& ctx) {
    auto& ensured = ctx.ensured();
    if (ensured.is_ensured(kUnfoldTriggersMade)) return true;
    if (ensured.is_ensured(kUnfoldTriggersRefused)) return false;
    auto guard = ensured.first_run_lock(kUnfoldTriggersMade);
    if (ensured.is_ensured(kUnfoldTriggersMade)) return true;
    auto conn = ctx.db().acquire();
    for (const auto& trigger : kUnfoldTriggers) {
        if (read_table_shape(*conn, "search_posts").triggers.count(std::string(trigger.name))) continue;
        try {
            exec_schema_change(*conn, trigger.sql);
        } catch (const db::DbError& e) {
            if (!is_refused_trigger(e)) throw;
            // Said once a process: a later start tries again.
            kLog.warn("the posts' lists stay unfolded: the account may not make the triggers on search_posts: {}",
                      e.cause());
            ensured.mark(kUnfoldTriggersRefused);
            return false;
        }
    }
    ensured.mark(kUnfoldTriggersMade);
    return true;
}

FoldBatch fold_post_lists_batch(Ctx& ctx, std::int32_t from_gram, std::int64_t rows, std::int64_t records) {
    return db_transaction_step("search fold", [&] {
        FoldBatch out;
        out.next_gram = from_gram;
        auto tx = begin_read_committed(ctx);
        std::map<std::int32_t, std::set<std::int64_t>> left, brought;
        // What posts left: the pieces of the body they left under its key,
        // but those the post holds under that key still.
        const auto recorded = tx->query(kRecords, records);
        std::vector<db::Value> record_ids;
        if (!recorded.empty()) {
            std::vector<db::Value> posts;
            for (const auto& row : recorded) {
                record_ids.emplace_back(row.i64(0));
                posts.emplace_back(row.i64(1));
            }
            std::map<std::int64_t, std::pair<std::int64_t, std::string>> now;
            for (const auto& row : tx->query(fmt::format("SELECT post_id, body_key, body FROM search_posts WHERE "
                                                         "post_id IN ({}) AND body_key IS NOT NULL",
                                                         db::placeholder_list(posts.size())),
                                             std::span<const db::Value>(posts)))
                now[row.i64(0)] = {row.i64(1), row.is_null(2) ? std::string() : text_of(row.blob(2))};
            for (const auto& row : recorded) {
                const auto key = row.i64(2);
                auto pieces = post_text_grams(ctx, row.is_null(3) ? std::string() : text_of(row.blob(3)));
                if (const auto held = now.find(row.i64(1)); held != now.end() && held->second.first == key) {
                    const auto kept = post_text_grams(ctx, held->second.second);
                    std::erase_if(pieces,
                                  [&](std::int32_t g) { return std::binary_search(kept.begin(), kept.end(), g); });
                }
                for (const auto g : pieces) left[g].insert(key);
            }
        }
        const auto tail = tx->query(kTailBatch, std::int64_t{from_gram}, rows);
        for (const auto& row : tail) brought[static_cast<std::int32_t>(row.i64(0))].insert(row.i64(1));
        if (!tail.empty()) out.next_gram = static_cast<std::int32_t>(tail.back().i64(0));
        BlockWrites writes;
        std::set<std::int32_t> pieces;
        for (const auto& [g, keys] : left) pieces.insert(g);
        for (const auto& [g, keys] : brought) pieces.insert(g);
        static const std::set<std::int64_t> kNone;
        const auto tops = top_blocks(*tx, pieces);
        for (const auto g : pieces) {
            const auto l = left.find(g);
            const auto b = brought.find(g);
            change_piece(*tx, g, l == left.end() ? kNone : l->second, b == brought.end() ? kNone : b->second, tops,
                         writes);
        }
        write_blocks(*tx, writes);
        delete_tail_rows(*tx, brought);
        if (!record_ids.empty())
            tx->exec(fmt::format("DELETE FROM search_post_unfolds WHERE id IN ({})",
                                 db::placeholder_list(record_ids.size())),
                     std::span<const db::Value>(record_ids));
        tx.commit();
        out.rows = static_cast<std::int64_t>(tail.size());
        out.records = static_cast<std::int64_t>(recorded.size());
        return out;
    });
}

void fold_search_post_lists(Ctx& ctx) {
    ctx.require_db();
    ensure_search_index(ctx);
    give_up_table_layout(ctx);
    if (!post_blocks_writable(ctx) || !ensure_post_unfold_triggers(ctx)) return;
    auto from = std::numeric_limits<std::int32_t>::min();
    run_batches_under_lease(ctx.db(), kPostFoldLease, kPostFoldLeaseTtl, kFoldPass, [&] {
        const auto batch = fold_post_lists_batch(ctx, from, kFoldRows, kFoldRecords);
        from = batch.next_gram;
        return batch.rows >= kFoldRows || batch.records >= kFoldRecords;
    });
}

}  // namespace qzn
