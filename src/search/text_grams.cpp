#include "search/internal.hpp"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "core/utf8.hpp"

namespace qzn {

namespace {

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

std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    return x ^ (x >> 31);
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

// A post's place in the newest-first order, as one number read from the
// end: its time (from 1970 to 2106) above its id.
constexpr std::int64_t kTimeOffset = std::int64_t{1} << 31;

}  // namespace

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

std::int64_t gram_of(std::span<const std::uint32_t> run) {
    std::uint64_t h = mix(0x9E3779B97F4A7C15ull * run.size());
    for (const auto c : run) h = mix(h ^ c);
    return static_cast<std::int64_t>(h);
}

std::int64_t repeat_of(std::int64_t gram, std::size_t times) {
    return static_cast<std::int64_t>(mix(static_cast<std::uint64_t>(gram) ^ (0xD1B54A32D192ED03ull * times)));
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

// The pieces a post's body is listed under, in order.
std::vector<std::int32_t> post_text_grams(Ctx& ctx, std::string_view text, Phrases phrases) {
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

// Posts: newest first, then the highest id first.
std::string post_rank(std::int64_t seconds) {
    return big_endian(~static_cast<std::uint64_t>(std::max<std::int64_t>(seconds, 0)));
}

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

namespace {
// Every piece of one and two characters of `all`, any characters.
std::set<std::int32_t> short_pieces_of_classes(std::span<const std::uint32_t> all) {
    std::set<std::int32_t> out;
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (std::size_t n = 1; n <= 2 && i + n <= all.size(); ++n) out.insert(post_gram(gram_of(all.subspan(i, n))));
    }
    return out;
}
}  // namespace

std::set<std::int32_t> short_post_pieces(Ctx& ctx, std::string_view text) {
    return short_pieces_of_classes(classes_of(weights(ctx), utf8_characters(text)));
}

std::vector<std::u32string> pattern_runs(std::string_view pattern) {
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
    return runs;
}

std::set<std::int32_t> pattern_short_pieces(Ctx& ctx, std::string_view pattern) {
    const auto& table = weights(ctx);
    std::set<std::int32_t> out;
    for (const auto& run : pattern_runs(pattern)) {
        const auto pieces = short_pieces_of_classes(classes_of(table, run));
        out.insert(pieces.begin(), pieces.end());
    }
    return out;
}

}  // namespace qzn
