#include "search/reader.hpp"

#include <limits>
#include <set>

#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/loop_wakeup.hpp"
#include "core/utf8.hpp"
#include "core/client_releases.hpp"
#include "search/internal.hpp"
#include "search/name_blocks.hpp"
#include "search/post_blocks.hpp"
#include "search/queue.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"search"};

// A reader indexes up to this many queued rows of its table before it reads
// (one short transaction); with more, it scans, and the loop drains them.
constexpr std::int64_t kFewQueued = 20;

// The fill's state of a domain, and how many rows of its table are queued
// (counted up to the bound). Bound: the queue's primary key.
// The state of the walk of the posts' table or of the users' (its fill's
// row: bound its domain last), with the rows of its table queued (counted
// up to the bound): bound the queue's kind and the bound first.
constexpr std::string_view kPostWalkProgress =
    "SELECT l.done, l.next_after, (SELECT COUNT(*) FROM (SELECT 1 FROM search_index_pending FORCE INDEX (PRIMARY) "
    "WHERE kind = ? LIMIT ?) q) FROM search_post_layout l WHERE l.id = 1";
constexpr std::string_view kNamesWalkState =
    "SELECT f.done, f.next_after, (SELECT COUNT(*) FROM (SELECT 1 FROM search_index_pending FORCE INDEX (PRIMARY) "
    "WHERE kind = ? LIMIT ?) q) FROM search_index_fill f WHERE f.domain = ?";

// The accounts' walk by name beside the fill's row, as kNamesWalkState.
constexpr std::string_view kUsersWalkState =
    "SELECT f.done, f.next_after, (SELECT COUNT(*) FROM (SELECT 1 FROM search_index_pending FORCE INDEX (PRIMARY) "
    "WHERE kind = ? LIMIT ?) q), w.name_after, w.weight_after, w.id_after, w.fill_seen FROM search_index_fill f "
    "LEFT JOIN search_name_walk w ON w.id = 1 WHERE f.domain = ?";

constexpr std::string_view kReadyState =
    "SELECT f.done, (SELECT COUNT(*) FROM (SELECT 1 FROM search_index_pending FORCE INDEX (PRIMARY) WHERE kind = ? "
    "LIMIT ?) q) AS queued FROM search_index_fill f WHERE f.domain = ?";

// Entries read ahead from one list at a seek of a walk of several lists. It
// mostly jumps, each list to an entry another list found, and most of a
// longer read is jumped over: at a million posts and accounts, 8 a seek
// read about half the index rows of 32 for the same pages (and fewer than
// reads that grow along a list read on from its end). A walk of one list
// never jumps: each of its reads asks for the entries still wanted.
constexpr std::int64_t kReadAhead = 8;
constexpr std::int64_t kMostReadAhead = 1000;
constexpr std::string_view kSeek =
    "SELECT rank_key, ref FROM search_grams FORCE INDEX (PRIMARY) WHERE domain = ? AND gram = ? AND (rank_key > ? "
    "OR (rank_key = ? AND ref >= ?)) ORDER BY rank_key, ref LIMIT ?";
// The lists of the posts' short pieces, read from the end (the newest
// first).
constexpr std::string_view kSeekShort =
    "SELECT post_key FROM search_post_short FORCE INDEX (PRIMARY) WHERE piece = ? AND post_key <= ? ORDER BY "
    "post_key DESC LIMIT ?";

// The highest key at or after `target` in the posts' order: the entry
// itself, or the one right below it when it stands for the entry after
// (its row key followed by a byte).
std::int64_t post_key_at(const SearchEntry& target) {
    if (target.rank.empty()) return std::numeric_limits<std::int64_t>::max();
    const auto seconds = static_cast<std::int64_t>(~from_big_endian(target.rank));
    const auto key = post_key(seconds, search_post_id(std::string_view(target.ref).substr(0, 8)));
    return target.ref.size() > 8 ? key - 1 : key;
}
}  // namespace

bool search_domain_ready(Ctx& ctx, SearchDomain domain) {
    ensure_search_index(ctx);
    // Without its triggers the index answers as its writers leave it.
    best_effort(kLog, "search triggers", [&] { ensure_search_index_triggers(ctx); });
    auto filled = domain == SearchDomain::GroupDescription || domain == SearchDomain::PartyTitle
                      ? domain
                      : SearchDomain::GroupName;
    if (domain == SearchDomain::PostBody || domain == SearchDomain::PostCity || domain == SearchDomain::PostCountry)
        filled = SearchDomain::PostBody;
    if (domain == SearchDomain::UserName || domain == SearchDomain::UserNickname || domain == SearchDomain::UserCity)
        filled = SearchDomain::UserName;
    const auto kind = queued_kind(domain);
    std::optional<std::pair<bool, std::int64_t>> state;
    if (filled == SearchDomain::PostBody) {
        state = post_domain_state(ctx, domain, kFewQueued + 1);
    } else if (const auto row = ctx.db().query_one(kReadyState, static_cast<std::int64_t>(kind), kFewQueued + 1,
                                                   static_cast<std::int64_t>(filled))) {
        state = std::pair{row->i64(0) != 0, row->i64(1)};
    }
    if (!state || !state->first) return false;
    const auto queued = state->second;
    if (queued == 0) return true;
    if (queued > kFewQueued) {
        // The loop drains them; until then the call scans, exact.
        notify_loop_work(ctx);
        return false;
    }
    drain_queue(ctx, kind, kFewQueued);
    if (kind == Queued::Post) drain_late_posts(ctx, kFewQueued);
    return true;
}

namespace {
// The pieces of `pattern` in the posts' own table (`post_table`), or in the
// lists of `search_grams`.
std::vector<std::int64_t> grams_of_pattern(Ctx& ctx, std::string_view pattern, SearchDomain domain, bool post_table) {
    const auto& table = weights(ctx);
    const auto phrases = post_table && phrases_filled(ctx) ? Phrases::With : Phrases::Without;
    const auto runs = pattern_runs(pattern);
    std::set<std::int64_t> out;
    for (const auto& run : runs) {
        const auto classes = classes_of(table, run);
        const std::span<const std::uint32_t> all(classes);
        if (post_table) {
            add_post_run(post_classes(ctx), all, phrases, out);
        } else if (all.size() >= 3) {
            for (std::size_t i = 0; i + 3 <= all.size(); ++i) out.insert(gram_of(all.subspan(i, 3)));
            add_repeats(all, out);
        } else if (!all.empty()) {
            out.insert(gram_of(all));
        }
    }
    return {out.begin(), out.end()};
}
}  // namespace

std::vector<std::int64_t> pattern_grams(Ctx& ctx, std::string_view pattern, SearchDomain domain) {
    // The previous layout's lists of the posts hold the pieces of every text.
    return grams_of_pattern(ctx, pattern, domain, domain == SearchDomain::PostBody && reads_post_table(ctx));
}

std::vector<std::int64_t> walked_pattern_grams(Ctx& ctx, std::string_view pattern, SearchDomain domain) {
    return grams_of_pattern(ctx, pattern, domain, domain == SearchDomain::PostBody);
}

namespace {
// The state of a walk that runs (its done mark first, its position, then
// the rows of its table queued), when what it passed can be trusted.
std::optional<db::Row> walk_state(Ctx& ctx, SearchDomain domain) {
    ensure_search_index(ctx);
    const auto kind = queued_kind(domain);
    std::optional<db::Row> row;
    if (kind == Queued::Post) {
        // A client of the previous layout writes no posts' table.
        if (uses_previous_layout(ctx)) return std::nullopt;
        row = ctx.db().query_one(kPostWalkProgress, static_cast<std::int64_t>(kind), kFewQueued + 1);
    } else if (kind == Queued::User) {
        row = ctx.db().query_one(kUsersWalkState, static_cast<std::int64_t>(kind), kFewQueued + 1,
                                 static_cast<std::int64_t>(SearchDomain::UserName));
    } else if (kind == Queued::Group) {
        row = ctx.db().query_one(kNamesWalkState, static_cast<std::int64_t>(kind), kFewQueued + 1,
                                 static_cast<std::int64_t>(SearchDomain::GroupName));
    }
    if (!row || row->i64(0) != 0) return std::nullopt;
    if (row->i64(2) > kFewQueued) {
        // The loop drains them; until then nothing passed is trusted.
        notify_loop_work(ctx);
        return std::nullopt;
    }
    if (row->i64(2) > 0) drain_queue(ctx, kind, kFewQueued);
    return row;
}

// Where a walk stands, as the fill keeps it (`next_after`), when the index
// answers for the rows up to it.
std::optional<std::string> walked_key(Ctx& ctx, SearchDomain domain) {
    const auto row = walk_state(ctx, domain);
    if (!row) return std::nullopt;
    return text_of(row->blob(1));
}

std::optional<std::int64_t> through_id(std::string_view key) {
    const auto through = static_cast<std::int64_t>(from_big_endian(key));
    if (through <= 0) return std::nullopt;
    return through;
}
}  // namespace

std::optional<std::int64_t> search_walked_through(Ctx& ctx, SearchDomain domain) {
    const auto key = walked_key(ctx, domain);
    if (!key) return std::nullopt;
    return through_id(*key);
}

// The walk by name holds for the fill's position it last saw, or one
// further on by id: a position gone back (the fill begun again) leaves it
// untrusted until it walks again (see walks.cpp).
UsersWalked search_users_walked(Ctx& ctx) {
    UsersWalked out;
    const auto row = walk_state(ctx, SearchDomain::UserName);
    if (!row) return out;
    const auto position = text_of(row->blob(1));
    if (!row->is_null(3) &&
        name_walk_holds(position, row->is_null(6) ? std::nullopt : std::optional(text_of(row->blob(6))))) {
        out.name = UserNamePlace{text_of(row->blob(3)), text_of(row->blob(4)), row->i64(5)};
        return out;
    }
    out.id = through_id(position);
    return out;
}

std::optional<std::string> search_walked_through_groups(Ctx& ctx) {
    auto key = walked_key(ctx, SearchDomain::GroupName);
    if (!key || key->empty()) return std::nullopt;
    return key;
}

std::int64_t search_post_seconds(const SearchEntry& entry) {
    return static_cast<std::int64_t>(~from_big_endian(entry.rank));
}

SearchWalk::SearchWalk(db::Connection& conn, SearchDomain domain, std::vector<std::int64_t> grams)
    : conn_(conn),
      domain_(domain),
      post_table_(domain == SearchDomain::PostBody),
      short_lists_(domain == SearchDomain::PostShort),
      name_blocks_(has_name_blocks(domain)) {
    for (const auto gram : grams) lists_.push_back(List{gram, {}, 0, false, 0, 0, {}});
    done_ = lists_.empty();
}

SearchWalk::SearchWalk(Ctx& ctx, db::Connection& conn, SearchDomain domain, std::vector<std::int64_t> grams)
    : SearchWalk(conn, domain, std::move(grams)) {
    post_table_ = domain == SearchDomain::PostBody && reads_post_table(ctx);
    // A client of the table layout reads its tail alone, as it did.
    post_blocks_ = posts_search_layout(ctx) >= kPostsSearchLayout;
}

std::optional<SearchEntry> SearchWalk::seek(List& list, const SearchEntry& target, std::int64_t ahead) {
    while (list.at < list.buffer.size() && list.buffer[list.at] < target) ++list.at;
    if (list.at < list.buffer.size()) {
        ++list.served;
        return list.buffer[list.at];
    }
    if (list.exhausted) return std::nullopt;
    // A list whose read was passed entry by entry (lists that hold mostly
    // the same rows, the words of a phrase) reads twice as far each time;
    // one that was jumped over reads a few entries again.
    const bool dense = !list.buffer.empty() && static_cast<std::int64_t>(list.buffer.size()) >= list.ahead &&
                       list.served * 2 >= list.buffer.size();
    list.ahead = dense ? std::min(list.ahead * 2, kMostReadAhead) : ahead;
    list.served = 0;
    ahead = std::max(ahead, list.ahead);
    if (name_blocks_) {
        auto read = read_name_list(conn_, domain_, list.gram, target, ahead);
        rows_read_ += read.rows;
        list.buffer = std::move(read.entries);
        list.folded = std::move(read.folded);
        list.at = 0;
        list.exhausted = read.exhausted;
        if (list.buffer.empty()) return std::nullopt;
        return list.buffer.front();
    }
    list.buffer.clear();
    list.at = 0;
    if (post_table_ && !short_lists_) {
        // The posts' lists: their tail and their blocks (post_blocks.cpp).
        const auto read =
            read_post_list(conn_, static_cast<std::int32_t>(list.gram), post_key_at(target), ahead, post_blocks_);
        rows_read_ += read.rows_read;
        for (const auto key : read.keys)
            list.buffer.push_back(SearchEntry{post_rank(key_seconds(key)), search_post_ref(key_id(key))});
        list.exhausted = !read.more;
        if (list.buffer.empty()) return std::nullopt;
        return list.buffer.front();
    }
    const auto rows = short_lists_
                          ? conn_.query(kSeekShort, list.gram, post_key_at(target), ahead)
                          : conn_.query(kSeek, static_cast<std::int64_t>(domain_), list.gram, blob_of(target.rank),
                                        blob_of(target.rank), blob_of(target.ref), ahead);
    rows_read_ += static_cast<std::int64_t>(rows.size());
    for (const auto& row : rows) {
        if (short_lists_) {
            const auto key = row.i64(0);
            list.buffer.push_back(SearchEntry{post_rank(key_seconds(key)), search_post_ref(key_id(key))});
        } else {
            list.buffer.push_back(SearchEntry{text_of(row.blob(0)), text_of(row.blob(1))});
        }
    }
    list.exhausted = static_cast<std::int64_t>(rows.size()) < ahead;
    if (list.buffer.empty()) return std::nullopt;
    return list.buffer.front();
}

std::vector<SearchEntry> SearchWalk::next(std::size_t count) {
    std::vector<SearchEntry> out;
    // Whether each entry was read from a block in some list: those are
    // answered only while still their account's (name_blocks.hpp).
    std::vector<bool> folded;
    while (!done_ && out.size() < count) {
        // Each list in turn is brought to the highest entry seen; once all
        // of them stand on one entry, it holds every piece.
        auto candidate = from_;
        std::size_t agreed = 0;
        for (std::size_t i = 0;; i = (i + 1) % lists_.size()) {
            const auto ahead =
                lists_.size() == 1
                    ? std::clamp<std::int64_t>(static_cast<std::int64_t>(count - out.size()), 1, kMostReadAhead)
                    : kReadAhead;
            const auto found = seek(lists_[i], candidate, ahead);
            if (!found) {
                done_ = true;
                break;
            }
            if (*found == candidate) {
                ++agreed;
            } else {
                candidate = *found;
                agreed = 1;
            }
            if (agreed == lists_.size()) {
                out.push_back(candidate);
                folded.push_back(std::any_of(lists_.begin(), lists_.end(),
                                             [](const List& l) { return l.at < l.folded.size() && l.folded[l.at]; }));
                // The entry right after it: the same order key, the row key
                // followed by the smallest byte.
                from_ = SearchEntry{candidate.rank, candidate.ref + std::string(1, '\0')};
                break;
            }
        }
        if (done_ || out.size() >= count) keep_current_names(conn_, out, folded);
    }
    return out;
}

}  // namespace qzn
