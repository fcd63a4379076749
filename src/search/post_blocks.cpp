#include "search/post_blocks.hpp"

#include <algorithm>
#include <limits>
#include <map>

#include "search/internal.hpp"

namespace qzn {

namespace {

void put_varint(std::string& out, std::uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

// A varint of at most ten bytes; nothing when the bytes end inside one or
// it runs longer.
std::optional<std::uint64_t> take_varint(std::string_view bytes, std::size_t& at) {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 70 && at < bytes.size(); shift += 7) {
        const auto b = static_cast<unsigned char>(bytes[at++]);
        v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) return v;
    }
    return std::nullopt;
}

std::uint64_t zigzag(std::int64_t v) {
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}

std::int64_t unzigzag(std::uint64_t v) {
    return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

// The tail's entries of a piece at or below a key, newest first.
constexpr std::string_view kTailRead =
    "SELECT post_key FROM search_post_grams FORCE INDEX (PRIMARY) WHERE gram = ? AND post_key <= ? ORDER BY post_key "
    "DESC LIMIT ?";
// The blocks holding keys at or below a key, newest first (a block is
// keyed by its lowest key), and whether records of what posts left wait,
// read in the same statement: a block entry whose post has moved on is
// either taken out already or has its record there.
constexpr std::string_view kBlocksRead =
    "SELECT post_keys, EXISTS (SELECT 1 FROM search_post_unfolds) FROM search_post_blocks FORCE INDEX (PRIMARY) "
    "WHERE gram = ? AND low_key <= ? ORDER BY low_key DESC LIMIT ?";
// A block holds a few hundred keys; a read of `ahead` entries takes the
// block of its first one and enough below it.
constexpr std::int64_t kBlocksPerRead = 2;
constexpr std::int64_t kKeysPerBlockAtLeast = 64;

}  // namespace

std::string encode_post_keys(const std::vector<std::int64_t>& newest_first) {
    std::string out;
    out.reserve(newest_first.size() * 4);
    std::int64_t seconds = 0, id = 0;
    for (std::size_t i = 0; i < newest_first.size(); ++i) {
        const auto s = key_seconds(newest_first[i]);
        const auto d = key_id(newest_first[i]);
        if (i == 0) {
            put_varint(out, static_cast<std::uint64_t>(s));
            put_varint(out, static_cast<std::uint64_t>(d));
        } else {
            put_varint(out, static_cast<std::uint64_t>(seconds - s));
            put_varint(out, zigzag(d - id));
        }
        seconds = s;
        id = d;
    }
    return out;
}

std::vector<std::int64_t> decode_post_keys(std::string_view bytes) {
    std::vector<std::int64_t> out;
    std::size_t at = 0;
    std::int64_t seconds = 0, id = 0;
    while (at < bytes.size()) {
        const auto s = take_varint(bytes, at);
        const auto d = s ? take_varint(bytes, at) : std::nullopt;
        if (!d) break;
        if (out.empty()) {
            seconds = static_cast<std::int64_t>(*s);
            id = static_cast<std::int64_t>(*d);
        } else {
            seconds -= static_cast<std::int64_t>(*s);
            id += unzigzag(*d);
        }
        out.push_back(post_key(seconds, id));
    }
    return out;
}

namespace {

// One read of both parts, and the lowest key it answers for when more may
// follow.
struct OneRead {
    PostListRead read;
    std::optional<std::int64_t> bound;
};

OneRead read_once(db::Connection& conn, std::int32_t gram, std::int64_t at, std::int64_t ahead, bool with_blocks) {
    OneRead result;
    auto& out = result.read;
    auto& bound = result.bound;
    const auto tail = conn.query(kTailRead, std::int64_t{gram}, at, ahead);
    out.rows_read = static_cast<std::int64_t>(tail.size());
    std::vector<std::int64_t> from_tail;
    for (const auto& row : tail) from_tail.push_back(row.i64(0));
    // Below the last entry of a full read, the tail is unknown.
    const bool tail_cut = static_cast<std::int64_t>(tail.size()) >= ahead;
    if (tail_cut) bound = from_tail.back();
    std::vector<std::int64_t> from_blocks;
    bool waiting = false;
    if (with_blocks) {
        const auto blocks_wanted = kBlocksPerRead + ahead / kKeysPerBlockAtLeast;
        const auto blocks = conn.query(kBlocksRead, std::int64_t{gram}, at, blocks_wanted);
        for (const auto& row : blocks) {
            waiting = waiting || row.i64(1) != 0;
            for (const auto key : decode_post_keys(text_of(row.blob(0)))) {
                if (key <= at) from_blocks.push_back(key);
            }
        }
        out.rows_read += static_cast<std::int64_t>(from_blocks.size());
        std::sort(from_blocks.begin(), from_blocks.end(), std::greater<>());
        if (static_cast<std::int64_t>(from_blocks.size()) > ahead) from_blocks.resize(static_cast<std::size_t>(ahead));
        const bool blocks_cut = static_cast<std::int64_t>(blocks.size()) >= blocks_wanted ||
                                static_cast<std::int64_t>(from_blocks.size()) >= ahead;
        if (blocks_cut && !from_blocks.empty())
            bound = std::max(bound.value_or(from_blocks.back()), from_blocks.back());
    }
    // Both reads, newest first, down to where both reached.
    std::vector<std::int64_t> merged;
    std::merge(from_tail.begin(), from_tail.end(), from_blocks.begin(), from_blocks.end(), std::back_inserter(merged),
               std::greater<>());
    merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
    if (bound) {
        merged.erase(std::find_if(merged.begin(), merged.end(), [&](std::int64_t k) { return k < *bound; }),
                     merged.end());
        out.more = true;
    }
    if (waiting) {
        // An entry of a block whose post left that key (an edit of its
        // time, a deletion) is no entry: the post's current key decides.
        std::vector<std::int64_t> check;
        for (const auto key : merged) {
            if (!std::binary_search(from_tail.begin(), from_tail.end(), key, std::greater<>())) check.push_back(key);
        }
        std::map<std::int64_t, std::int64_t> current;
        for (std::size_t i = 0; i < check.size(); i += kKeysPerStatement) {
            const auto end = std::min(check.size(), i + kKeysPerStatement);
            std::vector<db::Value> ids;
            for (auto j = i; j < end; ++j) ids.emplace_back(key_id(check[j]));
            for (const auto& row :
                 conn.query(fmt::format("SELECT post_id, body_key FROM search_posts WHERE post_id IN ({})",
                                        db::placeholder_list(ids.size())),
                            std::span<const db::Value>(ids))) {
                if (!row.is_null(1)) current[row.i64(0)] = row.i64(1);
            }
            out.rows_read += static_cast<std::int64_t>(end - i);
        }
        std::erase_if(merged, [&](std::int64_t key) {
            if (std::binary_search(from_tail.begin(), from_tail.end(), key, std::greater<>())) return false;
            const auto found = current.find(key_id(key));
            return found == current.end() || found->second != key;
        });
    }
    out.keys = std::move(merged);
    return result;
}

}  // namespace

PostListRead read_post_list(db::Connection& conn, std::int32_t gram, std::int64_t at, std::int64_t ahead,
                            bool with_blocks) {
    PostListRead out;
    for (;;) {
        auto [read, bound] = read_once(conn, gram, at, ahead, with_blocks);
        out.rows_read += read.rows_read;
        out.more = read.more;
        out.keys = std::move(read.keys);
        // Every entry read was one a post has left: read on below them.
        if (!out.keys.empty() || !out.more || !bound || *bound == std::numeric_limits<std::int64_t>::min()) return out;
        at = *bound - 1;
    }
}

}  // namespace qzn
