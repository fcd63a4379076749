#include "search/name_blocks.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <unordered_map>

#include "search/internal.hpp"

namespace qzn {

namespace {

void put_length(std::string& out, std::size_t n) {
    while (n >= 0x80) {
        out.push_back(static_cast<char>((n & 0x7F) | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<char>(n));
}

std::size_t shared_prefix(std::string_view a, std::string_view b) {
    const auto most = std::min(a.size(), b.size());
    std::size_t n = 0;
    while (n < most && a[n] == b[n]) ++n;
    return n;
}

void put_against(std::string& out, std::string_view before, std::string_view now) {
    const auto shared = shared_prefix(before, now);
    put_length(out, shared);
    put_length(out, now.size() - shared);
    out.append(now.substr(shared));
}

[[noreturn]] void malformed() {
    throw std::runtime_error("search name block: malformed entries");
}

// Reads the bytes written by `put_length` and `put_against`, checked
// against the end of the block and the largest keys the lists hold.
class EntryReader {
public:
    explicit EntryReader(std::string_view bytes) : bytes_(bytes) {}
    bool done() const { return at_ == bytes_.size(); }
    // Makes `value` (the key before) the next key, in its place.
    void against(std::string& value, std::size_t most) {
        const auto shared = length();
        const auto rest = length();
        if (shared > value.size() || rest > bytes_.size() - at_ || shared + rest > most) malformed();
        value.resize(shared);
        value.append(bytes_.substr(at_, rest));
        at_ += rest;
    }

private:
    std::size_t length() {
        std::size_t n = 0;
        for (int shift = 0; shift < 28; shift += 7) {
            if (at_ == bytes_.size()) malformed();
            const auto byte = static_cast<unsigned char>(bytes_[at_++]);
            n |= static_cast<std::size_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) return n;
        }
        malformed();
    }
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// The columns' bounds in `search_grams`.
constexpr std::size_t kMostRank = 512;
constexpr std::size_t kMostRef = 64;

// A list's tail at or after the target, the block that holds the target
// and the blocks after it, in one statement. Bound: the domain, the piece,
// the target's order and row keys twice, the tail's count; the same for
// the block before; the same for the blocks after, and their count.
constexpr std::string_view kReadNameList =
    "(SELECT 0, rank_key, ref, NULL, 0 FROM search_grams FORCE INDEX (PRIMARY) WHERE domain = ? AND gram = ? AND "
    "(rank_key > ? OR (rank_key = ? AND ref >= ?)) ORDER BY rank_key, ref LIMIT ?) UNION ALL (SELECT 1, first_rank, "
    "first_ref, entries, entry_count FROM search_name_blocks FORCE INDEX (PRIMARY) WHERE domain = ? AND gram = ? AND "
    "(first_rank < ? OR (first_rank = ? AND first_ref <= ?)) ORDER BY first_rank DESC, first_ref DESC LIMIT 1) UNION "
    "ALL (SELECT 2, first_rank, first_ref, entries, entry_count FROM search_name_blocks FORCE INDEX (PRIMARY) WHERE "
    "domain = ? AND gram = ? AND (first_rank > ? OR (first_rank = ? AND first_ref > ?)) ORDER BY first_rank, "
    "first_ref LIMIT ?)";
constexpr std::int64_t kMostBlocksAfter = 8;

// The accounts' order keys now, as their writers compute them.
constexpr std::string_view kCurrentRanks = "SELECT id, WEIGHT_STRING(username) FROM users WHERE id IN ({})";

}  // namespace

bool has_name_blocks(SearchDomain domain) {
    return domain == SearchDomain::UserName || domain == SearchDomain::UserNickname || domain == SearchDomain::UserCity;
}

namespace {

// An entry read out of a block's bytes, or one added, as merged.
struct EntryView {
    std::string_view rank;
    std::string_view ref;
    friend auto operator<=>(const EntryView& a, const EntryView& b) {
        if (auto c = a.rank.compare(b.rank); c != 0) return c <=> 0;
        return a.ref.compare(b.ref) <=> 0;
    }
    friend bool operator==(const EntryView&, const EntryView&) = default;
};

template <typename Entry>
std::string encode_entries(std::span<const Entry> entries) {
    std::string out;
    // About what a list's close keys cost; grown past it as needed.
    out.reserve(entries.size() * 12);
    for (std::size_t i = 1; i < entries.size(); ++i) {
        put_against(out, entries[i - 1].rank, entries[i].rank);
        put_against(out, entries[i - 1].ref, entries[i].ref);
    }
    return out;
}

// The runs of a list of `size` entries, as (first, count): full runs from
// the start, the remainder in the last one (within the largest block): the
// fold mostly adds at a list's end.
std::vector<std::pair<std::size_t, std::size_t>> run_cuts(std::size_t size) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    if (size <= kMostNameBlockEntries) {
        if (size > 0) out.emplace_back(0, size);
        return out;
    }
    std::size_t at = 0;
    while (size - at > kMostNameBlockEntries) {
        out.emplace_back(at, kNameBlockEntries);
        at += kNameBlockEntries;
    }
    out.emplace_back(at, size - at);
    return out;
}

}  // namespace

std::string encode_name_entries(std::span<const SearchEntry> entries) {
    return encode_entries(entries);
}

void visit_name_entries(const SearchEntry& first, std::string_view bytes, std::size_t count,
                        const NameEntryCheck& visit) {
    std::string rank = first.rank;
    std::string ref = first.ref;
    std::string rank_before;
    std::string ref_before;
    std::size_t seen = 1;
    if (!visit(rank, ref)) return;
    EntryReader reader(bytes);
    while (!reader.done()) {
        rank_before = rank;
        ref_before = ref;
        reader.against(rank, kMostRank);
        reader.against(ref, kMostRef);
        // A block's entries only go up: anything else is not one.
        if (!(EntryView{rank_before, ref_before} < EntryView{rank, ref})) malformed();
        ++seen;
        if (!visit(rank, ref)) return;
    }
    if (seen != count) malformed();
}

std::vector<SearchEntry> decode_name_entries(const SearchEntry& first, std::string_view bytes, std::size_t count) {
    std::vector<SearchEntry> out;
    out.reserve(count);
    visit_name_entries(first, bytes, count, [&](std::string_view rank, std::string_view ref) {
        out.push_back(SearchEntry{std::string(rank), std::string(ref)});
        return true;
    });
    return out;
}

std::vector<std::span<const SearchEntry>> name_block_runs(std::span<const SearchEntry> entries) {
    std::vector<std::span<const SearchEntry>> out;
    for (const auto& [at, count] : run_cuts(entries.size())) out.push_back(entries.subspan(at, count));
    return out;
}

std::vector<NameBlock> merge_name_entries(const NameBlock* stored, std::span<const SearchEntry> added,
                                          const NameEntryCheck& keep) {
    // The stored entries, their keys one after the other in one string
    // (their places kept as offsets while it grows).
    std::string keys;
    std::vector<std::array<std::size_t, 3>> places;  // rank's start, ref's start, end
    if (stored) {
        places.reserve(stored->count);
        keys.reserve(stored->entries.size() * 4 + stored->first.rank.size() + stored->first.ref.size());
        visit_name_entries(stored->first, stored->entries, stored->count,
                           [&](std::string_view rank, std::string_view ref) {
                               const auto at = keys.size();
                               keys.append(rank);
                               keys.append(ref);
                               places.push_back({at, at + rank.size(), keys.size()});
                               return true;
                           });
    }
    const auto stored_at = [&](std::size_t i) {
        const auto& p = places[i];
        const std::string_view all(keys);
        return EntryView{all.substr(p[0], p[1] - p[0]), all.substr(p[1], p[2] - p[1])};
    };
    std::vector<EntryView> merged;
    merged.reserve(places.size() + added.size());
    const auto put = [&](const EntryView& entry) {
        if (keep(entry.rank, entry.ref)) merged.push_back(entry);
    };
    std::size_t s = 0;
    std::size_t a = 0;
    while (s < places.size() || a < added.size()) {
        if (a == added.size()) {
            put(stored_at(s++));
            continue;
        }
        const EntryView next_added{added[a].rank, added[a].ref};
        if (s == places.size()) {
            put(next_added);
            ++a;
            continue;
        }
        const auto next_stored = stored_at(s);
        if (next_stored < next_added) {
            put(next_stored);
            ++s;
        } else {
            put(next_added);
            ++a;
            // One entry in both.
            if (next_stored == next_added) ++s;
        }
    }
    std::vector<NameBlock> out;
    for (const auto& [at, count] : run_cuts(merged.size())) {
        const auto run = std::span<const EntryView>(merged).subspan(at, count);
        out.push_back(NameBlock{SearchEntry{std::string(run.front().rank), std::string(run.front().ref)}, count,
                                encode_entries(run)});
    }
    return out;
}

NameListRead read_name_list(db::Connection& conn, SearchDomain domain, std::int64_t gram, const SearchEntry& target,
                            std::int64_t ahead) {
    const auto d = static_cast<std::int64_t>(domain);
    const auto rank = blob_of(target.rank);
    const auto ref = blob_of(target.ref);
    const auto blocks_after =
        std::clamp<std::int64_t>(1 + ahead / static_cast<std::int64_t>(kNameBlockEntries), 1, kMostBlocksAfter);
    const auto rows = conn.query(kReadNameList, d, gram, rank, rank, ref, ahead, d, gram, rank, rank, ref, d, gram,
                                 rank, rank, ref, blocks_after);
    NameListRead out;
    out.rows = static_cast<std::int64_t>(rows.size());
    std::vector<SearchEntry> tail;
    std::vector<SearchEntry> blocks;
    std::int64_t after = 0;
    for (const auto& row : rows) {
        SearchEntry first{text_of(row.blob(1)), text_of(row.blob(2))};
        if (row.i64(0) == 0) {
            tail.push_back(std::move(first));
            continue;
        }
        if (row.i64(0) == 2) ++after;
        for (auto& entry : decode_name_entries(first, text_of(row.blob(3)), static_cast<std::size_t>(row.i64(4)))) {
            if (!(entry < target)) blocks.push_back(std::move(entry));
        }
    }
    // The statement's parts come in no set order: the blocks are put in the
    // list's.
    std::sort(blocks.begin(), blocks.end());
    const bool tail_ended = static_cast<std::int64_t>(tail.size()) < ahead;
    const bool blocks_ended = after < blocks_after;
    out.exhausted = tail_ended && blocks_ended;
    // What is read holds every entry up to the last one each part read
    // (when that part goes on): past the nearer of the two, the other part
    // may hold entries it did not read.
    const SearchEntry* bound = nullptr;
    if (!tail_ended && !tail.empty()) bound = &tail.back();
    if (!blocks_ended && !blocks.empty() && (!bound || blocks.back() < *bound)) bound = &blocks.back();
    std::size_t t = 0;
    std::size_t b = 0;
    while (t < tail.size() || b < blocks.size()) {
        const bool from_tail = b == blocks.size() || (t < tail.size() && !(blocks[b] < tail[t]));
        const auto& next = from_tail ? tail[t] : blocks[b];
        if (bound && *bound < next) break;
        // An entry in both (moved between a tail's read and a block's, or
        // folded again) is one entry, and a current one.
        const bool both = from_tail && b < blocks.size() && blocks[b] == tail[t];
        out.entries.push_back(next);
        out.folded.push_back(!from_tail);
        if (from_tail) ++t;
        if (!from_tail || both) ++b;
    }
    return out;
}

void keep_current_names(db::Connection& conn, std::vector<SearchEntry>& entries, std::vector<bool>& folded) {
    std::vector<db::Value> ids;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (folded[i]) ids.emplace_back(search_user_id(entries[i].ref));
    }
    if (ids.empty()) return;
    std::unordered_map<std::int64_t, std::string> ranks;
    for (std::size_t at = 0; at < ids.size(); at += kKeysPerStatement) {
        const auto part = std::span<const db::Value>(ids).subspan(at, std::min(kKeysPerStatement, ids.size() - at));
        for (const auto& row :
             conn.query(fmt::format(fmt::runtime(kCurrentRanks), db::placeholder_list(part.size())), part)) {
            auto rank = text_of(row.blob(1));
            if (rank.size() > kMostRank) rank.resize(kMostRank);
            ranks[row.i64(0)] = std::move(rank);
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (folded[i]) {
            const auto found = ranks.find(search_user_id(entries[i].ref));
            if (found == ranks.end() || found->second != entries[i].rank) continue;
        }
        // Checked: not asked again.
        if (kept != i) entries[kept] = std::move(entries[i]);
        folded[kept] = false;
        ++kept;
    }
    entries.resize(kept);
    folded.resize(kept);
}

}  // namespace qzn
