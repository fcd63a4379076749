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
// The search's files, one a concern: the tables (here), the pieces of a
// text (text_grams.cpp), the writes of posts (post_writes.hpp) and of names,
// groups and parties (name_writes.hpp), the posts' counts per place
// (place_counts.cpp), the queue and its triggers (queue.hpp), the fills
// (walks.hpp), the posts' layouts across releases (layouts.hpp), the
// reader (reader.hpp) and the posts' lists in blocks with their fold
// (post_blocks.hpp, post_fold.cpp).
#include <cstdint>
#include <string>
#include <string_view>

#include "core/ctx.hpp"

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
    // No entries in `search_grams`: the lists of the posts' pieces of one
    // and two characters that few posts hold (`search_post_short`).
    PostShort = 11,
};

// A user's place in the names' order: his name, its weight as the lists
// keep it (their `rank_key`), then his id.
struct UserNamePlace {
    std::string name;
    std::string weight;
    std::int64_t id = 0;
};

// The index's tables, made once per process on connections of their own.
// Every command that indexes or forgets a row calls it before its
// transaction opens: run from inside that transaction, the first set-up
// would wait for the locks the transaction holds (the written row, a
// table's metadata behind another client's schema change) until the lock
// wait gives up. The writes call it again as a safety net.
void ensure_search_index(Ctx& ctx);

// The row keys of the entries, as the index writes them: a post's (so that
// the newest of one second come first), and a user's or a place's id.
std::string search_post_ref(std::int64_t post_id);
std::int64_t search_post_id(std::string_view ref);
std::string search_user_ref(std::int64_t user_id);
std::int64_t search_user_id(std::string_view ref);
std::string search_party_ref(std::int64_t party_id);
std::int64_t search_party_id(std::string_view ref);

}  // namespace qzn
