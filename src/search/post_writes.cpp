#include "search/post_writes.hpp"

#include <algorithm>
#include <future>
#include <iterator>
#include <map>
#include <set>

#include "search/internal.hpp"
#include "search/post_blocks.hpp"
#include "search/short_grams.hpp"

namespace qzn {

namespace {

// The posts to index, locked: what they hold now is what is written.
std::string post_columns(const LateColumns& late) {
    return fmt::format(
        "SELECT p.id, p.content, UNIX_TIMESTAMP(p.created_at) AS ts, (p.visibility = 'public' AND {} AND "
        "p.qu3nzo_seed_key IS NULL) AS searchable, (sp.post_id IS NOT NULL) AS counted, sp.body_key, sp.body FROM "
        "posts p LEFT JOIN search_posts sp ON sp.post_id = p.id",
        late.channel_id ? "p.channel_id IS NULL" : "1");
}

// A post's rows of `search_post_grams`: the key they were written under
// and the body they were made from.
struct IndexedBody {
    std::int64_t post_id = 0;
    std::optional<std::int64_t> key;
    std::string body;
};

IndexedBody indexed_body(const db::Row& row, std::size_t key_column) {
    IndexedBody out;
    if (row.is_null(key_column)) return out;
    out.key = row.i64(key_column);
    if (!row.is_null(key_column + 1)) out.body = text_of(row.blob(key_column + 1));
    return out;
}

struct PostRow {
    std::int32_t gram;
    std::int64_t key;
    friend auto operator<=>(const PostRow&, const PostRow&) = default;
};

constexpr std::size_t kPostRowsPerStatement = 2000;

// Written in the table's order, so that a batch fills the ends of its lists
// page by page.
void insert_post_grams(db::Connection& conn, std::vector<PostRow> rows) {
    std::sort(rows.begin(), rows.end());
    for (std::size_t at = 0; at < rows.size(); at += kPostRowsPerStatement) {
        const auto end = std::min(rows.size(), at + kPostRowsPerStatement);
        std::string sql = "INSERT IGNORE INTO search_post_grams (gram, post_key) VALUES ";
        std::vector<db::Value> values;
        values.reserve((end - at) * 2);
        for (auto i = at; i < end; ++i) {
            sql += i == at ? "(?,?)" : ",(?,?)";
            values.emplace_back(std::int64_t{rows[i].gram});
            values.emplace_back(rows[i].key);
        }
        conn.exec(sql, std::span<const db::Value>(values));
    }
}

// The rows of one key among `grams`, each found on the primary key.
void delete_post_grams(db::Connection& conn, std::int64_t key, const std::vector<std::int32_t>& grams) {
    for (std::size_t at = 0; at < grams.size(); at += kKeysPerStatement) {
        const auto end = std::min(grams.size(), at + kKeysPerStatement);
        std::vector<db::Value> values{key};
        for (auto i = at; i < end; ++i) values.emplace_back(std::int64_t{grams[i]});
        conn.exec(fmt::format("DELETE g FROM search_post_grams g FORCE INDEX (PRIMARY) WHERE g.post_key = ? AND g.gram "
                              "IN ({})",
                              db::placeholder_list(end - at)),
                  std::span<const db::Value>(values));
    }
}

// What each post's rows are now made from, beside its counts (a post not
// counted yet gets its row here, and its places once counted).
void write_bodies(db::Connection& conn, const std::vector<IndexedBody>& bodies) {
    for (std::size_t at = 0; at < bodies.size(); at += kKeysPerStatement) {
        const auto end = std::min(bodies.size(), at + kKeysPerStatement);
        std::string sql = "INSERT INTO search_posts (post_id, body_key, body) VALUES ";
        std::vector<db::Value> values;
        for (auto i = at; i < end; ++i) {
            sql += i == at ? "(?,?,?)" : ",(?,?,?)";
            values.emplace_back(bodies[i].post_id);
            values.push_back(bodies[i].key ? db::Value{*bodies[i].key} : db::Value{nullptr});
            values.push_back(bodies[i].key ? blob_of(bodies[i].body) : db::Value{nullptr});
        }
        sql += " ON DUPLICATE KEY UPDATE body_key = VALUES(body_key), body = VALUES(body)";
        conn.exec(sql, std::span<const db::Value>(values));
    }
}

// The release before kept the posts' pieces among the other texts' (domain
// 1 of `search_grams`): every piece of one, two and three characters of the
// body and their repeats, ordered as the posts' page, each post's rows found
// on the second key. A client of that release reads them, so they are
// written (beside the posts' own table) for as long as one may run, and by
// a client made to use that layout.

struct PreviousPost {
    std::int64_t id = 0;
    bool counted = false;
};

// Writes the previous layout's lists of the posts `condition` selects
// (locked), as they are now; answers each post read.
std::vector<PreviousPost> write_previous_post_lists(Ctx& ctx, db::Connection& conn, std::string_view condition,
                                                    const std::vector<db::Value>& values, const LateColumns& late) {
    const auto rows =
        conn.query(fmt::format("{} {} FOR UPDATE", post_columns(late), condition), std::span<const db::Value>(values));
    std::vector<std::string> refs;
    std::vector<GramRow> grams;
    std::vector<PreviousPost> out;
    for (const auto& row : rows) {
        const auto id = row.i64(0);
        const auto ref = search_post_ref(id);
        refs.push_back(ref);
        if (row.i64(3) != 0) add_text(ctx, grams, SearchDomain::PostBody, row.str(1), post_rank(row.i64(2)), ref);
        out.push_back({id, row.i64(4) != 0});
    }
    delete_refs(conn, SearchDomain::PostBody, refs);
    insert_grams(conn, grams);
    return out;
}

void forget_previous_post_lists(db::Connection& conn, const std::vector<std::int64_t>& ids) {
    std::vector<std::string> refs;
    for (const auto id : ids) refs.push_back(search_post_ref(id));
    delete_refs(conn, SearchDomain::PostBody, refs);
}

void forget_posts_previous(Ctx& ctx, db::Connection& conn, const std::vector<std::int64_t>& ids) {
    forget_previous_post_lists(conn, ids);
    for (const auto id : ids) {
        const auto counted = conn.query_one(
            "SELECT post_id, city_place, country_place FROM search_posts WHERE post_id = ? FOR UPDATE", id);
        if (counted) uncount_post(ctx, conn, id, *counted, 1);
    }
}

// A post whose rows change: what it holds now, what its rows were made
// from, and the pieces of both.
struct PostChange {
    IndexedBody now;
    IndexedBody was;
    std::vector<std::int32_t> grams;
    std::vector<std::int32_t> old_grams;
};

// From this many posts a batch cuts its bodies on a few threads. A walk's
// batch of thousands of posts spends about a sixth of its time cutting,
// which needs no connection: the threads cut while the batch writes its
// posts' rows, which need no pieces.
constexpr std::size_t kCutOnThreadsFrom = 500;
constexpr unsigned kCutThreads = 3;

// Fills the pieces of each change, running `meanwhile` beside the cutting.
template <typename Meanwhile>
void cut_changes(Ctx& ctx, std::vector<PostChange>& changes, Phrases was_made, Meanwhile&& meanwhile) {
    const auto cut = [&ctx, &changes, was_made](std::size_t from, std::size_t step) {
        for (auto i = from; i < changes.size(); i += step) {
            auto& change = changes[i];
            if (change.now.key) change.grams = post_text_grams(ctx, change.now.body);
            if (change.was.key) change.old_grams = post_text_grams(ctx, change.was.body, was_made);
        }
    };
    if (changes.size() < kCutOnThreadsFrom) {
        cut(0, 1);
        meanwhile();
        return;
    }
    // The tables the cutting reads are loaded here once, not by the threads.
    post_classes(ctx);
    std::vector<std::future<void>> cutting;
    // A failure of `meanwhile` leaves through the futures, which wait for
    // their threads before `changes` goes.
    for (unsigned t = 0; t < kCutThreads; ++t) cutting.push_back(std::async(std::launch::async, cut, t, kCutThreads));
    meanwhile();
    for (auto& done : cutting) done.get();
}

}  // namespace

// Indexes the posts `condition` selects (bound by `values`), locked.
// Answers the ids met. A post counted already is counted again when its
// place or its sight changed. `was_made` tells how the pieces it holds
// were made: the fill of the phrase windows writes the pieces of posts
// whose body is unchanged too.
std::vector<std::int64_t> index_posts(Ctx& ctx, db::Connection& conn, std::string_view condition,
                                      const std::vector<db::Value>& values, const LateColumns& late, Phrases was_made,
                                      EntriesInto into) {
    const auto rows =
        conn.query(fmt::format("{} {} FOR UPDATE", post_columns(late), condition), std::span<const db::Value>(values));
    std::vector<PostChange> changes;
    std::vector<IndexedBody> written;  // each changed or uncounted post's now
    std::vector<std::int64_t> met, counted, uncounted;
    for (const auto& row : rows) {
        const auto id = row.i64(0);
        met.push_back(id);
        IndexedBody now{id, std::nullopt, {}};
        if (row.i64(3) != 0) {
            now.key = post_key(row.i64(2), id);
            now.body = row.str(1);
        }
        auto was = indexed_body(row, 5);
        const bool uncounted_post = row.i64(4) == 0;
        (uncounted_post ? uncounted : counted).push_back(id);
        if (was.key != now.key || was.body != now.body || (was_made == Phrases::Without && now.key)) {
            written.push_back(now);
            changes.push_back({std::move(now), std::move(was), {}, {}});
        } else if (uncounted_post) {
            written.push_back(std::move(now));
        }
    }
    // A post to be counted (again) gets its row with its body, and then its
    // places: a row of the compressed table written once with its body costs
    // a sixth of one written, then grown by it.
    cut_changes(ctx, changes, was_made, [&] {
        recount_moved(ctx, conn, counted, uncounted);
        std::sort(written.begin(), written.end(),
                  [](const IndexedBody& a, const IndexedBody& b) { return a.post_id < b.post_id; });
        write_bodies(conn, written);
    });
    std::vector<PostRow> added;
    for (auto& change : changes) {
        // Only the pieces that changed are written when the key stays.
        std::vector<std::int32_t> gone, come;
        if (change.was.key == change.now.key) {
            std::set_difference(change.old_grams.begin(), change.old_grams.end(), change.grams.begin(),
                                change.grams.end(), std::back_inserter(gone));
            std::set_difference(change.grams.begin(), change.grams.end(), change.old_grams.begin(),
                                change.old_grams.end(), std::back_inserter(come));
        } else {
            gone = std::move(change.old_grams);
            come = std::move(change.grams);
        }
        if (change.was.key) delete_post_grams(conn, *change.was.key, gone);
        for (const auto gram : come) added.push_back({gram, *change.now.key});
    }
    if (into == EntriesInto::Blocks) {
        std::vector<std::pair<std::int32_t, std::int64_t>> entries;
        entries.reserve(added.size());
        for (const auto& row : added) entries.emplace_back(row.gram, row.key);
        add_post_block_entries(conn, entries);
    } else {
        insert_post_grams(conn, std::move(added));
    }
    count_posts(ctx, conn, uncounted);
    return met;
}

// Posts gone (or going): their pieces and their counts go.
void forget_posts(Ctx& ctx, db::Connection& conn, const std::vector<std::int64_t>& ids) {
    for (const auto id : ids) {
        const auto counted = conn.query_one(
            "SELECT post_id, city_place, country_place, body_key, body FROM search_posts WHERE post_id = ? FOR UPDATE",
            id);
        if (!counted) continue;
        const auto was = indexed_body(*counted, 3);
        if (was.key) {
            forget_post_body(ctx, conn, *was.key, was.body);
            unrecord_late_post(conn, id);
        }
        uncount_post(ctx, conn, id, *counted, 1);
    }
}

void forget_post_body(Ctx& ctx, db::Connection& conn, std::int64_t key, std::string_view body) {
    delete_post_grams(conn, key, post_text_grams(ctx, body));
}

// Indexes the posts as a client of the previous layout does: its lists and
// the posts' places. Answers the ids met.
std::vector<std::int64_t> index_posts_previous(Ctx& ctx, db::Connection& conn, std::string_view condition,
                                               const std::vector<db::Value>& values, const LateColumns& late) {
    std::vector<std::int64_t> met, counted, uncounted;
    for (const auto& post : write_previous_post_lists(ctx, conn, condition, values, late)) {
        met.push_back(post.id);
        (post.counted ? counted : uncounted).push_back(post.id);
    }
    recount_moved(ctx, conn, counted, uncounted);
    count_posts(ctx, conn, uncounted);
    return met;
}

// Indexes the posts `condition` selects for a writer (or the queue) in the
// lists this client keeps: the previous layout's only when it uses that
// one, else its own table and, until the previous layout is given up, that
// layout's lists too. Answers the ids met.
std::vector<std::int64_t> index_posts_kept(Ctx& ctx, db::Connection& conn, std::string_view condition,
                                           const std::vector<db::Value>& values) {
    if (uses_previous_layout(ctx)) return index_posts_previous(ctx, conn, condition, values);
    auto met = index_posts(ctx, conn, condition, values);
    if (keeps_previous_layout(ctx)) write_previous_post_lists(ctx, conn, condition, values, {});
    return met;
}

void forget_posts_kept(Ctx& ctx, db::Connection& conn, const std::vector<std::int64_t>& ids) {
    if (uses_previous_layout(ctx)) return forget_posts_previous(ctx, conn, ids);
    forget_posts(ctx, conn, ids);
    if (keeps_previous_layout(ctx)) forget_previous_post_lists(conn, ids);
}

// Each writer indexes its row as it stands in its transaction, so the row
// the triggers queued for its statement is done. A row that is gone keeps
// nothing.
void index_post_for_search(Ctx& ctx, db::Connection& conn, std::int64_t post_id) {
    ensure_for_writer(ctx);
    if (index_posts_kept(ctx, conn, "WHERE p.id = ?", db::params(post_id)).empty())
        forget_posts_kept(ctx, conn, {post_id});
    unqueue(conn, Queued::Post, {queue_key(post_id)});
    index_post_short_pieces(ctx, conn, post_id);
}

void forget_post_for_search(Ctx& ctx, db::Connection& conn, std::int64_t post_id) {
    ensure_for_writer(ctx);
    forget_posts_kept(ctx, conn, {post_id});
    unqueue(conn, Queued::Post, {queue_key(post_id)});
}

}  // namespace qzn
