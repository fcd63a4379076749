#pragma once
// What the files of the search share among themselves. The other areas
// reach the search through its public headers (tables, queue, the writes,
// walks, layouts, reader), never through this one.
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "search/tables.hpp"

namespace qzn {

// --- The pieces of a text (text_grams.cpp) ------------------------------------------

// The weight class of each character of the basic plane, as the database
// compares it, read once per process.
const std::vector<std::uint32_t>& weights(Ctx& ctx);
std::vector<std::uint32_t> classes_of(const std::vector<std::uint32_t>& table, std::u32string_view text);
// The piece of a run of characters' classes.
std::int64_t gram_of(std::span<const std::uint32_t> run);

// A three-character piece held at least `times` times (2 or more): the
// index keeps no positions, so a text made of a few common pieces repeated
// ("4242424", "hahaha") would have every row holding them once read to be
// checked. Occurrences may overlap ("aaaa" holds "aaa" twice), in the text
// as in the pattern, so every match holds each repeat its pattern holds.
inline constexpr std::size_t kMostRepeats = 3;
std::int64_t repeat_of(std::int64_t gram, std::size_t times);

// Adds the repeats of the three-character pieces of `all` to `out`.
template <typename Set>
void add_repeats(std::span<const std::uint32_t> all, Set& out) {
    std::unordered_map<std::int64_t, std::size_t> seen;
    for (std::size_t i = 0; i + 3 <= all.size(); ++i) {
        const auto gram = gram_of(all.subspan(i, 3));
        const auto times = ++seen[gram];
        if (times >= 2 && times <= kMostRepeats) out.insert(repeat_of(gram, times));
    }
}

// Every piece of one, two and three characters of `text`, and the repeats
// of its three-character pieces.
std::vector<std::int64_t> text_grams(Ctx& ctx, std::string_view text);

// What a post's body keeps is narrower than the other texts', for its size:
// no piece across a character that parts words (a space, most
// punctuation), and no piece of one or two characters made of the letters
// a to z (with their accents) alone: almost every body holds those, so a
// search of such a text reads the newest posts, which find its page, and a
// longer text is found by its pieces inside words. A text whose pieces are
// all left out is read the same way (exact, slower when it is rare).
//
// Across a single space a body keeps one more kind of piece, its phrase
// windows: two word characters, the space, two word characters ("ir ce"),
// so that a phrase of common words reads the posts holding its words side
// by side rather than every post holding them all.
struct PostClasses {
    std::unordered_set<std::uint32_t> parts;    // characters that part words
    std::unordered_set<std::uint32_t> letters;  // a to z
    std::uint32_t space = 0;
};
const PostClasses& post_classes(Ctx& ctx);

// Whether a post's pieces hold its phrase windows: those written before
// them do not, until their fill has passed.
enum class Phrases : std::int8_t { With, Without };

// The pieces a post's body is listed under, in order.
std::vector<std::int32_t> post_text_grams(Ctx& ctx, std::string_view text, Phrases phrases = Phrases::With);
// The pieces of one and two characters of a post's body, any characters,
// as the posts' tables keep a piece (see short_grams.cpp).
std::set<std::int32_t> short_post_pieces(Ctx& ctx, std::string_view text);
// The literal runs of a LIKE pattern ("%" and "_" part them; an escaped
// character is left out with its escape).
std::vector<std::u32string> pattern_runs(std::string_view pattern);
// The pieces of one and two characters every text a LIKE `pattern`
// matches holds.
std::set<std::int32_t> pattern_short_pieces(Ctx& ctx, std::string_view pattern);
// The pieces of one literal run of a pattern that posts are listed under.
void add_post_run(const PostClasses& pc, std::span<const std::uint32_t> run, Phrases phrases,
                  std::set<std::int64_t>& out);

// A post's place in the newest-first order as one number, and back.
std::int64_t post_key(std::int64_t seconds, std::int64_t id);
std::int64_t key_seconds(std::int64_t key);
std::int64_t key_id(std::int64_t key);
// Posts and parties: newest first, then the highest id first.
std::string post_rank(std::int64_t seconds);

std::string big_endian(std::uint64_t v);
std::uint64_t from_big_endian(std::string_view bytes);
// Whether the accounts' walk by name still holds at the fill's position
// `position`, the one it saw last being `seen` (none: it has not begun):
// the position was not set back to the start, nor went back below what it
// saw (see walks.cpp).
inline bool name_walk_holds(std::string_view position, const std::optional<std::string>& seen) {
    return seen && !position.empty() && from_big_endian(position) >= from_big_endian(*seen);
}
// Bytes bound as binary; no bytes as the empty text.
db::Value blob_of(std::string_view bytes);
std::string text_of(const db::Blob& bytes);

// --- The lists of `search_grams` (name_writes.cpp) -----------------------------

struct GramRow {
    SearchDomain domain;
    std::int64_t gram;
    std::string rank;
    std::string ref;
};
void insert_grams(db::Connection& conn, std::vector<GramRow> rows);
void add_text(Ctx& ctx, std::vector<GramRow>& out, SearchDomain domain, std::string_view text, const std::string& rank,
              const std::string& ref);
void delete_refs(db::Connection& conn, SearchDomain domain, const std::vector<std::string>& refs);

inline constexpr std::size_t kKeysPerStatement = 1000;

// The late columns the index reads. A database the bring-up has not
// reached yet may lack them: its rows hold nothing there.
struct LateColumns {
    bool channel_id = true;
    bool nickname = true;
    bool last_city = true;
    bool parties = true;
};

// The users, groups and parties `condition` selects (bound by `values`),
// locked and indexed as they are now; each answers the ids met. `last`, when
// given, is set to the place of the last user read.
std::vector<std::int64_t> index_users(Ctx& ctx, db::Connection& conn, std::string_view condition,
                                      const std::vector<db::Value>& values, const LateColumns& late = {},
                                      UserNamePlace* last = nullptr);
void forget_users(db::Connection& conn, const std::vector<std::int64_t>& ids);
// Which texts of a group are written.
struct GroupTexts {
    bool name = true;
    bool description = true;
};
std::vector<std::string> index_groups(Ctx& ctx, db::Connection& conn, std::string_view condition,
                                      const std::vector<db::Value>& values, GroupTexts texts = {});
void forget_groups(db::Connection& conn, const std::vector<std::string>& ids);
std::vector<std::int64_t> index_parties(Ctx& ctx, db::Connection& conn, std::string_view condition,
                                        const std::vector<db::Value>& values);
void forget_parties(db::Connection& conn, const std::vector<std::int64_t>& ids);

// --- The posts' writes (post_writes.cpp) ----------------------------------------

// Where a post's new entries go: the tail (every writer), or the blocks
// (the posts' walk, under the blocks' lease, once no client reads the tail
// alone; see post_blocks.hpp).
enum class EntriesInto : std::int8_t { Tail, Blocks };

// The posts `condition` selects, locked, in the posts' own table; answers
// the ids met.
std::vector<std::int64_t> index_posts(Ctx& ctx, db::Connection& conn, std::string_view condition,
                                      const std::vector<db::Value>& values, const LateColumns& late = {},
                                      Phrases was_made = Phrases::With, EntriesInto into = EntriesInto::Tail);
void forget_posts(Ctx& ctx, db::Connection& conn, const std::vector<std::int64_t>& ids);
// The same, as a client of the previous layout writes them.
std::vector<std::int64_t> index_posts_previous(Ctx& ctx, db::Connection& conn, std::string_view condition,
                                               const std::vector<db::Value>& values, const LateColumns& late = {});
// The same, in the lists this client keeps (one layout or both).
std::vector<std::int64_t> index_posts_kept(Ctx& ctx, db::Connection& conn, std::string_view condition,
                                           const std::vector<db::Value>& values);
void forget_posts_kept(Ctx& ctx, db::Connection& conn, const std::vector<std::int64_t>& ids);

// --- The posts' counts per place (place_counts.cpp) -----------------------------

// Kept by the area of the posts' places (search/place_counts.hpp); the
// search writes the pieces of the places met for the first time.
void count_posts(Ctx& ctx, db::Connection& conn, const std::vector<std::int64_t>& ids);
void uncount_post(Ctx& ctx, db::Connection& conn, std::int64_t post_id, const db::Row& places, std::size_t city_column);
void recount_moved(Ctx& ctx, db::Connection& conn, const std::vector<std::int64_t>& ids,
                   std::vector<std::int64_t>& uncounted);

// --- The queue (queue.cpp) ----------------------------------------------------

// What a queued row is, and its key (the row's id as text).
enum class Queued : std::int64_t { Post = 1, User = 2, Group = 3, Party = 4 };
std::string queue_key(std::int64_t id);

// Takes rows out of the queue, in the writer's transaction.
void unqueue(db::Connection& conn, Queued kind, const std::vector<std::string>& keys);
template <typename Id>
void unqueue_ids(db::Connection& conn, Queued kind, const std::vector<Id>& ids) {
    std::vector<std::string> keys;
    for (const auto& id : ids) {
        if constexpr (std::is_same_v<Id, std::string>) {
            keys.push_back(id);
        } else {
            keys.push_back(queue_key(id));
        }
    }
    unqueue(conn, kind, keys);
}

// Indexes up to `most` queued rows of `kind` in one transaction; answers
// how many were taken. With `AheadOfWalk::LeftToTheWalk`, the queued
// accounts the accounts' walk has still to read are only taken out of the
// queue (the walk indexes them as they are then).
enum class AheadOfWalk { Indexed, LeftToTheWalk };
std::int64_t drain_queue(Ctx& ctx, Queued kind, std::int64_t most, AheadOfWalk ahead = AheadOfWalk::Indexed);
Queued queued_kind(SearchDomain domain);
// The rows queued by the triggers, a batch at a time, until `until`, or
// on while rows wait. A pass that goes on gives the loop's other work its
// turn again after `kLongestDrain` (its next pass follows at once).
enum class QueueDrain { Share, WhileQueued };
inline constexpr std::chrono::seconds kLongestDrain{45};
void drain_queued(Ctx& ctx, const LateColumns& late, std::chrono::steady_clock::time_point until,
                  QueueDrain how = QueueDrain::Share);

// --- The tables (tables.cpp) --------------------------------------------------

// The tables, for a writer in the middle of its transaction.
void ensure_for_writer(Ctx& ctx);
// The index's tables made plain by an earlier client, rebuilt compressed.
void compress_plain_tables(Ctx& ctx);

// --- The walks (walks.cpp) ----------------------------------------------------

// A batch stays far inside the server's bound on one statement and keeps a
// transaction small enough for a cluster to certify at once.
inline constexpr std::int64_t kPostBatch = 500;
// The posts' walk into the blocks (walks.cpp) writes a few rows a post,
// and a block or two of each list a batch meets: the fewer the batches,
// the fewer those blocks a post. Most pieces a batch meets are rare ones
// whose short top block it reads and writes again, so a batch of twice
// the posts meets far fewer than twice the pieces, and leaves fewer,
// fuller blocks. A batch holds its posts' rows for a few seconds.
inline constexpr std::int64_t kPostBlockBatch = 20000;
// While the start's own index builds on the posts are still to come, a
// batch of the walk into the blocks is a tenth of that: a build waits for
// the batches under way on the table before it may begin or end, and every
// read and write of the posts waits behind it meanwhile (a quarter of a
// second rather than a few).
inline constexpr std::int64_t kPostBlockBatchBesideBuilds = 2000;
inline constexpr std::int64_t kUserBatch = 1000;
inline constexpr std::int64_t kGroupBatch = 1000;
inline constexpr std::int64_t kPartyBatch = 1000;

// The fill's and the queue's transactions read committed rows.
db::Transaction begin_read_committed(Ctx& ctx);
// Whether every post holds its phrase windows.
bool phrases_filled(Ctx& ctx);

// --- Posts written through a given-up layout (late_posts.cpp) ------------------

// While it lives, the rows of the given-up layout that its connection takes
// out are this client's own work, which the triggers leave alone.
class OwnPreviousRows {
public:
    explicit OwnPreviousRows(db::Connection& conn);
    ~OwnPreviousRows();
    OwnPreviousRows(const OwnPreviousRows&) = delete;
    OwnPreviousRows& operator=(const OwnPreviousRows&) = delete;

private:
    db::Connection& conn_;
};
// The triggers that record the posts a client of the previous layout writes
// once that layout is given up; made once it is, by a client of this one.
void ensure_late_post_triggers(Ctx& ctx);
// Indexes up to `most` of those posts as they stand in this client's own
// table, takes their rows of the given-up layout out, in one transaction;
// answers how many were taken.
std::int64_t drain_late_posts(Ctx& ctx, std::int64_t most);
// Takes the post's record out, in the transaction that forgets it.
void unrecord_late_post(db::Connection& conn, std::int64_t post_id);
// Takes out of this client's table the rows made from `body` under `key`.
void forget_post_body(Ctx& ctx, db::Connection& conn, std::int64_t key, std::string_view body);

// --- The posts' layouts across releases (layouts.cpp) ---------------------------

inline constexpr std::string_view kRestartPostWalk =
    "UPDATE search_post_layout SET next_after = '', done = 0, walk_from = UTC_TIMESTAMP(3) WHERE id = 1";

bool uses_previous_layout(const Ctx& ctx);
bool keeps_previous_layout(Ctx& ctx);
void ensure_post_layout(Ctx& ctx, db::Connection& conn);
std::optional<std::pair<bool, std::int64_t>> post_domain_state(Ctx& ctx, SearchDomain domain, std::int64_t most);
bool reads_post_table(Ctx& ctx);
void end_post_walk(Ctx& ctx, db::Connection& conn, bool contracted, std::int64_t walk_from);
void fill_post_layouts(Ctx& ctx, const LateColumns& late, std::chrono::steady_clock::time_point until);

}  // namespace qzn
