#pragma once
// The character index of the searched texts: post bodies, user names,
// nicknames and cities, group names and descriptions, and the places posts
// name. Each text is
// kept as the set of its one-, two- and three-character pieces ("grams"),
// each entry ordered the way its list is read (posts newest first, users by
// name), so a search reads the entries that hold every piece of its text, in
// the order of its page, and checks each candidate with its own LIKE. The
// pieces are taken over the characters as the database compares them (its
// collation's weight of each lower-cased character: case, accents and the
// kana forms it holds equal fall in one piece), so every text the LIKE finds
// holds every piece of the pattern's literal runs.
//
// Every writer of an indexed text calls one of the index_* / forget_*
// functions on the connection of its own transaction; what the index holds
// for a row is made again from the row each time, so a repeated call is
// harmless. Existing rows are filled by `fill_search_index`, in batches;
// until a domain's fill ends, readers scan instead (`search_domain_ready`).
//
// Rows written around the writers (plain SQL) are recorded by triggers on
// their tables in a small queue, which the writers empty of their own rows
// as they index them: a reader that finds a few rows queued indexes them
// before it reads, one that finds more scans, and the fill's loop drains
// the queue in batches.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ctx.hpp"
#include "core/db.hpp"

namespace qzn {

// What an entry indexes.
enum class SearchDomain : std::int8_t {
    PostBody = 1,
    UserName = 2,
    UserNickname = 3,
    UserCity = 4,
    GroupName = 5,
    PostCity = 6,
    PostCountry = 7,
    GroupDescription = 8,
    PartyTitle = 9,
    // No entries of its own: the fill that adds the posts' phrase windows
    // to the pieces written before them.
    PostPhrases = 10,
};

// The index's tables, made once per process on a connection of their own (so
// a writer may call in the middle of its transaction).
void ensure_search_index(Ctx& ctx);
// The triggers that queue the rows written around the writers, made once
// their tables have the columns they watch (never in the middle of a
// writer's transaction: a trigger waits for every open use of its table).
// An account that may not make triggers keeps the index as its writers
// leave it, logged once.
void ensure_search_index_triggers(Ctx& ctx);

// A post written or edited: its body's pieces and, the first time, its place
// in the counts of public posts per city and per country. Only public posts
// outside channels and not seeded are indexed (the only ones searched).
void index_post_for_search(Ctx& ctx, db::Connection& conn, std::int64_t post_id);
// A post about to be deleted (or deleted): its pieces and its counts go.
void forget_post_for_search(Ctx& ctx, db::Connection& conn, std::int64_t post_id);
// A user created or whose name, nickname or city changed.
void index_user_for_search(Ctx& ctx, db::Connection& conn, std::int64_t user_id);
void forget_user_for_search(Ctx& ctx, db::Connection& conn, std::int64_t user_id);
// A group created, renamed or whose description changed.
void index_group_for_search(Ctx& ctx, db::Connection& conn, std::string_view group_id);
void forget_group_for_search(Ctx& ctx, db::Connection& conn, std::string_view group_id);
// A party created, retitled or whose visibility changed: only public
// parties' titles are indexed, newest first (by creation, then id).
void index_party_for_search(Ctx& ctx, db::Connection& conn, std::int64_t party_id);
void forget_party_for_search(Ctx& ctx, db::Connection& conn, std::int64_t party_id);

// Whether the index answers for every row of `domain`: its fill ended, and
// the rows of its table queued by the triggers are none, or few enough to
// be indexed now (they are, before this answers).
bool search_domain_ready(Ctx& ctx, SearchDomain domain);

// One pass of the fill: indexes existing posts, users and groups in batches
// for a few seconds, then the queued rows, and leaves the rest to the next
// pass. Resumes where the last batch that committed ended.
void fill_search_index(Ctx& ctx);
// Whether the fill has rows left, rows are queued, the posts' lists of the
// previous layout are due a look (whether its clients are gone) or to be
// taken away, or a client of that layout was seen lately while its own fill
// has rows left (the loop's work condition).
inline constexpr std::string_view kSearchFillWork =
    "EXISTS (SELECT 1 FROM search_index_fill WHERE done = 0 AND domain <> 1) OR EXISTS (SELECT 1 FROM "
    "search_index_pending) OR EXISTS (SELECT 1 FROM search_post_layout WHERE done = 0 OR (recheck_at <= "
    "UTC_TIMESTAMP(3) AND (contracted = 0 OR EXISTS (SELECT 1 FROM search_grams WHERE domain = 1)))) OR (EXISTS "
    "(SELECT 1 FROM search_index_fill WHERE domain = 1 AND done = 0) AND EXISTS (SELECT 1 FROM client_releases "
    "WHERE posts_search_layout = 1 AND seen_at > UTC_TIMESTAMP(3) - INTERVAL 1 DAY))";
// Sets the fill back to the start, so it walks every row again (after rows
// were written around the writers); the walk adding the posts' phrase
// windows, once ended, stays so.
void restart_search_index_fill(Ctx& ctx);

// Refuses a search on a database whose posts' index a newer release took
// away from the layout this client reads: "Une version plus récente de
// Qu3nzo utilise cette base : mets à jour le client.", rather than lists
// that would be empty or wrong.
void refuse_search_of_older_layout(Ctx& ctx);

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

// The entries of `domain` that hold every gram of `grams` (not empty), in
// order, read by seeking each list to the highest entry seen so far: what
// is read follows what is found. `next` answers up to `count` more entries,
// fewer only at the end.
class SearchWalk {
public:
    // The posts' lists of the current layout.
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
        bool exhausted = false;  // nothing after the buffer
        std::int64_t ahead = 0;  // entries asked by the last read
        std::size_t served = 0;  // seeks answered from the buffer since
    };
    // The list's first entry at or after `target`, or none; a read of the
    // list asks for `ahead` entries.
    std::optional<SearchEntry> seek(List& list, const SearchEntry& target, std::int64_t ahead);

    db::Connection& conn_;
    SearchDomain domain_;
    bool post_table_ = false;  // the posts' lists are read in their own table
    std::vector<List> lists_;
    SearchEntry from_;  // the next entry may be this one or later
    bool done_ = false;
    std::int64_t rows_read_ = 0;
};

// The row keys of the entries, as the index writes them: a post's (so that
// the newest of one second come first), and a user's or a place's id.
std::string search_post_ref(std::int64_t post_id);
std::int64_t search_post_id(std::string_view ref);
std::string search_user_ref(std::int64_t user_id);
std::int64_t search_user_id(std::string_view ref);
std::string search_party_ref(std::int64_t party_id);
std::int64_t search_party_id(std::string_view ref);

}  // namespace qzn
