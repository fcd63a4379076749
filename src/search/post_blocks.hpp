#pragma once
// The posts' lists kept in blocks. A piece's list is the rows of
// `search_post_grams` (the tail: what every writer of either layout writes
// and takes out, one row a piece and post) and its blocks
// (`search_post_blocks`: a row a piece and a few hundred posts, their keys
// delta-encoded newest first), which only the fold writes. The fold moves
// tail rows into the blocks a batch at a time, each batch one transaction,
// and only once no client reads the tail alone (`search_lists_fold_due`).
//
// A writer takes a post's rows out of the tail only; what the fold already
// moved stays in its block. Every writer also writes what a post's rows
// were made from (`search_posts`: `body_key`, `body`), so two triggers on
// that table record the key and body a post leaves behind
// (`search_post_unfolds`), and the fold takes their entries out of the
// blocks. A reader checks the block entries against the post's current key
// while such records wait.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ctx.hpp"
#include "core/db.hpp"

namespace qzn {

// The keys of a block, newest (highest) first, as stored: each key's time
// and id, the first as they are, the next ones as the time gone back and
// the id's change (zig-zag), all as varints. Any 64-bit key comes back as
// it went in.
std::string encode_post_keys(const std::vector<std::int64_t>& newest_first);
// Stops at the first damaged entry (bytes that end inside a varint).
std::vector<std::int64_t> decode_post_keys(std::string_view bytes);

// Up to `ahead` entries of the list of `gram` at or below `at`, newest
// first: the tail read first, then the blocks, merged. An entry moves from
// the tail to the blocks in one transaction and a piece's blocks are read
// in one statement, so an entry moved between the two reads is found in
// the blocks. `more` tells whether entries below the last one may follow.
struct PostListRead {
    std::vector<std::int64_t> keys;
    bool more = false;
    std::int64_t rows_read = 0;
};
PostListRead read_post_list(db::Connection& conn, std::int32_t gram, std::int64_t at, std::int64_t ahead,
                            bool with_blocks = true);

// The fold's loop: records the end of the table layout once none of its
// clients runs, then folds a batch at a time for a few seconds, under a
// lease.
void fold_search_post_lists(Ctx& ctx);
// Whether the layout may be given up or the fold has entries to move.
inline constexpr std::string_view kPostFoldWork =
    "NOT EXISTS (SELECT 1 FROM layout_contractions WHERE area = 'search_posts' AND below_layout > 2) OR EXISTS "
    "(SELECT 1 FROM search_post_unfolds) OR EXISTS (SELECT 1 FROM search_post_grams)";

// One batch of the fold, in one transaction: the records of what posts
// left (up to `records`), then tail rows from `from_gram` on (up to
// `rows`). Answers the tail rows moved and the records taken; the caller
// goes on from `next_gram`.
struct FoldBatch {
    std::int64_t rows = 0;
    std::int64_t records = 0;
    std::int32_t next_gram = 0;
};
FoldBatch fold_post_lists_batch(Ctx& ctx, std::int32_t from_gram, std::int64_t rows, std::int64_t records);
// The blocks have one writer at a time, the holder of this lease: the
// fold, or the posts' walk while it writes them itself.
inline constexpr std::string_view kPostFoldLease = "search_post_fold";
// Renewed after every batch and given back when a pass ends or its client
// stops: a client that ended mid-batch without giving it back (killed, say)
// holds the blocks up for these seconds only, after which another client's
// pass takes them on. Long enough that a batch of a loaded server ends
// well within it.
inline constexpr auto kPostFoldLeaseTtl = std::chrono::seconds(30);

// Whether the posts' walk writes its entries into the blocks (no client
// reads the tail alone, and the fold can take out what posts leave behind)
// rather than into the tail.
bool post_walk_writes_blocks(Ctx& ctx);
// Whether the posts' walk, not writing the blocks yet, waits to write them
// rather than walk into the tail: the layout whose clients read the tail alone is given up, and
// only the delay left to their readers (about a minute) stands between the
// walk and the blocks, which cost it a few writes a post where the tail
// costs it about ninety. Not while the triggers the blocks need are refused.
bool post_walk_waits_for_blocks(Ctx& ctx);
// Adds entries (piece, key) of posts to the blocks, in the caller's
// transaction, under the lease above; each post's entries are written
// once (an entry already held is held once).
void add_post_block_entries(db::Connection& conn, const std::vector<std::pair<std::int32_t, std::int64_t>>& entries);

// Makes the triggers that record what posts leave behind; false when the
// database refuses them (the fold then leaves the lists in the tail).
bool ensure_post_unfold_triggers(Ctx& ctx);

}  // namespace qzn
