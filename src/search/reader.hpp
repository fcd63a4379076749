#pragma once
// The reader of the search index: whether a domain answers for every row,
// the pieces of a pattern, and the walk of the lists that hold them all.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "search/tables.hpp"

namespace qzn {

// Whether the index answers for every row of `domain`: its fill ended, and
// the rows of its table queued by the triggers are none, or few enough to
// be indexed now (they are, before this answers).
bool search_domain_ready(Ctx& ctx, SearchDomain domain);

// An entry of a list: its order key and the row it names.
struct SearchEntry {
    std::string rank;
    std::string ref;
    friend bool operator==(const SearchEntry&, const SearchEntry&) = default;
    friend auto operator<=>(const SearchEntry& a, const SearchEntry& b) {
        if (auto c = a.rank.compare(b.rank); c != 0) return c <=> 0;
        return a.ref.compare(b.ref) <=> 0;
    }
};

// The pieces of `domain` every text that a LIKE `pattern` matches holds
// (the pattern written as given: "%" and "_" are wildcards, "\" escapes);
// empty when its literal runs are none, or for the posts' bodies when they
// hold no piece the bodies are listed under (then the newest posts are
// read, which find the page of so common a text).
std::vector<std::int64_t> pattern_grams(Ctx& ctx, std::string_view pattern, SearchDomain domain);
// The same for the lists the walk of `domain` writes (for the posts, their
// own table), whichever lists the search reads once the walk has ended.
std::vector<std::int64_t> walked_pattern_grams(Ctx& ctx, std::string_view pattern, SearchDomain domain);

// Where the walk of the posts' or the users' table stands while it runs:
// the last id it has passed, up to which the index answers for every row
// (the few rows queued meanwhile indexed first). Nothing when the walk has
// ended (`search_domain_ready` tells then), has passed no row yet, or the
// rows queued are too many to trust what the lists hold of them.
std::optional<std::int64_t> search_walked_through(Ctx& ctx, SearchDomain domain);
// The same for the accounts, whose walk goes in their names' order: every
// account up to a place in that order (`name`); or, walked by id (by a
// client of an earlier release, or on a database without the names'
// index), the ids up to `id`. Neither when nothing passed is trusted.
struct UsersWalked {
    std::optional<UserNamePlace> name;
    std::optional<std::int64_t> id;
};
UsersWalked search_users_walked(Ctx& ctx);
// The same for the groups' names, whose walk goes by the groups' text ids:
// the last id it has passed.
std::optional<std::string> search_walked_through_groups(Ctx& ctx);

// The time (seconds since 1970) of the post an entry of the posts' lists
// names.
std::int64_t search_post_seconds(const SearchEntry& entry);

// The entries of `domain` that hold every gram of `grams` (not empty), in
// order, read by seeking each list to the highest entry seen so far: what
// is read follows what is found. `next` answers up to `count` more entries,
// fewer only at the end.
class SearchWalk {
public:
    // The posts' lists of the current layout (or, for `PostShort`, those
    // of their short pieces).
    SearchWalk(db::Connection& conn, SearchDomain domain, std::vector<std::int64_t> grams);
    // The posts' lists this client reads now (those `search_domain_ready`
    // and `pattern_grams` chose).
    SearchWalk(Ctx& ctx, db::Connection& conn, SearchDomain domain, std::vector<std::int64_t> grams);
    std::vector<SearchEntry> next(std::size_t count);
    // Index rows read so far.
    std::int64_t rows_read() const { return rows_read_; }

private:
    struct List {
        std::int64_t gram = 0;
        std::vector<SearchEntry> buffer;  // read ahead, in order
        std::size_t at = 0;
        bool exhausted = false;    // nothing after the buffer
        std::int64_t ahead = 0;    // entries asked by the last read
        std::size_t served = 0;    // seeks answered from the buffer since
        std::vector<bool> folded;  // the buffer's entries read from a block only
    };
    // The list's first entry at or after `target`, or none; a read of the
    // list asks for `ahead` entries.
    std::optional<SearchEntry> seek(List& list, const SearchEntry& target, std::int64_t ahead);

    db::Connection& conn_;
    SearchDomain domain_;
    bool post_table_ = false;   // the posts' lists are read in their own table
    bool short_lists_ = false;  // the lists of the posts' short pieces
    bool name_blocks_ = false;  // the accounts' lists, tail and blocks
    bool post_blocks_ = true;   // the posts' lists have blocks beside their tail
    std::vector<List> lists_;
    SearchEntry from_;  // the next entry may be this one or later
    bool done_ = false;
    std::int64_t rows_read_ = 0;
};

}  // namespace qzn
