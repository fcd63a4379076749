#include "search/reader.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "core/client_releases.hpp"
#include "core/db_steps.hpp"
#include "core/leases.hpp"
#include "core/log.hpp"
#include "core/loop_wakeup.hpp"
#include "core/schema_changes.hpp"
#include "core/texts.hpp"
#include "core/utf8.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"search"};

// --- Tables -------------------------------------------------------------------

// The index's three large tables keep their pages compressed (8 KiB on disk
// for each page of 16): a list's entries are close numbers of one piece,
// which compress to about a half. The rows and the statements are those of
// plain pages, so a client that made the tables plain reads and writes them
// alike.
#define QZN_SEARCH_COMPRESSED_PAGES " ROW_FORMAT=COMPRESSED KEY_BLOCK_SIZE=8"
constexpr std::string_view kCompressedPages = QZN_SEARCH_COMPRESSED_PAGES;

// The server's refusals of compressed pages: an option it cannot take
// (1478), or a table it could not make with it (1005, 1031).
bool refuses_compressed_pages(const db::DbError& e) {
    return e.code() == 1478 || e.code() == 1005 || e.code() == 1031;
}

// One row per piece of one text: the pieces of a list sit together, in the
// order the list is read, so a list is walked from any entry on. The second
// key finds every piece of one row when the row changes.
constexpr std::string_view kCreateGrams =
    "CREATE TABLE IF NOT EXISTS `search_grams` (`domain` TINYINT NOT NULL, `gram` BIGINT NOT NULL, "
    "`rank_key` VARBINARY(512) NOT NULL, `ref` VARBINARY(64) NOT NULL, PRIMARY KEY (`domain`, `gram`, `rank_key`, "
    "`ref`), KEY `idx_search_grams_ref` (`domain`, `ref`)) ENGINE=InnoDB DEFAULT "
    "CHARSET=utf8mb4" QZN_SEARCH_COMPRESSED_PAGES;
// The posts' bodies, which are most of what is indexed, have a table of
// their own with one key: a piece (as 32 bits) and the post's place in the
// newest-first order (its time, then its id, in one number), read from the
// end. What a post's rows are is kept beside its counts (`search_posts`:
// the key and the body as indexed), so that its rows are taken out by that
// key, piece by piece, and no second key is needed.
constexpr std::string_view kCreatePostGrams =
    "CREATE TABLE IF NOT EXISTS `search_post_grams` (`gram` INT NOT NULL, `post_key` BIGINT NOT NULL, PRIMARY KEY "
    "(`gram`, `post_key`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4" QZN_SEARCH_COMPRESSED_PAGES;
// The public posts per city (with its country) and per country, kept as
// posts come and go, so that nothing counts every post. A place is keyed
// as the counts group it: the trimmed, lower-cased place compared by the
// collation, the city together with its country (NULL apart from empty).
constexpr std::string_view kCreatePlaces =
    "CREATE TABLE IF NOT EXISTS `search_places` (`id` BIGINT NOT NULL AUTO_INCREMENT, `kind` TINYINT NOT NULL, "
    "`place_key` VARCHAR(128) NOT NULL, `country_null` TINYINT NOT NULL, `country` VARCHAR(128) NOT NULL, "
    "`name` VARCHAR(128) NOT NULL, `shown_country` VARCHAR(128) NULL, `post_count` BIGINT NOT NULL DEFAULT 0, "
    "PRIMARY KEY (`id`), UNIQUE KEY `uq_search_places` (`kind`, `place_key`, `country_null`, `country`), "
    "KEY `idx_search_places_count` (`kind`, `post_count`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 "
    "COLLATE=utf8mb4_unicode_ci";
// The posts counted in the places, with the places they were counted in:
// a post is counted once, by its writer or by the fill, whichever comes
// first, and taken out of the same places when it goes.
constexpr std::string_view kCreateCounted =
    "CREATE TABLE IF NOT EXISTS `search_posts` (`post_id` INT NOT NULL, `city_place` BIGINT NULL, "
    "`country_place` BIGINT NULL, PRIMARY KEY (`post_id`)) ENGINE=InnoDB DEFAULT "
    "CHARSET=utf8mb4" QZN_SEARCH_COMPRESSED_PAGES;
// The key and the body a post's rows of `search_post_grams` were made from
// (NULL when it has none).
constexpr std::string_view kCreateIndexedBody =
    "ALTER TABLE `search_posts` ADD COLUMN IF NOT EXISTS `body_key` BIGINT NULL, ADD COLUMN IF NOT EXISTS `body` "
    "MEDIUMBLOB NULL";
// How far the fill of each table went: rows after `next_after` are left.
// The group descriptions were indexed after the rest: their own row, added
// to a database whose fill had ended, fills them on their own.
constexpr std::string_view kCreateFill =
    "CREATE TABLE IF NOT EXISTS `search_index_fill` (`domain` TINYINT NOT NULL, `next_after` VARBINARY(64) NOT "
    "NULL, `done` TINYINT NOT NULL DEFAULT 0, PRIMARY KEY (`domain`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// The repeats of pieces came later: a domain filled before them (marked 0)
// is filled again, once, with them. Until it ends the search scans it, as
// before any fill; a domain added later (its row marked 0 too) is at its
// start already.
constexpr std::string_view kCreateRepeatsMark =
    "ALTER TABLE `search_index_fill` ADD COLUMN IF NOT EXISTS `repeats` TINYINT NOT NULL DEFAULT 0";
constexpr std::string_view kFillWithRepeats =
    "UPDATE search_index_fill SET next_after = '', done = 0, repeats = 1 WHERE repeats = 0";
// The posts' bodies moved from `search_grams` to their own table. The
// release before marked its fill's row of the posts (1) as it filled it
// again into that table and took the old rows out at once; this one leaves
// the row to the clients of the previous layout and keeps its own state
// (`search_post_layout`, below).
constexpr std::string_view kCreatePostTableMark =
    "ALTER TABLE `search_index_fill` ADD COLUMN IF NOT EXISTS `post_table` TINYINT NOT NULL DEFAULT 0";
// The phrase windows of the posts came after them: a database with posts'
// pieces already (or on their way) walks its posts once more to add them,
// the search reading the other pieces meanwhile; a new one has none to add.
// The rows made here are marked as made with the repeats and into the
// posts' table, so that the steps below, meant for fills of earlier
// clients, leave them as they are: a database that never had an index
// walks its posts once, writing every piece of each.
constexpr std::string_view kStartPhrasesFill =
    "INSERT IGNORE INTO search_index_fill (domain, next_after, done, repeats, post_table) SELECT 10, '', NOT EXISTS "
    "(SELECT 1 FROM search_index_fill WHERE domain = 1), 1, 1";
// A domain added later gets its row here too: a database whose fill had
// ended fills the new one on its own.
constexpr std::string_view kStartFill =
    "INSERT IGNORE INTO search_index_fill (domain, next_after, done, repeats, post_table) VALUES (1, '', 0, 1, 1), "
    "(2, '', 0, 1, 1), (5, '', 0, 1, 1), (8, '', 0, 1, 1), (9, '', 0, 1, 1)";
// The rows written around the writers (by plain SQL), queued by the
// triggers below until they are indexed: a kind (`Queued`) and the row's id
// as text. The writers take their own rows out in their transaction, so it
// is mostly empty.
constexpr std::string_view kCreateQueue =
    "CREATE TABLE IF NOT EXISTS `search_index_pending` (`kind` TINYINT NOT NULL, `row_key` VARBINARY(64) NOT NULL, "
    "PRIMARY KEY (`kind`, `row_key`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

enum class Queued : std::int64_t { Post = 1, User = 2, Group = 3, Party = 4 };

std::string queue_key(std::int64_t id) {
    return std::to_string(id);
}

std::optional<std::int64_t> queued_id(std::string_view key) {
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), id);
    if (ec != std::errc() || end != key.data() + key.size()) return std::nullopt;
    return id;
}

// --- Pieces -------------------------------------------------------------------

// The weight the database compares each character of the basic plane by,
// lower-cased, read once per process: two characters a LIKE holds equal
// have one weight. Characters beyond the plane (emoji mostly) are taken as
// one, which only widens what a piece finds.
constexpr std::string_view kWeights =
    "SELECT seq, WEIGHT_STRING(LOWER(CONVERT(CHAR(seq USING utf32) USING utf8mb4) COLLATE utf8mb4_unicode_ci)) "
    "AS w FROM seq_0_to_65535 WHERE seq < 55296 OR seq > 57343";
constexpr std::uint32_t kBeyondPlane = 0xFFFD'0000u;

std::uint32_t weight_class(const db::Blob& weight) {
    std::uint32_t h = 2166136261u;
    for (const auto b : weight) h = (h ^ b) * 16777619u;
    return h ^ static_cast<std::uint32_t>(weight.size());
}

const std::vector<std::uint32_t>& weights(Ctx& ctx) {
    static std::mutex mutex;
    static std::vector<std::uint32_t> table;
    std::lock_guard lock(mutex);
    if (!table.empty()) return table;
    auto conn = ctx.db().acquire();
    const auto rows = conn->query(kWeights);
    std::vector<std::uint32_t> out(0x10000, kBeyondPlane);
    for (const auto& row : rows) {
        const auto cp = row.i64(0);
        if (cp >= 0 && cp < 0x10000) out[static_cast<std::size_t>(cp)] = weight_class(row.blob(1));
    }
    table = std::move(out);
    return table;
}

std::vector<std::uint32_t> classes_of(const std::vector<std::uint32_t>& table, std::u32string_view text) {
    std::vector<std::uint32_t> out;
    out.reserve(text.size());
    for (const auto c : text) out.push_back(c < 0x10000 ? table[c] : kBeyondPlane);
    return out;
}

std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::int64_t gram_of(std::span<const std::uint32_t> run) {
    std::uint64_t h = mix(0x9E3779B97F4A7C15ull * run.size());
    for (const auto c : run) h = mix(h ^ c);
    return static_cast<std::int64_t>(h);
}

// A three-character piece held at least `times` times (2 or more): the
// index keeps no positions, so a text made of a few common pieces repeated
// ("4242424", "hahaha") would have every row holding them once read to be
// checked. Occurrences may overlap ("aaaa" holds "aaa" twice), in the text
// as in the pattern, so every match holds each repeat its pattern holds.
constexpr std::size_t kMostRepeats = 3;
std::int64_t repeat_of(std::int64_t gram, std::size_t times) {
    return static_cast<std::int64_t>(mix(static_cast<std::uint64_t>(gram) ^ (0xD1B54A32D192ED03ull * times)));
}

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
std::vector<std::int64_t> text_grams(Ctx& ctx, std::string_view text) {
    const auto classes = classes_of(weights(ctx), utf8_characters(text));
    std::unordered_set<std::int64_t> out;
    const std::span<const std::uint32_t> all(classes);
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (std::size_t n = 1; n <= 3 && i + n <= all.size(); ++n) out.insert(gram_of(all.subspan(i, n)));
    }
    add_repeats(all, out);
    return {out.begin(), out.end()};
}

// --- The posts' pieces ----------------------------------------------------------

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

const PostClasses& post_classes(Ctx& ctx) {
    static std::mutex mutex;
    static std::optional<PostClasses> classes;
    const auto& table = weights(ctx);
    std::lock_guard lock(mutex);
    if (classes) return *classes;
    PostClasses out;
    for (const auto c : std::u32string_view(U" \t\n\r\u00A0,.;:!?'\"()\u2019\u2026\u00AB\u00BB"))
        out.parts.insert(table[c]);
    for (char32_t c = U'a'; c <= U'z'; ++c) out.letters.insert(table[c]);
    for (const auto c : out.parts) out.letters.erase(c);
    out.space = table[U' '];
    classes = std::move(out);
    return *classes;
}

// A piece as the posts' table keeps it: 32 bits of its hash.
std::int32_t post_gram(std::int64_t gram) {
    const auto h = static_cast<std::uint64_t>(gram);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(h ^ (h >> 32)));
}

// Whether a piece of one or two characters has a list of its own.
bool short_piece_listed(const PostClasses& pc, std::span<const std::uint32_t> run) {
    bool all_letters = true;
    for (const auto c : run) {
        if (pc.parts.contains(c)) return false;
        all_letters = all_letters && pc.letters.contains(c);
    }
    return !all_letters;
}

bool inside_words(const PostClasses& pc, std::span<const std::uint32_t> run) {
    return std::none_of(run.begin(), run.end(), [&](std::uint32_t c) { return pc.parts.contains(c); });
}

// The three-character pieces inside words, and their repeats (counted over
// those pieces only, in the text as in a pattern).
template <typename Set>
void add_word_pieces(const PostClasses& pc, std::span<const std::uint32_t> all, Set& out) {
    std::unordered_map<std::int64_t, std::size_t> seen;
    for (std::size_t i = 0; i + 3 <= all.size(); ++i) {
        const auto run = all.subspan(i, 3);
        if (!inside_words(pc, run)) continue;
        const auto gram = gram_of(run);
        out.insert(post_gram(gram));
        const auto times = ++seen[gram];
        if (times >= 2 && times <= kMostRepeats) out.insert(post_gram(repeat_of(gram, times)));
    }
}

// The phrase windows of `all` (hashed as five-character pieces, apart from
// the three-character ones; a clash of 32 bits only adds candidates, which
// the text check takes out).
template <typename Set>
void add_phrase_pieces(const PostClasses& pc, std::span<const std::uint32_t> all, Set& out) {
    for (std::size_t i = 0; i + 5 <= all.size(); ++i) {
        const auto run = all.subspan(i, 5);
        if (run[2] == pc.space && inside_words(pc, run.first(2)) && inside_words(pc, run.last(2)))
            out.insert(post_gram(gram_of(run)));
    }
}

// Whether a post's pieces hold its phrase windows: those written before
// them do not, until their fill has passed.
enum class Phrases : std::int8_t { With, Without };

// The pieces a post's body is listed under, in order.
std::vector<std::int32_t> post_text_grams(Ctx& ctx, std::string_view text, Phrases phrases = Phrases::With) {
    const auto& pc = post_classes(ctx);
    const auto classes = classes_of(weights(ctx), utf8_characters(text));
    const std::span<const std::uint32_t> all(classes);
    std::set<std::int32_t> out;
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (std::size_t n = 1; n <= 2 && i + n <= all.size(); ++n) {
            if (short_piece_listed(pc, all.subspan(i, n))) out.insert(post_gram(gram_of(all.subspan(i, n))));
        }
    }
    add_word_pieces(pc, all, out);
    if (phrases == Phrases::With) add_phrase_pieces(pc, all, out);
    return {out.begin(), out.end()};
}

// The pieces of one literal run of a pattern that posts are listed under:
// its three-character pieces inside words and its phrase windows (once
// every post holds them), else its listed pairs, else its listed
// characters. A window of the run is a window of every text it matches.
void add_post_run(const PostClasses& pc, std::span<const std::uint32_t> run, Phrases phrases,
                  std::set<std::int64_t>& out) {
    std::set<std::int32_t> found;
    add_word_pieces(pc, run, found);
    if (phrases == Phrases::With) add_phrase_pieces(pc, run, found);
    for (std::size_t n = 2; n >= 1 && found.empty(); --n) {
        for (std::size_t i = 0; i + n <= run.size(); ++i) {
            if (short_piece_listed(pc, run.subspan(i, n))) found.insert(post_gram(gram_of(run.subspan(i, n))));
        }
    }
    out.insert(found.begin(), found.end());
}

// A post's place in the newest-first order, as one number read from the
// end: its time (from 1970 to 2106) above its id.
constexpr std::int64_t kTimeOffset = std::int64_t{1} << 31;
std::int64_t post_key(std::int64_t seconds, std::int64_t id) {
    const auto t = std::clamp<std::int64_t>(seconds, 0, (std::int64_t{1} << 32) - 1) - kTimeOffset;
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(t) << 32 |
                                     (static_cast<std::uint64_t>(id) & 0xFFFF'FFFFu));
}
std::int64_t key_seconds(std::int64_t key) {
    return (key >> 32) + kTimeOffset;
}
std::int64_t key_id(std::int64_t key) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(key) & 0xFFFF'FFFFu);
}

std::string big_endian(std::uint64_t v) {
    std::string out(8, '\0');
    for (int i = 7; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = static_cast<char>(v & 0xFF);
        v >>= 8;
    }
    return out;
}

std::uint64_t from_big_endian(std::string_view bytes) {
    std::uint64_t v = 0;
    for (const auto b : bytes) v = (v << 8) | static_cast<unsigned char>(b);
    return v;
}

// Bytes bound as binary; no bytes as the empty text (an empty binary
// value would reach the server as NULL).
db::Value blob_of(std::string_view bytes) {
    if (bytes.empty()) return std::string();
    return db::Blob(bytes.begin(), bytes.end());
}

std::string text_of(const db::Blob& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// --- Writing ------------------------------------------------------------------

constexpr std::size_t kGramRowsPerStatement = 1000;
constexpr std::size_t kRefsPerStatement = 1000;

struct GramRow {
    SearchDomain domain;
    std::int64_t gram;
    std::string rank;
    std::string ref;
};

// Written in the table's order, as the posts' rows are.
void insert_grams(db::Connection& conn, std::vector<GramRow> rows) {
    std::sort(rows.begin(), rows.end(), [](const GramRow& a, const GramRow& b) {
        return std::tie(a.domain, a.gram, a.rank, a.ref) < std::tie(b.domain, b.gram, b.rank, b.ref);
    });
    for (std::size_t at = 0; at < rows.size(); at += kGramRowsPerStatement) {
        const auto end = std::min(rows.size(), at + kGramRowsPerStatement);
        std::string sql = "INSERT IGNORE INTO search_grams (domain, gram, rank_key, ref) VALUES ";
        std::vector<db::Value> values;
        values.reserve((end - at) * 4);
        for (auto i = at; i < end; ++i) {
            sql += i == at ? "(?,?,?,?)" : ",(?,?,?,?)";
            values.emplace_back(static_cast<std::int64_t>(rows[i].domain));
            values.emplace_back(rows[i].gram);
            values.emplace_back(blob_of(rows[i].rank));
            values.emplace_back(blob_of(rows[i].ref));
        }
        conn.exec(sql, std::span<const db::Value>(values));
    }
}

void add_text(Ctx& ctx, std::vector<GramRow>& out, SearchDomain domain, std::string_view text, const std::string& rank,
              const std::string& ref) {
    for (const auto gram : text_grams(ctx, text)) out.push_back({domain, gram, rank, ref});
}

// The rows of `refs` in `domain`, each found on the second key. Only the
// refs that have rows are deleted: a delete that looked for a missing one
// (a row indexed for the first time) would lock the gap around it, where
// other writers add their rows.
void delete_refs(db::Connection& conn, SearchDomain domain, const std::vector<std::string>& refs) {
    for (std::size_t at = 0; at < refs.size(); at += kRefsPerStatement) {
        const auto end = std::min(refs.size(), at + kRefsPerStatement);
        std::vector<db::Value> values{static_cast<std::int64_t>(domain)};
        for (auto i = at; i < end; ++i) values.emplace_back(blob_of(refs[i]));
        const auto found = conn.query(
            fmt::format("SELECT DISTINCT ref FROM search_grams FORCE INDEX (idx_search_grams_ref) WHERE domain = ? AND "
                        "ref IN ({})",
                        db::placeholder_list(end - at)),
            std::span<const db::Value>(values));
        if (found.empty()) continue;
        std::vector<db::Value> there{static_cast<std::int64_t>(domain)};
        for (const auto& row : found) there.emplace_back(row.blob(0));
        conn.exec(fmt::format("DELETE g FROM search_grams g FORCE INDEX (idx_search_grams_ref) WHERE g.domain = ? AND "
                              "g.ref IN ({})",
                              db::placeholder_list(found.size())),
                  std::span<const db::Value>(there));
    }
}

constexpr std::size_t kKeysPerStatement = 1000;

// Takes the rows `keys` of `kind` out of the queue, in the writer's
// transaction. Only the keys found there are deleted: a delete that looked
// for a missing key would lock the gap around it, where the triggers of
// other writers queue their rows.
void unqueue(db::Connection& conn, Queued kind, const std::vector<std::string>& keys) {
    for (std::size_t at = 0; at < keys.size(); at += kKeysPerStatement) {
        const auto end = std::min(keys.size(), at + kKeysPerStatement);
        std::vector<db::Value> values{static_cast<std::int64_t>(kind)};
        for (auto i = at; i < end; ++i) values.emplace_back(blob_of(keys[i]));
        const auto found = conn.query(
            fmt::format("SELECT row_key FROM search_index_pending FORCE INDEX (PRIMARY) WHERE kind = ? AND row_key IN "
                        "({})",
                        db::placeholder_list(end - at)),
            std::span<const db::Value>(values));
        if (found.empty()) continue;
        std::vector<db::Value> there{static_cast<std::int64_t>(kind)};
        for (const auto& row : found) there.emplace_back(row.blob(0));
        conn.exec(fmt::format("DELETE FROM search_index_pending WHERE kind = ? AND row_key IN ({})",
                              db::placeholder_list(found.size())),
                  std::span<const db::Value>(there));
    }
}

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

// Posts: newest first, then the highest id first.
std::string post_rank(std::int64_t seconds) {
    return big_endian(~static_cast<std::uint64_t>(std::max<std::int64_t>(seconds, 0)));
}

// The late columns the index reads. A database the bring-up has not
// reached yet may lack them: its rows hold nothing there.
struct LateColumns {
    bool channel_id = true;
    bool nickname = true;
    bool last_city = true;
    bool parties = true;
};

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

// What each post's rows are now made from, beside its counts (its row is
// there: the post was counted before).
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

// The places of the posts not counted yet, each counted once, grouped as
// the counts are. Bound: the post ids.
constexpr std::string_view kCountCities =
    "INSERT INTO search_places (kind, place_key, country_null, country, name, shown_country, post_count) SELECT 6, "
    "LOWER(TRIM(p.city)), p.country IS NULL, COALESCE(p.country, ''), MIN(TRIM(p.city)), MIN(p.country), COUNT(*) "
    "FROM posts p WHERE p.id IN ({}) AND p.visibility = 'public' AND p.qu3nzo_seed_key IS NULL AND p.channel_id IS "
    "NULL AND p.city IS NOT NULL AND TRIM(p.city) <> '' GROUP BY LOWER(TRIM(p.city)), p.country IS NULL, "
    "COALESCE(p.country, '') ON DUPLICATE KEY UPDATE post_count = post_count + VALUES(post_count)";
constexpr std::string_view kCountCountries =
    "INSERT INTO search_places (kind, place_key, country_null, country, name, shown_country, post_count) SELECT 7, "
    "LOWER(TRIM(p.country)), 0, '', MIN(TRIM(p.country)), NULL, COUNT(*) FROM posts p WHERE p.id IN ({}) AND "
    "p.visibility = 'public' AND p.qu3nzo_seed_key IS NULL AND p.channel_id IS NULL AND p.country IS NOT NULL AND "
    "TRIM(p.country) <> '' GROUP BY LOWER(TRIM(p.country)) ON DUPLICATE KEY UPDATE post_count = post_count + "
    "VALUES(post_count)";
// Each of those posts with the places it was counted in.
constexpr std::string_view kCountedPlaces =
    "SELECT p.id, c.id AS city_place, c.place_key AS city_key, n.id AS country_place, n.place_key AS country_key "
    "FROM posts p LEFT JOIN search_places c ON p.visibility = 'public' AND p.qu3nzo_seed_key IS NULL AND "
    "p.channel_id IS NULL AND c.kind = 6 AND c.place_key = LOWER(TRIM(p.city)) AND c.country_null = (p.country IS "
    "NULL) AND c.country = COALESCE(p.country, '') LEFT JOIN search_places n ON p.visibility = 'public' AND "
    "p.qu3nzo_seed_key IS NULL AND p.channel_id IS NULL AND n.kind = 7 AND n.place_key = LOWER(TRIM(p.country)) "
    "AND n.country_null = 0 AND n.country = '' WHERE p.id IN ({})";

std::vector<db::Value> id_values(const std::vector<std::int64_t>& ids) {
    std::vector<db::Value> out;
    for (const auto id : ids) out.emplace_back(id);
    return out;
}

// Counts the posts `ids` (none counted yet) in their places, writes what
// each was counted in, and the pieces of the places met for the first time.
void count_posts(Ctx& ctx, db::Connection& conn, const std::vector<std::int64_t>& ids) {
    if (ids.empty()) return;
    const auto values = id_values(ids);
    const auto list = db::placeholder_list(ids.size());
    const std::span<const db::Value> bound(values);
    conn.exec(fmt::format(kCountCities, list), bound);
    conn.exec(fmt::format(kCountCountries, list), bound);
    const auto rows = conn.query(fmt::format(kCountedPlaces, list), bound);
    std::string insert = "INSERT IGNORE INTO search_posts (post_id, city_place, country_place) VALUES ";
    std::vector<db::Value> counted;
    std::map<std::int64_t, std::pair<SearchDomain, std::string>> places;
    for (const auto& row : rows) {
        insert += counted.empty() ? "(?,?,?)" : ",(?,?,?)";
        counted.emplace_back(row.i64(0));
        counted.push_back(row.is_null(1) ? db::Value{nullptr} : db::Value{row.i64(1)});
        counted.push_back(row.is_null(3) ? db::Value{nullptr} : db::Value{row.i64(3)});
        if (!row.is_null(1)) places[row.i64(1)] = {SearchDomain::PostCity, row.str(2)};
        if (!row.is_null(3)) places[row.i64(3)] = {SearchDomain::PostCountry, row.str(4)};
    }
    if (!counted.empty()) conn.exec(insert, std::span<const db::Value>(counted));
    if (places.empty()) return;
    // The places that hold no piece yet are new.
    std::vector<db::Value> refs;
    for (const auto& [id, place] : places) refs.emplace_back(blob_of(search_user_ref(id)));
    std::set<std::string> indexed;
    for (const auto& row :
         conn.query(fmt::format("SELECT DISTINCT ref FROM search_grams FORCE INDEX (idx_search_grams_ref) WHERE "
                                "domain IN (6, 7) AND ref IN ({})",
                                db::placeholder_list(refs.size())),
                    std::span<const db::Value>(refs)))
        indexed.insert(text_of(row.blob(0)));
    std::vector<GramRow> grams;
    for (const auto& [id, place] : places) {
        const auto ref = search_user_ref(id);
        if (!indexed.contains(ref)) add_text(ctx, grams, place.first, place.second, std::string(), ref);
    }
    insert_grams(conn, std::move(grams));
}

// A counted post leaves the places it was counted in.
void uncount_post(db::Connection& conn, std::int64_t post_id, const db::Row& places, std::size_t city_column) {
    for (const auto i : {city_column, city_column + 1}) {
        if (!places.is_null(i))
            conn.exec("UPDATE search_places SET post_count = GREATEST(post_count - 1, 0) WHERE id = ?", places.i64(i));
    }
    conn.exec("DELETE FROM search_posts WHERE post_id = ?", post_id);
}

// Each counted post among the ids, with the places it was counted in, the
// places it would be counted in now (when they exist) and whether it would
// be counted in a city and in a country at all.
constexpr std::string_view kCountedNow =
    "SELECT p.id, sp.city_place, sp.country_place, c.id AS city_now, n.id AS country_now, (p.visibility = 'public' "
    "AND p.qu3nzo_seed_key IS NULL AND p.channel_id IS NULL AND p.city IS NOT NULL AND TRIM(p.city) <> '') AS "
    "in_city, (p.visibility = 'public' AND p.qu3nzo_seed_key IS NULL AND p.channel_id IS NULL AND p.country IS NOT "
    "NULL AND TRIM(p.country) <> '') AS in_country FROM posts p JOIN search_posts sp ON sp.post_id = p.id LEFT JOIN "
    "search_places c ON c.kind = 6 AND c.place_key = LOWER(TRIM(p.city)) AND c.country_null = (p.country IS NULL) "
    "AND c.country = COALESCE(p.country, '') LEFT JOIN search_places n ON n.kind = 7 AND n.place_key = "
    "LOWER(TRIM(p.country)) AND n.country_null = 0 AND n.country = '' WHERE p.id IN ({})";

bool counted_elsewhere(const db::Row& row, std::size_t was, std::size_t now, std::size_t wanted) {
    if (row.i64(wanted) == 0) return !row.is_null(was);
    return row.is_null(was) || row.is_null(now) || row.i64(was) != row.i64(now);
}

// The counted posts among `ids` whose place or sight changed since they were
// counted leave their old places and join `uncounted`, to be counted again.
void recount_moved(db::Connection& conn, const std::vector<std::int64_t>& ids, std::vector<std::int64_t>& uncounted) {
    for (std::size_t at = 0; at < ids.size(); at += kKeysPerStatement) {
        const auto end = std::min(ids.size(), at + kKeysPerStatement);
        std::vector<db::Value> values;
        for (auto i = at; i < end; ++i) values.emplace_back(ids[i]);
        for (const auto& row :
             conn.query(fmt::format(kCountedNow, db::placeholder_list(end - at)), std::span<const db::Value>(values))) {
            if (!counted_elsewhere(row, 1, 3, 5) && !counted_elsewhere(row, 2, 4, 6)) continue;
            uncount_post(conn, row.i64(0), row, 1);
            uncounted.push_back(row.i64(0));
        }
    }
}

// Indexes the posts `condition` selects (bound by `values`), locked.
// Answers the ids met. A post counted already is counted again when its
// place or its sight changed. `was_made` tells how the pieces it holds
// were made: the fill of the phrase windows writes the pieces of posts
// whose body is unchanged too.
std::vector<std::int64_t> index_posts(Ctx& ctx, db::Connection& conn, std::string_view condition,
                                      const std::vector<db::Value>& values, const LateColumns& late = {},
                                      Phrases was_made = Phrases::With) {
    const auto rows =
        conn.query(fmt::format("{} {} FOR UPDATE", post_columns(late), condition), std::span<const db::Value>(values));
    std::vector<PostRow> added;
    std::map<std::int64_t, IndexedBody> bodies;  // each post's now
    std::set<std::int64_t> changed;
    std::vector<std::int64_t> met, counted, uncounted;
    for (const auto& row : rows) {
        const auto id = row.i64(0);
        met.push_back(id);
        IndexedBody now{id, std::nullopt, {}};
        std::vector<std::int32_t> grams;
        if (row.i64(3) != 0) {
            now.key = post_key(row.i64(2), id);
            now.body = row.str(1);
            grams = post_text_grams(ctx, now.body);
        }
        const auto was = indexed_body(row, 5);
        if (was.key != now.key || was.body != now.body || (was_made == Phrases::Without && now.key)) {
            // Only the pieces that changed are written when the key stays.
            auto old_grams = was.key ? post_text_grams(ctx, was.body, was_made) : std::vector<std::int32_t>{};
            std::vector<std::int32_t> gone, come;
            if (was.key == now.key) {
                std::set_difference(old_grams.begin(), old_grams.end(), grams.begin(), grams.end(),
                                    std::back_inserter(gone));
                std::set_difference(grams.begin(), grams.end(), old_grams.begin(), old_grams.end(),
                                    std::back_inserter(come));
            } else {
                gone = std::move(old_grams);
                come = grams;
            }
            if (was.key) delete_post_grams(conn, *was.key, gone);
            for (const auto gram : come) added.push_back({gram, *now.key});
            changed.insert(id);
        }
        bodies.emplace(id, std::move(now));
        (row.i64(4) == 0 ? uncounted : counted).push_back(id);
    }
    insert_post_grams(conn, std::move(added));
    recount_moved(conn, counted, uncounted);
    count_posts(ctx, conn, uncounted);
    // A post counted again got a new row of counts, without its body.
    changed.insert(uncounted.begin(), uncounted.end());
    std::vector<IndexedBody> written;
    for (const auto id : changed) written.push_back(std::move(bodies[id]));
    write_bodies(conn, written);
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
        if (was.key) delete_post_grams(conn, *was.key, post_text_grams(ctx, was.body));
        uncount_post(conn, id, *counted, 1);
    }
}

// --- The posts' lists of the previous layout ---------------------------------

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

// Indexes the posts as a client of the previous layout does: its lists and
// the posts' places. Answers the ids met.
std::vector<std::int64_t> index_posts_previous(Ctx& ctx, db::Connection& conn, std::string_view condition,
                                               const std::vector<db::Value>& values, const LateColumns& late = {}) {
    std::vector<std::int64_t> met, counted, uncounted;
    for (const auto& post : write_previous_post_lists(ctx, conn, condition, values, late)) {
        met.push_back(post.id);
        (post.counted ? counted : uncounted).push_back(post.id);
    }
    recount_moved(conn, counted, uncounted);
    count_posts(ctx, conn, uncounted);
    return met;
}

void forget_previous_post_lists(db::Connection& conn, const std::vector<std::int64_t>& ids) {
    std::vector<std::string> refs;
    for (const auto id : ids) refs.push_back(search_post_ref(id));
    delete_refs(conn, SearchDomain::PostBody, refs);
}

void forget_posts_previous(db::Connection& conn, const std::vector<std::int64_t>& ids) {
    forget_previous_post_lists(conn, ids);
    for (const auto id : ids) {
        const auto counted = conn.query_one(
            "SELECT post_id, city_place, country_place FROM search_posts WHERE post_id = ? FOR UPDATE", id);
        if (counted) uncount_post(conn, id, *counted, 1);
    }
}

std::string user_columns(const LateColumns& late) {
    return fmt::format(
        "SELECT id, username, {} AS nickname, {} AS last_city, WEIGHT_STRING(username) AS rank_key FROM "
        "users",
        late.nickname ? "nickname" : "NULL", late.last_city ? "last_city" : "NULL");
}

// Answers the ids met.
std::vector<std::int64_t> index_users(Ctx& ctx, db::Connection& conn, std::string_view condition,
                                      const std::vector<db::Value>& values, const LateColumns& late = {}) {
    const auto rows =
        conn.query(fmt::format("{} {} FOR UPDATE", user_columns(late), condition), std::span<const db::Value>(values));
    std::vector<std::string> refs;
    std::vector<GramRow> grams;
    std::vector<std::int64_t> met;
    for (const auto& row : rows) {
        const auto id = row.i64(0);
        met.push_back(id);
        const auto ref = search_user_ref(id);
        auto rank = text_of(row.blob(4));
        if (rank.size() > 512) rank.resize(512);
        refs.push_back(ref);
        add_text(ctx, grams, SearchDomain::UserName, row.str(1), rank, ref);
        add_text(ctx, grams, SearchDomain::UserNickname, row.str(2), rank, ref);
        add_text(ctx, grams, SearchDomain::UserCity, row.str(3), rank, ref);
    }
    for (const auto domain : {SearchDomain::UserName, SearchDomain::UserNickname, SearchDomain::UserCity})
        delete_refs(conn, domain, refs);
    insert_grams(conn, std::move(grams));
    return met;
}

void forget_users(db::Connection& conn, const std::vector<std::int64_t>& ids) {
    std::vector<std::string> refs;
    for (const auto id : ids) refs.push_back(search_user_ref(id));
    for (const auto domain : {SearchDomain::UserName, SearchDomain::UserNickname, SearchDomain::UserCity})
        delete_refs(conn, domain, refs);
}

// Which texts of a group are written.
struct GroupTexts {
    bool name = true;
    bool description = true;
};

// Answers the ids met, in the order `condition` reads them.
std::vector<std::string> index_groups(Ctx& ctx, db::Connection& conn, std::string_view condition,
                                      const std::vector<db::Value>& values, GroupTexts texts = {}) {
    const auto rows = conn.query(fmt::format("SELECT id, name, description FROM `groups` {} FOR UPDATE", condition),
                                 std::span<const db::Value>(values));
    std::vector<std::string> refs;
    std::vector<GramRow> grams;
    for (const auto& row : rows) {
        auto id = row.str(0);
        if (texts.name) add_text(ctx, grams, SearchDomain::GroupName, row.str(1), std::string(), id);
        if (texts.description && !row.is_null(2))
            add_text(ctx, grams, SearchDomain::GroupDescription, row.str(2), std::string(), id);
        refs.push_back(std::move(id));
    }
    if (texts.name) delete_refs(conn, SearchDomain::GroupName, refs);
    if (texts.description) delete_refs(conn, SearchDomain::GroupDescription, refs);
    insert_grams(conn, std::move(grams));
    return refs;
}

void forget_groups(db::Connection& conn, const std::vector<std::string>& ids) {
    delete_refs(conn, SearchDomain::GroupName, ids);
    delete_refs(conn, SearchDomain::GroupDescription, ids);
}

// Parties: public ones only, newest first, then the highest id first.
// Answers the ids met.
std::vector<std::int64_t> index_parties(Ctx& ctx, db::Connection& conn, std::string_view condition,
                                        const std::vector<db::Value>& values) {
    const auto rows = conn.query(fmt::format("SELECT id, title, (visibility = 'public') AS searchable, "
                                             "UNIX_TIMESTAMP(created_at) AS ts FROM group_parties {} FOR UPDATE",
                                             condition),
                                 std::span<const db::Value>(values));
    std::vector<std::string> refs;
    std::vector<GramRow> grams;
    std::vector<std::int64_t> met;
    for (const auto& row : rows) {
        const auto id = row.i64(0);
        met.push_back(id);
        const auto ref = search_party_ref(id);
        refs.push_back(ref);
        if (row.i64(2) != 0) add_text(ctx, grams, SearchDomain::PartyTitle, row.str(1), post_rank(row.i64(3)), ref);
    }
    delete_refs(conn, SearchDomain::PartyTitle, refs);
    insert_grams(conn, std::move(grams));
    return met;
}

void forget_parties(db::Connection& conn, const std::vector<std::int64_t>& ids) {
    std::vector<std::string> refs;
    for (const auto id : ids) refs.push_back(search_party_ref(id));
    delete_refs(conn, SearchDomain::PartyTitle, refs);
}

// --- The fill -----------------------------------------------------------------

// The fill's and the queue's transactions read committed rows: their
// locking reads then lock the rows they find and no gap, so a user who
// registers or posts meanwhile (a row after the last one read) neither
// waits for a batch nor deadlocks with it.
db::Transaction begin_read_committed(Ctx& ctx) {
    auto conn = ctx.db().acquire();
    conn->exec_text("SET TRANSACTION ISOLATION LEVEL READ COMMITTED");
    return db::Transaction(std::move(conn));
}

// A batch stays far inside the server's bound on one statement and keeps a
// transaction small enough for a cluster to certify at once.
constexpr std::int64_t kPostBatch = 500;
constexpr std::int64_t kUserBatch = 1000;
constexpr std::int64_t kGroupBatch = 1000;
constexpr std::int64_t kPartyBatch = 1000;
// One pass fills this long, then leaves the rest to the next one.
constexpr std::chrono::seconds kFillPassTime{4};
// The queue's share of a pass, taken before the fills.
constexpr std::chrono::seconds kQueueShare{1};

constexpr std::string_view kFillState = "SELECT next_after, done FROM search_index_fill WHERE domain = ?";
constexpr std::string_view kFillAdvance = "UPDATE search_index_fill SET next_after = ?, done = ? WHERE domain = ?";

bool keeps_previous_layout(Ctx& ctx);

// One batch of `domain` in one transaction; false once the domain is done.
bool fill_batch(Ctx& ctx, SearchDomain domain, const LateColumns& late) {
    return db_transaction_step("search fill", [&] {
        auto tx = begin_read_committed(ctx);
        const auto state = tx->query_one(fmt::format("{} FOR UPDATE", kFillState), static_cast<std::int64_t>(domain));
        if (!state || state->i64(1) != 0) return false;
        const auto after = text_of(state->blob(0));
        std::string next;
        // The rows a batch indexes are as they are now: whatever the queue
        // held of them is done.
        const auto numbered = [&](Queued kind, const std::vector<std::int64_t>& met) {
            unqueue_ids(*tx, kind, met);
            if (!met.empty()) next = big_endian(static_cast<std::uint64_t>(*std::max_element(met.begin(), met.end())));
        };
        // A group's two texts are filled apart: its queued row waits for
        // the queue's own drain, which indexes both.
        const auto named = [&](const std::vector<std::string>& met) {
            if (!met.empty()) next = met.back();
        };
        const auto after_id = static_cast<std::int64_t>(from_big_endian(after));
        switch (domain) {
            // The previous layout's fill (the posts' own table has its own
            // walk, `walk_post_table`).
            case SearchDomain::PostBody:
                numbered(Queued::Post, index_posts_previous(ctx, *tx, "WHERE p.id > ? ORDER BY p.id LIMIT ?",
                                                            db::params(after_id, kPostBatch), late));
                break;
            case SearchDomain::PostPhrases: {
                const auto met = index_posts(ctx, *tx, "WHERE p.id > ? ORDER BY p.id LIMIT ?",
                                             db::params(after_id, kPostBatch), late, Phrases::Without);
                // While the previous layout is kept, the queued posts wait
                // for their drain, which writes both layouts.
                numbered(Queued::Post, keeps_previous_layout(ctx) ? std::vector<std::int64_t>{} : met);
                if (!met.empty())
                    next = big_endian(static_cast<std::uint64_t>(*std::max_element(met.begin(), met.end())));
                break;
            }
            case SearchDomain::UserName:
                numbered(Queued::User, index_users(ctx, *tx, "WHERE id > ? ORDER BY id LIMIT ?",
                                                   db::params(after_id, kUserBatch), late));
                break;
            case SearchDomain::GroupDescription:
                named(index_groups(ctx, *tx, "WHERE id > ? ORDER BY id LIMIT ?", db::params(after, kGroupBatch),
                                   GroupTexts{.name = false, .description = true}));
                break;
            case SearchDomain::PartyTitle:
                numbered(Queued::Party, index_parties(ctx, *tx, "WHERE id > ? ORDER BY id LIMIT ?",
                                                      db::params(after_id, kPartyBatch)));
                break;
            default:
                named(index_groups(ctx, *tx, "WHERE id > ? ORDER BY id LIMIT ?", db::params(after, kGroupBatch),
                                   GroupTexts{.name = true, .description = false}));
                break;
        }
        const bool done = next.empty();
        tx->exec(kFillAdvance, blob_of(done ? after : next), done ? 1 : 0, static_cast<std::int64_t>(domain));
        tx.commit();
        return !done;
    });
}

// --- The posts' layouts across releases ---------------------------------------

// Clients of the release before read the posts' lists of the previous layout
// (`search_grams`, domain 1), and fill them with their own fill's row of
// `search_index_fill` (domain 1). This client keeps its own table's state in
// a row no older client writes: how far the walk that writes the posts' own
// table went (`next_after`, `done`) and when it began (`walk_from`); whether
// the previous layout was given up (`contracted`); when to look again
// (`recheck_at`: whether that layout's clients are gone, or when to start
// taking its rows away).
//
// Until it is given up, every post this client writes is written in both
// layouts, the search reads the previous one (which every client writes),
// and its rows stay. A walk that began once no client of that layout had
// been seen for the window, and ended with none seen since, met every post
// as it stands: its table then holds every post, the layout is given up
// (recorded in `layout_contractions`, which an older client reads), the
// search reads the posts' own table, and the previous layout's rows are
// taken out, post by post, each post indexed again first (so a post an older
// client wrote meanwhile is not lost).
constexpr std::string_view kCreatePostLayout =
    "CREATE TABLE IF NOT EXISTS `search_post_layout` (`id` TINYINT NOT NULL, `next_after` VARBINARY(64) NOT NULL, "
    "`done` TINYINT NOT NULL DEFAULT 0, `walk_from` DATETIME(3) NOT NULL, `contracted` TINYINT NOT NULL DEFAULT 0, "
    "`recheck_at` DATETIME(3) NOT NULL, PRIMARY KEY (`id`)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// The first client of this layout on a database: one where the previous
// layout never had rows (and no client of it was seen) has nothing to keep;
// one the release before already moved to the posts' own table (its fill's
// row marked) kept nothing of the previous layout either, and what that
// release filled is filled. Run before the fill's rows are made. Bound: the
// window, in microseconds.
constexpr std::string_view kStartPostLayout =
    "INSERT IGNORE INTO search_post_layout (id, next_after, done, walk_from, contracted, recheck_at) SELECT 1, '', "
    "EXISTS (SELECT 1 FROM search_index_fill WHERE domain = 1 AND post_table = 1 AND done = 1), UTC_TIMESTAMP(3), "
    "EXISTS (SELECT 1 FROM search_index_fill WHERE domain = 1 AND post_table = 1) OR (NOT EXISTS (SELECT 1 FROM "
    "search_grams WHERE domain = 1) AND NOT EXISTS (SELECT 1 FROM search_index_fill WHERE domain = 1) AND NOT "
    "EXISTS (SELECT 1 FROM client_releases WHERE posts_search_layout = 1 AND seen_at > UTC_TIMESTAMP(3) - INTERVAL "
    "? MICROSECOND)), UTC_TIMESTAMP(3)";
constexpr std::string_view kRestartPostWalk =
    "UPDATE search_post_layout SET next_after = '', done = 0, walk_from = UTC_TIMESTAMP(3) WHERE id = 1";
constexpr std::string_view kPostWalkState =
    "SELECT next_after, done, contracted, TIMESTAMPDIFF(MICROSECOND, '1970-01-01', walk_from) FROM "
    "search_post_layout WHERE id = 1 FOR UPDATE";
// What the readers choose from: this layout's state, the previous layout's
// fill (its row, marked by the release before once it moved the posts), and
// the posts queued (up to the bound).
constexpr std::string_view kPostReadState =
    "SELECT l.done, l.contracted, COALESCE(f.done, 0), COALESCE(f.post_table, 0), (SELECT COUNT(*) FROM (SELECT 1 "
    "FROM search_index_pending FORCE INDEX (PRIMARY) WHERE kind = 1 LIMIT ?) q) FROM search_post_layout l LEFT JOIN "
    "search_index_fill f ON f.domain = 1 WHERE l.id = 1";
constexpr std::string_view kPostLayoutDue =
    "SELECT done, contracted, recheck_at <= UTC_TIMESTAMP(3) FROM search_post_layout WHERE id = 1";
// Bound: a time in microseconds of UTC since 1970.
constexpr std::string_view kRecheckAt =
    "UPDATE search_post_layout SET recheck_at = '1970-01-01' + INTERVAL ? MICROSECOND WHERE id = 1";
// Bound: the delay in microseconds.
constexpr std::string_view kContractPosts =
    "UPDATE search_post_layout SET done = 1, contracted = 1, recheck_at = UTC_TIMESTAMP(3) + INTERVAL ? MICROSECOND "
    "WHERE id = 1";
// The posts with rows of the previous layout, a batch of them at a time, on
// the second key.
constexpr std::string_view kPreviousPostRefs =
    "SELECT DISTINCT ref FROM search_grams FORCE INDEX (idx_search_grams_ref) WHERE domain = 1 ORDER BY ref LIMIT ?";
constexpr std::int64_t kPreviousPostsBatch = 50;

// Which posts' lists the search reads.
enum class PostLists : std::int8_t { Previous, Table };

// What this client last read of the layouts' state.
struct PostLayoutState {
    std::atomic<PostLists> read{PostLists::Table};
    std::mutex mutex;
    bool contracted = false;  // once seen, kept: the layout never comes back
    std::optional<std::chrono::steady_clock::time_point> read_at;
};

PostLayoutState& post_layout_state(Runtime& runtime) {
    return runtime.states.find_or_emplace<PostLayoutState>();
}

bool uses_previous_layout(const Ctx& ctx) {
    return posts_search_layout(ctx) == 1;
}

std::int64_t window_micros(const Ctx& ctx) {
    return std::chrono::duration_cast<std::chrono::microseconds>(ctx.settings().release_window).count();
}

// Whether this client still writes the previous layout beside its own (read
// at most once per the releases' cache time, until it is given up).
bool keeps_previous_layout(Ctx& ctx) {
    auto& state = post_layout_state(ctx.runtime());
    std::lock_guard lock(state.mutex);
    if (state.contracted) return false;
    const auto now = std::chrono::steady_clock::now();
    if (!state.read_at || now - *state.read_at >= release_cache_time(ctx.settings())) {
        const auto row = ctx.db().query_one("SELECT contracted FROM search_post_layout WHERE id = 1");
        state.contracted = row && row->i64(0) != 0;
        state.read_at = now;
    }
    return !state.contracted;
}

// The state row, made once per database (see kStartPostLayout).
void ensure_post_layout(Ctx& ctx, db::Connection& conn) {
    exec_schema_change(conn, kCreatePostLayout);
    conn.exec(kStartPostLayout, window_micros(ctx));
    // A client of the previous layout started later reads that it is gone.
    if (const auto row = conn.query_one("SELECT contracted FROM search_post_layout WHERE id = 1");
        row && row->i64(0) != 0)
        record_layout_contraction(conn, kPostsSearchArea, kPostsSearchLayout);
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
    if (uses_previous_layout(ctx)) return forget_posts_previous(conn, ids);
    forget_posts(ctx, conn, ids);
    if (keeps_previous_layout(ctx)) forget_previous_post_lists(conn, ids);
}

// Whether the posts' places (the counts and the places' pieces) hold every
// post, and which lists the posts' search reads (none: it scans), from the
// state row read.
struct PostReadChoice {
    bool places = false;
    std::optional<PostLists> lists;
};

PostReadChoice choose_post_lists(Ctx& ctx, const db::Row& state) {
    const bool walked = state.i64(0) != 0;
    const bool contracted = state.i64(1) != 0;
    const bool previous_filled = state.i64(2) != 0;
    // The release before this one's fill (once it moved the posts) walks
    // the posts' own table, and takes the previous layout's rows out.
    const bool previous_kept = previous_filled && state.i64(3) == 0;
    PostReadChoice out;
    if (uses_previous_layout(ctx)) {
        out.places = previous_filled;
        if (previous_filled) out.lists = PostLists::Previous;
        return out;
    }
    out.places = walked || previous_filled;
    if (contracted && walked) {
        out.lists = PostLists::Table;
    } else if (!contracted && previous_kept) {
        out.lists = PostLists::Previous;
    }
    if (contracted) {
        auto& kept = post_layout_state(ctx.runtime());
        std::lock_guard lock(kept.mutex);
        kept.contracted = true;
    }
    return out;
}

// Whether the post domain `domain` is filled, and the posts queued (up to
// `most`); chooses the lists the posts' search reads.
std::optional<std::pair<bool, std::int64_t>> post_domain_state(Ctx& ctx, SearchDomain domain, std::int64_t most) {
    const auto row = ctx.db().query_one(kPostReadState, most);
    if (!row) return std::nullopt;
    const auto choice = choose_post_lists(ctx, *row);
    if (domain != SearchDomain::PostBody) return std::pair{choice.places, row->i64(4)};
    if (choice.lists) post_layout_state(ctx.runtime()).read.store(*choice.lists);
    return std::pair{choice.lists.has_value(), row->i64(4)};
}

bool reads_post_table(Ctx& ctx) {
    return post_layout_state(ctx.runtime()).read.load() == PostLists::Table;
}

// The end of a walk of the posts' own table, in its transaction (the state
// row locked). A walk that began once no client of the previous layout had
// been seen for the window, none seen since, gives that layout up; another
// looks again once the last one seen is out of the window.
void end_post_walk(Ctx& ctx, db::Connection& conn, bool contracted, std::int64_t walk_from) {
    if (contracted) {
        conn.exec("UPDATE search_post_layout SET done = 1 WHERE id = 1");
        return;
    }
    const auto window = window_micros(ctx);
    const auto seen = posts_layout_sighting(conn, 1, ctx.settings().release_heartbeat);
    if (!seen.last_seen || *seen.last_seen < walk_from - window) {
        // The readers that chose the previous layout a moment ago read on
        // it for a while: its rows go after that.
        const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(
            std::min<std::chrono::milliseconds>(std::chrono::seconds(60), 2 * release_cache_time(ctx.settings())));
        conn.exec(kContractPosts, delay.count());
        record_layout_contraction(conn, kPostsSearchArea, kPostsSearchLayout);
        return;
    }
    conn.exec("UPDATE search_post_layout SET done = 1 WHERE id = 1");
    conn.exec(kRecheckAt, *seen.last_seen + window);
}

// One batch of the walk that writes the posts' own table, in one
// transaction; false once it is done. Until the previous layout is given
// up, the queued posts it meets stay queued: their drain writes both
// layouts.
bool walk_post_table(Ctx& ctx, const LateColumns& late) {
    return db_transaction_step("search fill", [&] {
        auto tx = begin_read_committed(ctx);
        const auto state = tx->query_one(kPostWalkState);
        if (!state || state->i64(1) != 0) return false;
        const bool contracted = state->i64(2) != 0;
        const auto after_id = static_cast<std::int64_t>(from_big_endian(text_of(state->blob(0))));
        const auto met =
            index_posts(ctx, *tx, "WHERE p.id > ? ORDER BY p.id LIMIT ?", db::params(after_id, kPostBatch), late);
        if (contracted) unqueue_ids(*tx, Queued::Post, met);
        if (met.empty()) {
            end_post_walk(ctx, *tx, contracted, state->i64(3));
        } else {
            tx->exec("UPDATE search_post_layout SET next_after = ? WHERE id = 1",
                     blob_of(big_endian(static_cast<std::uint64_t>(*std::max_element(met.begin(), met.end())))));
        }
        tx.commit();
        return !met.empty();
    });
}

// A walk that ended while clients of the previous layout ran: once the last
// one seen is out of the window, the walk begins again (the posts they
// wrote meanwhile are met as they stand).
void recheck_previous_clients(Ctx& ctx) {
    db_transaction_step("search fill", [&] {
        auto tx = begin_read_committed(ctx);
        const auto state = tx->query_one(fmt::format("{} FOR UPDATE", kPostLayoutDue));
        if (!state || state->i64(0) == 0 || state->i64(1) != 0 || state->i64(2) == 0) return;
        const auto window = window_micros(ctx);
        const auto seen = posts_layout_sighting(*tx, 1, ctx.settings().release_heartbeat);
        if (!seen.last_seen || *seen.last_seen < seen.now - window) {
            tx->exec(kRestartPostWalk);
        } else {
            tx->exec(kRecheckAt, *seen.last_seen + window);
        }
        tx.commit();
    });
}

// Takes the previous layout's rows out once it was given up, a batch of
// posts at a time: each post is indexed again in the posts' own table as it
// stands (one an older client wrote since is kept), then its rows go.
void remove_previous_post_lists(Ctx& ctx, const LateColumns& late, std::chrono::steady_clock::time_point until) {
    const auto state = ctx.db().query_one(kPostLayoutDue);
    if (!state || state->i64(1) == 0 || state->i64(2) == 0) return;
    while (std::chrono::steady_clock::now() < until) {
        const auto taken = db_transaction_step("search fill", [&] {
            auto tx = begin_read_committed(ctx);
            const auto rows = tx->query(kPreviousPostRefs, kPreviousPostsBatch);
            std::vector<std::string> refs;
            std::vector<std::int64_t> ids;
            for (const auto& row : rows) {
                refs.push_back(text_of(row.blob(0)));
                ids.push_back(search_post_id(refs.back()));
            }
            if (!ids.empty()) {
                std::vector<db::Value> values;
                for (const auto id : ids) values.emplace_back(id);
                const auto met = index_posts(
                    ctx, *tx, fmt::format("WHERE p.id IN ({}) ORDER BY p.id", db::placeholder_list(ids.size())), values,
                    late);
                const std::set<std::int64_t> found(met.begin(), met.end());
                std::vector<std::int64_t> gone;
                for (const auto id : ids) {
                    if (!found.contains(id)) gone.push_back(id);
                }
                forget_posts(ctx, *tx, gone);
                delete_refs(*tx, SearchDomain::PostBody, refs);
            }
            tx.commit();
            return static_cast<std::int64_t>(ids.size());
        });
        if (taken < kPreviousPostsBatch) break;
    }
}

// The fill's work on the posts' layouts, a pass at a time.
void fill_post_layouts(Ctx& ctx, const LateColumns& late, std::chrono::steady_clock::time_point until) {
    if (uses_previous_layout(ctx)) return;
    recheck_previous_clients(ctx);
    remove_previous_post_lists(ctx, late, until);
}

// The index's tables made plain by an earlier client are rebuilt with
// compressed pages in place by the loop, their rows read and written
// meanwhile (the server's online rebuild: LOCK=NONE, the rows written during
// the copy applied after it). It waits for the table's open transactions at
// most the connection's lock wait at its start and at its end (writers
// waiting behind it as long), and is tried once a process: a table held open
// then is tried again by a later start, not at every pass. A rebuild is one
// statement, so only a table that one rebuilds well inside the statement's
// bound is rebuilt; on a cluster, where it runs on every node in the
// cluster's order and holds the table's writes there while it lasts, only a
// small one. A larger table stays plain, said in the log with the statement
// an operator runs (on a cluster node by node).
constexpr std::string_view kIndexTables[] = {"search_post_grams", "search_posts", "search_grams"};
constexpr std::string_view kTableFormat =
    "SELECT ROW_FORMAT, DATA_LENGTH + INDEX_LENGTH, @@GLOBAL.wsrep_on FROM information_schema.TABLES WHERE "
    "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ?";
constexpr std::int64_t kMostRebuilt = std::int64_t{1} << 30;
constexpr std::int64_t kMostRebuiltOnCluster = std::int64_t{64} << 20;
// One client rebuilds at a time, under a lease longer than a schema
// change's bound.
constexpr std::string_view kRebuildLease = "search_compress";
constexpr auto kRebuildLeaseTtl = std::chrono::seconds(900);
constexpr std::string_view kCompressedIndexTables = "search_index compressed";

void compress_plain_tables(Ctx& ctx) {
    if (ctx.ensured().is_ensured(kCompressedIndexTables)) return;
    ctx.ensured().mark(kCompressedIndexTables);
    auto conn = ctx.db().acquire();
    for (const auto table : kIndexTables) {
        const auto row = conn->query_one(kTableFormat, std::string(table));
        if (!row || row->str(0) == "Compressed") continue;
        const bool cluster = row->i64(2) != 0;
        if (row->i64(1) > (cluster ? kMostRebuiltOnCluster : kMostRebuilt)) {
            kLog.info(
                "the search index's table {} ({} MiB) keeps plain pages: ALTER TABLE {} ROW_FORMAT=COMPRESSED "
                "KEY_BLOCK_SIZE=8, ALGORITHM=INPLACE, LOCK=NONE makes them compressed",
                table, row->i64(1) >> 20, table);
            continue;
        }
        const auto lease = Lease::try_take(ctx.db(), kRebuildLease, kRebuildLeaseTtl);
        if (!lease) return;  // another client rebuilds
        try {
            conn->exec_text(fmt::format("ALTER TABLE `{}`{}, ALGORITHM=INPLACE, LOCK=NONE", table, kCompressedPages));
        } catch (const db::DbError& e) {
            if (!refuses_compressed_pages(e)) throw;
            kLog.warn("the search index's pages stay plain: {}", e.cause());
            return;
        }
    }
}

}  // namespace

std::string search_post_ref(std::int64_t post_id) {
    return big_endian(~static_cast<std::uint64_t>(post_id));
}

std::int64_t search_post_id(std::string_view ref) {
    return static_cast<std::int64_t>(~from_big_endian(ref));
}

std::string search_user_ref(std::int64_t user_id) {
    return big_endian(static_cast<std::uint64_t>(user_id));
}

std::int64_t search_user_id(std::string_view ref) {
    return static_cast<std::int64_t>(from_big_endian(ref));
}

std::string search_party_ref(std::int64_t party_id) {
    return big_endian(~static_cast<std::uint64_t>(party_id));
}

std::int64_t search_party_id(std::string_view ref) {
    return static_cast<std::int64_t>(~from_big_endian(ref));
}

void ensure_search_index(Ctx& ctx) {
    ensure_once(ctx, "search_index", [&] {
        // The layouts' sightings first, on a connection of their own that
        // is given back before the index's is taken.
        ensure_client_releases(ctx);
        auto conn = ctx.db().acquire();
        for (const auto statement : {kCreateGrams, kCreatePostGrams, kCreatePlaces, kCreateCounted, kCreateIndexedBody,
                                     kCreateFill, kCreateRepeatsMark, kCreatePostTableMark, kCreateQueue}) {
            try {
                exec_schema_change(*conn, statement);
            } catch (const db::DbError& e) {
                // A server that keeps no compressed pages (its tables in
                // one shared file, or larger pages) makes the table plain.
                if (!statement.ends_with(kCompressedPages) || !refuses_compressed_pages(e)) throw;
                kLog.warn("the search index's pages stay plain: {}", e.cause());
                exec_schema_change(*conn, statement.substr(0, statement.size() - kCompressedPages.size()));
            }
        }
        ensure_post_layout(ctx, *conn);
        conn->exec_text(kStartPhrasesFill);
        conn->exec_text(kStartFill);
        conn->exec_text(kFillWithRepeats);
    });
}

namespace {

constexpr std::string_view kTablesExist =
    "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME IN "
    "('search_grams', 'search_post_grams', 'search_index_pending')";

// The tables, for a writer in the middle of its transaction. When they are
// made now, that transaction began before them and cannot use them (the
// server answers that their definition changed): the writer's work is run
// again from the start, as after a lost write conflict, once per database.
void ensure_for_writer(Ctx& ctx) {
    if (ctx.ensured().is_ensured("search_index")) return;
    const auto existed = ctx.db().query_one(kTablesExist)->i64(0) == 3;
    ensure_search_index(ctx);
    if (!existed) throw db::DbError(std::string(db::kDbConflict), 1213, "search index made under an open transaction");
}

}  // namespace

// Each writer indexes its row as it stands in its transaction, so the row
// the triggers queued for its statement is done. A row that is gone keeps
// nothing.
void index_post_for_search(Ctx& ctx, db::Connection& conn, std::int64_t post_id) {
    ensure_for_writer(ctx);
    if (index_posts_kept(ctx, conn, "WHERE p.id = ?", db::params(post_id)).empty())
        forget_posts_kept(ctx, conn, {post_id});
    unqueue(conn, Queued::Post, {queue_key(post_id)});
}

void forget_post_for_search(Ctx& ctx, db::Connection& conn, std::int64_t post_id) {
    ensure_for_writer(ctx);
    forget_posts_kept(ctx, conn, {post_id});
    unqueue(conn, Queued::Post, {queue_key(post_id)});
}

void index_user_for_search(Ctx& ctx, db::Connection& conn, std::int64_t user_id) {
    ensure_for_writer(ctx);
    if (index_users(ctx, conn, "WHERE id = ?", db::params(user_id)).empty()) forget_users(conn, {user_id});
    unqueue(conn, Queued::User, {queue_key(user_id)});
}

void forget_user_for_search(Ctx& ctx, db::Connection& conn, std::int64_t user_id) {
    ensure_for_writer(ctx);
    forget_users(conn, {user_id});
    unqueue(conn, Queued::User, {queue_key(user_id)});
}

void index_group_for_search(Ctx& ctx, db::Connection& conn, std::string_view group_id) {
    ensure_for_writer(ctx);
    const std::vector<std::string> ids{std::string(group_id)};
    if (index_groups(ctx, conn, "WHERE id = ?", db::params(ids.front())).empty()) forget_groups(conn, ids);
    unqueue(conn, Queued::Group, ids);
}

void forget_group_for_search(Ctx& ctx, db::Connection& conn, std::string_view group_id) {
    ensure_for_writer(ctx);
    const std::vector<std::string> ids{std::string(group_id)};
    forget_groups(conn, ids);
    unqueue(conn, Queued::Group, ids);
}

void index_party_for_search(Ctx& ctx, db::Connection& conn, std::int64_t party_id) {
    ensure_for_writer(ctx);
    if (index_parties(ctx, conn, "WHERE id = ?", db::params(party_id)).empty()) forget_parties(conn, {party_id});
    unqueue(conn, Queued::Party, {queue_key(party_id)});
}

void forget_party_for_search(Ctx& ctx, db::Connection& conn, std::int64_t party_id) {
    ensure_for_writer(ctx);
    forget_parties(conn, {party_id});
    unqueue(conn, Queued::Party, {queue_key(party_id)});
}

// --- The queue of rows written around the writers -----------------------------

namespace {

// A table whose rows the index holds, and the columns it reads of them: a
// row inserted, deleted, or updated in one of them (or in its id) is queued.
// The texts are compared byte for byte, so that a change the collation holds
// equal (a trailing space, a case) is queued too.
struct QueuedTable {
    std::string_view table;
    std::string_view noun;  // in the names of its triggers
    Queued kind;
    std::span<const std::string_view> texts;
    std::span<const std::string_view> others;
    // The fill's domains its rows belong to.
    std::span<const std::int64_t> domains;
};

constexpr std::string_view kPostTexts[] = {"content", "visibility", "qu3nzo_seed_key", "city", "country"};
constexpr std::string_view kPostOthers[] = {"created_at", "channel_id"};
constexpr std::int64_t kPostDomains[] = {static_cast<std::int64_t>(SearchDomain::PostBody)};
constexpr std::string_view kUserTexts[] = {"username", "nickname", "last_city"};
constexpr std::int64_t kUserDomains[] = {static_cast<std::int64_t>(SearchDomain::UserName)};
constexpr std::string_view kGroupTexts[] = {"name", "description"};
constexpr std::int64_t kGroupDomains[] = {static_cast<std::int64_t>(SearchDomain::GroupName),
                                          static_cast<std::int64_t>(SearchDomain::GroupDescription)};
constexpr std::string_view kPartyTexts[] = {"title", "visibility"};
constexpr std::string_view kPartyOthers[] = {"created_at"};
constexpr std::int64_t kPartyDomains[] = {static_cast<std::int64_t>(SearchDomain::PartyTitle)};

constexpr QueuedTable kQueuedTables[] = {
    {"posts", "post", Queued::Post, kPostTexts, kPostOthers, kPostDomains},
    {"users", "user", Queued::User, kUserTexts, {}, kUserDomains},
    {"groups", "group", Queued::Group, kGroupTexts, {}, kGroupDomains},
    {"group_parties", "party", Queued::Party, kPartyTexts, kPartyOthers, kPartyDomains},
};

struct Trigger {
    std::string name;
    std::string sql;
};

// The three triggers of a table. Their bodies only queue the row's id.
std::vector<Trigger> triggers_of(const QueuedTable& t) {
    const auto kind = static_cast<std::int64_t>(t.kind);
    const auto queue = [&](std::string_view rows) {
        return fmt::format("INSERT IGNORE INTO search_index_pending (kind, row_key) VALUES {}", rows);
    };
    std::string changed = "NOT (BINARY OLD.id <=> BINARY NEW.id)";
    for (const auto column : t.texts) changed += fmt::format(" OR NOT (BINARY OLD.`{0}` <=> BINARY NEW.`{0}`)", column);
    for (const auto column : t.others) changed += fmt::format(" OR NOT (OLD.`{0}` <=> NEW.`{0}`)", column);
    const auto name = [&](std::string_view what) { return fmt::format("search_{}_{}", t.noun, what); };
    return {
        {name("added"), fmt::format("CREATE TRIGGER IF NOT EXISTS `{}` AFTER INSERT ON `{}` FOR EACH ROW {}",
                                    name("added"), t.table, queue(fmt::format("({}, NEW.id)", kind)))},
        {name("changed"),
         fmt::format("CREATE TRIGGER IF NOT EXISTS `{}` AFTER UPDATE ON `{}` FOR EACH ROW BEGIN IF {} THEN {}; END IF; "
                     "END",
                     name("changed"), t.table, changed, queue(fmt::format("({0}, OLD.id), ({0}, NEW.id)", kind)))},
        {name("removed"), fmt::format("CREATE TRIGGER IF NOT EXISTS `{}` AFTER DELETE ON `{}` FOR EACH ROW {}",
                                      name("removed"), t.table, queue(fmt::format("({}, OLD.id)", kind)))},
    };
}

enum class Triggers { Waiting, There, Made, Refused };

Triggers make_triggers(db::Connection& conn, const QueuedTable& t) {
    const auto shape = read_table_shape(conn, t.table);
    if (!shape.exists || !shape.column_types.count("id")) return Triggers::Waiting;
    for (const auto& columns : {t.texts, t.others}) {
        for (const auto column : columns) {
            if (!shape.column_types.count(std::string(column))) return Triggers::Waiting;
        }
    }
    bool made = false;
    for (const auto& trigger : triggers_of(t)) {
        if (shape.triggers.count(trigger.name)) continue;
        try {
            exec_schema_change(conn, trigger.sql);
            made = true;
        } catch (const db::DbError& e) {
            if (!is_refused_trigger(e)) throw;
            kLog.warn(
                "rows written around the client (plain SQL) are not indexed for the search (the account may not make "
                "the triggers on {}: {}); writing them needs the fill run again by hand",
                t.table, e.cause());
            return Triggers::Refused;
        }
    }
    return made ? Triggers::Made : Triggers::There;
}

constexpr std::string_view kRestartDomain = "UPDATE search_index_fill SET next_after = '', done = 0 WHERE domain = ?";

constexpr std::string_view kTriggersRefused = "search_index_triggers refused";

}  // namespace

void ensure_search_index_triggers(Ctx& ctx) {
    ensure_search_index(ctx);
    auto& ensured = ctx.ensured();
    if (ensured.is_ensured(kTriggersRefused)) return;
    for (const auto& t : kQueuedTables) {
        const auto step = fmt::format("search_index_triggers {}", t.table);
        if (ensured.is_ensured(step)) continue;
        auto guard = ensured.first_run_lock(step);
        if (ensured.is_ensured(step) || ensured.is_ensured(kTriggersRefused)) continue;
        auto conn = ctx.db().acquire();
        switch (make_triggers(*conn, t)) {
            // The table or a column it watches comes with a later step:
            // the next call looks again.
            case Triggers::Waiting: continue;
            // Logged once: the other tables are not tried.
            case Triggers::Refused: ensured.mark(kTriggersRefused); return;
            // Rows written around the writers before the triggers were not
            // queued: the fill of their domains walks every row again.
            case Triggers::Made:
                for (const auto domain : t.domains) conn->exec(kRestartDomain, domain);
                if (t.kind == Queued::Post) conn->exec(kRestartPostWalk);
                break;
            case Triggers::There: break;
        }
        ensured.mark(step);
    }
}

namespace {

// A reader indexes up to this many queued rows of its table before it reads
// (one short transaction); with more, it scans, and the loop drains them.
constexpr std::int64_t kFewQueued = 20;

// The fill's state of a domain, and how many rows of its table are queued
// (counted up to the bound). Bound: the queue's primary key.
constexpr std::string_view kReadyState =
    "SELECT f.done, (SELECT COUNT(*) FROM (SELECT 1 FROM search_index_pending FORCE INDEX (PRIMARY) WHERE kind = ? "
    "LIMIT ?) q) AS queued FROM search_index_fill f WHERE f.domain = ?";
constexpr std::string_view kQueuedRows =
    "SELECT row_key FROM search_index_pending FORCE INDEX (PRIMARY) WHERE kind = ? ORDER BY row_key LIMIT ?";

template <typename Id>
std::vector<Id> missing(const std::vector<Id>& asked, const std::vector<Id>& met) {
    const std::set<Id> found(met.begin(), met.end());
    std::vector<Id> out;
    for (const auto& id : asked) {
        if (!found.contains(id)) out.push_back(id);
    }
    return out;
}

template <typename Id>
std::vector<db::Value> values_of(const std::vector<Id>& ids) {
    std::vector<db::Value> out;
    for (const auto& id : ids) out.emplace_back(id);
    return out;
}

// Indexes up to `most` queued rows of `kind` as they are now (forgets those
// gone) and takes them out of the queue, in one transaction; answers how
// many were taken. Two clients draining the same rows at once write the
// same; the loser of a conflict runs again and finds them taken.
std::int64_t drain_queue(Ctx& ctx, Queued kind, std::int64_t most) {
    return db_transaction_step("search queue", [&]() -> std::int64_t {
        auto tx = begin_read_committed(ctx);
        const auto rows = tx->query(kQueuedRows, static_cast<std::int64_t>(kind), most);
        if (rows.empty()) return 0;
        std::vector<db::Value> keys{static_cast<std::int64_t>(kind)};
        std::vector<std::int64_t> ids;
        std::vector<std::string> names;
        for (const auto& row : rows) {
            const auto key = text_of(row.blob(0));
            keys.emplace_back(blob_of(key));
            if (kind == Queued::Group) {
                names.push_back(key);
            } else if (const auto id = queued_id(key)) {
                ids.push_back(*id);
            }
        }
        const auto in_list = [](std::string_view column, std::size_t count) {
            return fmt::format("WHERE {} IN ({}) ORDER BY {}", column, db::placeholder_list(count), column);
        };
        if (!ids.empty() || !names.empty()) {
            switch (kind) {
                case Queued::Post:
                    forget_posts_kept(
                        ctx, *tx,
                        missing(ids, index_posts_kept(ctx, *tx, in_list("p.id", ids.size()), values_of(ids))));
                    break;
                case Queued::User:
                    forget_users(*tx, missing(ids, index_users(ctx, *tx, in_list("id", ids.size()), values_of(ids))));
                    break;
                case Queued::Group:
                    forget_groups(
                        *tx, missing(names, index_groups(ctx, *tx, in_list("id", names.size()), values_of(names))));
                    break;
                case Queued::Party:
                    forget_parties(*tx,
                                   missing(ids, index_parties(ctx, *tx, in_list("id", ids.size()), values_of(ids))));
                    break;
            }
        }
        tx->exec(fmt::format("DELETE FROM search_index_pending WHERE kind = ? AND row_key IN ({})",
                             db::placeholder_list(rows.size())),
                 std::span<const db::Value>(keys));
        tx.commit();
        return static_cast<std::int64_t>(rows.size());
    });
}

Queued queued_kind(SearchDomain domain) {
    switch (domain) {
        case SearchDomain::PostBody:
        case SearchDomain::PostCity:
        case SearchDomain::PostCountry: return Queued::Post;
        case SearchDomain::UserName:
        case SearchDomain::UserNickname:
        case SearchDomain::UserCity: return Queued::User;
        case SearchDomain::PartyTitle: return Queued::Party;
        case SearchDomain::GroupName:
        case SearchDomain::GroupDescription: break;
    }
    return Queued::Group;
}

// The rows queued by the triggers, a batch at a time, until `until`.
void drain_queued(Ctx& ctx, const LateColumns& late, std::chrono::steady_clock::time_point until) {
    for (const auto& [kind, batch] : {std::pair{Queued::Group, kGroupBatch}, std::pair{Queued::Party, kPartyBatch},
                                      std::pair{Queued::User, kUserBatch}, std::pair{Queued::Post, kPostBatch}}) {
        if (kind == Queued::Party && !late.parties) continue;
        while (std::chrono::steady_clock::now() < until) {
            if (drain_queue(ctx, kind, batch) < batch) break;
        }
    }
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
    return true;
}

void fill_search_index(Ctx& ctx) {
    ctx.require_db();
    ensure_search_index(ctx);
    best_effort(kLog, "search triggers", [&] { ensure_search_index_triggers(ctx); });
    LateColumns late;
    {
        auto conn = ctx.db().acquire();
        late.channel_id = column_exists(*conn, "posts", "channel_id");
        late.nickname = column_exists(*conn, "users", "nickname");
        late.last_city = column_exists(*conn, "users", "last_city");
        // The parties' table comes with its module's bring-up: until it
        // exists their fill waits (and stays not ready).
        late.parties = column_exists(*conn, "group_parties", "visibility");
    }
    best_effort(kLog, "search compressed pages", [&] { compress_plain_tables(ctx); });
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + kFillPassTime;
    const bool previous = uses_previous_layout(ctx);
    // The rows queued by the triggers first, for a share of the pass: they
    // are indexed beside a long fill, not once it ends.
    drain_queued(ctx, late, start + kQueueShare);
    for (const auto domain : {SearchDomain::GroupName, SearchDomain::GroupDescription, SearchDomain::PartyTitle,
                              SearchDomain::UserName, SearchDomain::PostBody, SearchDomain::PostPhrases}) {
        if (domain == SearchDomain::PartyTitle && !late.parties) continue;
        // The previous layout has no phrase windows.
        if (domain == SearchDomain::PostPhrases && previous) continue;
        const bool post_table = domain == SearchDomain::PostBody && !previous;
        while (std::chrono::steady_clock::now() < until) {
            if (!(post_table ? walk_post_table(ctx, late) : fill_batch(ctx, domain, late))) break;
        }
    }
    fill_post_layouts(ctx, late, until);
    // Then the queued rows again, with what the fills left of the pass.
    drain_queued(ctx, late, until);
}

namespace {
// Whether every post holds its phrase windows: once their fill ended it
// stays so (a fill walked again writes them), so it is asked until then.
bool phrases_filled(Ctx& ctx) {
    if (ctx.ensured().is_ensured("search_phrases")) return true;
    const auto row = ctx.db().query_one(kFillState, static_cast<std::int64_t>(SearchDomain::PostPhrases));
    if (!row || row->i64(1) == 0) return false;
    ctx.ensured().mark("search_phrases");
    return true;
}
}  // namespace

void restart_search_index_fill(Ctx& ctx) {
    ensure_search_index(ctx);
    // The walk of the posts writes the phrase windows of every body it
    // finds changed; a post it leaves holds them already, once their own
    // walk ended.
    ctx.db().exec("UPDATE search_index_fill SET next_after = '', done = 0 WHERE domain <> ?",
                  static_cast<std::int64_t>(SearchDomain::PostPhrases));
    ctx.db().exec(kRestartPostWalk);
}

void refuse_search_of_older_layout(Ctx& ctx) {
    // Unread, the search goes on: its lists answer as they can.
    const auto below = check_read(kLog, "layouts", [&] { return layouts_contracted_below(ctx, kPostsSearchArea); });
    if (below && *below > posts_search_layout(ctx)) throw CommandError(std::string(texts::kNewerReleaseInUse));
}

std::vector<std::int64_t> pattern_grams(Ctx& ctx, std::string_view pattern, SearchDomain domain) {
    const auto& table = weights(ctx);
    // The previous layout's lists of the posts hold the pieces of every text.
    const bool post_table = domain == SearchDomain::PostBody && reads_post_table(ctx);
    const auto phrases = post_table && phrases_filled(ctx) ? Phrases::With : Phrases::Without;
    const auto text = utf8_characters(pattern);
    std::vector<std::u32string> runs(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = text[i];
        if (c == U'%' || c == U'_' || c == U'\\') {
            // An escaped character is left out with its escape: the pieces
            // only need to be held by every match, not to be all of them.
            if (c == U'\\') ++i;
            runs.emplace_back();
            continue;
        }
        runs.back().push_back(c);
    }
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

// --- The walk -----------------------------------------------------------------

namespace {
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
// The posts' lists, read from the end (the newest first).
constexpr std::string_view kSeekPosts =
    "SELECT post_key FROM search_post_grams FORCE INDEX (PRIMARY) WHERE gram = ? AND post_key <= ? ORDER BY post_key "
    "DESC LIMIT ?";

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

SearchWalk::SearchWalk(db::Connection& conn, SearchDomain domain, std::vector<std::int64_t> grams)
    : conn_(conn), domain_(domain), post_table_(domain == SearchDomain::PostBody) {
    for (const auto gram : grams) lists_.push_back(List{gram, {}, 0, false, 0, 0});
    done_ = lists_.empty();
}

SearchWalk::SearchWalk(Ctx& ctx, db::Connection& conn, SearchDomain domain, std::vector<std::int64_t> grams)
    : SearchWalk(conn, domain, std::move(grams)) {
    post_table_ = domain == SearchDomain::PostBody && reads_post_table(ctx);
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
    const bool posts = post_table_;
    const auto rows = posts ? conn_.query(kSeekPosts, list.gram, post_key_at(target), ahead)
                            : conn_.query(kSeek, static_cast<std::int64_t>(domain_), list.gram, blob_of(target.rank),
                                          blob_of(target.rank), blob_of(target.ref), ahead);
    rows_read_ += static_cast<std::int64_t>(rows.size());
    list.buffer.clear();
    list.at = 0;
    for (const auto& row : rows) {
        if (posts) {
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
                // The entry right after it: the same order key, the row key
                // followed by the smallest byte.
                from_ = SearchEntry{candidate.rank, candidate.ref + std::string(1, '\0')};
                break;
            }
        }
    }
    return out;
}

}  // namespace qzn
