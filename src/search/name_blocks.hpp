#pragma once
// The accounts' lists (user names, nicknames and cities) kept as posting
// lists: each list of `search_grams` is the list's recent entries (its
// tail), which every writer of every release writes and takes out as
// before, and the rest of the list sits in blocks (`search_name_blocks`):
// a row per piece and run of entries, the run's first entry in the row's
// key and the entries front-coded in one binary column, in the list's
// order. Only the fold (name_fold.hpp) writes the blocks: it moves tail
// entries into them, one transaction a batch.
//
// A block's entry stays there when its account is renamed: the writers
// know nothing of the blocks and write the new entries in the tail. So an
// entry read from a block is answered only while its order key is still
// its account's (`keep_current_names`); one that keeps the key but no
// longer holds the piece (a nickname or city changed) is a candidate the
// caller's own check drops, as every candidate is checked. The fold takes
// such entries out of the blocks it writes.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/db.hpp"
#include "search/reader.hpp"
#include "search/tables.hpp"

namespace qzn {

// Whether the lists of `domain` have blocks (the accounts' three).
bool has_name_blocks(SearchDomain domain);

// A block's entries after its first one (which its row's key holds), each
// written against the one before it: the bytes its order key shares with
// it, then the rest, and the same for its row key, all lengths as
// variable-length numbers. `entries` are in order, the first included.
std::string encode_name_entries(std::span<const SearchEntry> entries);
// The entries of a block whose first is `first`, from the bytes above;
// fails on bytes that are not such a block.
std::vector<SearchEntry> decode_name_entries(const SearchEntry& first, std::string_view bytes, std::size_t count);

// The largest block the fold writes, and the size it cuts a longer run
// into.
inline constexpr std::size_t kMostNameBlockEntries = 160;
inline constexpr std::size_t kNameBlockEntries = 128;
// Cuts `entries` (in order) into the runs of the blocks that hold them.
std::vector<std::span<const SearchEntry>> name_block_runs(std::span<const SearchEntry> entries);

// A block as stored or to be written: its first entry, how many it holds
// and the bytes of the others (`encode_name_entries`).
struct NameBlock {
    SearchEntry first;
    std::size_t count = 0;
    std::string entries;
};
// An entry as `visit_name_entries` and `merge_name_entries` pass it on.
using NameEntryCheck = std::function<bool(std::string_view rank, std::string_view ref)>;
// Calls `visit` on each entry of a block whose first is `first`, in order
// (the first included), until it answers false; fails as
// `decode_name_entries` does.
void visit_name_entries(const SearchEntry& first, std::string_view bytes, std::size_t count,
                        const NameEntryCheck& visit);
// The entries of `stored` (none: a new block) with `added` (in order)
// merged in, an entry of both kept once and those `keep` refuses left out,
// cut into the blocks that hold them (`name_block_runs`). The entries are
// read and written as bytes, each key made once: a batch of the fold
// merges a few entries into each of up to thousands of blocks.
std::vector<NameBlock> merge_name_entries(const NameBlock* stored, std::span<const SearchEntry> added,
                                          const NameEntryCheck& keep);

// One read of a list of the accounts: its entries at or after `target`,
// the tail's and the blocks', merged in order, read in one statement (one
// view of the rows: an entry the fold moves is met once, in the tail or in
// its block). `folded[i]` says that entry i was read from a block only.
// `exhausted` says that nothing follows in either.
struct NameListRead {
    std::vector<SearchEntry> entries;
    std::vector<bool> folded;
    bool exhausted = false;
    std::int64_t rows = 0;
};
NameListRead read_name_list(db::Connection& conn, SearchDomain domain, std::int64_t gram, const SearchEntry& target,
                            std::int64_t ahead);

// Takes out of `entries` those read from a block (`folded`) whose account
// is gone or has another order key now (renamed since they were folded);
// those kept are marked checked.
void keep_current_names(db::Connection& conn, std::vector<SearchEntry>& entries, std::vector<bool>& folded);

}  // namespace qzn
