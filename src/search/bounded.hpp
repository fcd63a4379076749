#pragma once
// Lists read while the index walks the rows written before it. The index
// answers for the rows its walk has passed (`search_walked_through`: the
// ids up to the last it wrote); the others are read from their table in the
// list's order, a batch at a time, and that read stops at its bound of rows.
// A list is then what the plain scan answers down to where both reads
// reached: every row it shows holds the text, in the plain scan's order, and
// one that the bound cut before the list was full says so (`cut`), never an
// answer that silently leaves rows out. A text the lists cannot narrow is
// read the same way, from the first rows of the list alone.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "search/reader.hpp"
#include "search/tables.hpp"

namespace qzn {

// How the posts that hold a LIKE `pattern` are read now: through the lists
// `domain` of `grams` (the index answers for every post); not at all (no
// post holds it); or bounded (`bounded_posts`), the posts up to `through`
// through the posts' lists of `grams` while their walk runs (`walking`),
// else the newest posts alone, for a text whose pieces are all too common
// for the index to keep their posts.
struct PostRead {
    enum class Way : std::int8_t { Lists, None, Bounded };
    Way way = Way::Bounded;
    SearchDomain domain = SearchDomain::PostBody;
    std::vector<std::int64_t> grams;
    std::optional<std::int64_t> through;
    bool walking = false;
};
PostRead plan_post_read(Ctx& ctx, std::string_view pattern);

// The first rows of a list, by id, in its order, and whether the bound cut
// it before it was full.
template <typename Id>
struct BoundedPageOf {
    std::vector<Id> ids;
    bool cut = false;
};
using BoundedPage = BoundedPageOf<std::int64_t>;

namespace bounded_read {

// What was read of the table past the index: the rows that hold the text,
// in order, and the last place read when the read stopped before the
// table's end (`bounded` when it stopped at its bound).
template <typename Place>
struct ScannedPart {
    std::vector<Place> found;
    std::optional<Place> reached;
    bool bounded = false;
};

// Rows of a table read a statement, at most.
constexpr std::int64_t kMostBatch = 1'000;

// The read of a table past the index in the list's order, a batch at a time:
// `next(last, batch)` reads the batch after the row `last` (the first batch
// when it is null), `keep(rows)` adds those of a batch that hold the text to
// `out.found` and says how many it added, `place_of(row)` is a row's place.
// The read stops at the order's end, once `wanted` rows are kept, or once
// `bound` rows are read (`out.bounded`: the last batch is cut to the bound,
// so that no more are read); `out.reached` is the last place read when it
// stopped before the end.
template <typename Place, typename Next, typename Keep, typename PlaceOf>
void read_in_batches(ScannedPart<Place>& out, std::size_t wanted, std::int64_t bound, Next&& next, Keep&& keep,
                     PlaceOf&& place_of) {
    bound = std::max<std::int64_t>(bound, 1);
    db::Rows rows;
    std::int64_t read = 0;
    std::size_t kept = 0;
    for (;;) {
        const auto batch = std::min(kMostBatch, bound - read);
        // Only the first batch is read with no row before it: an empty
        // batch ends the read.
        auto more = next(rows.empty() ? nullptr : &rows.back(), batch);
        rows = std::move(more);
        read += static_cast<std::int64_t>(rows.size());
        kept += keep(std::as_const(rows));
        if (static_cast<std::int64_t>(rows.size()) < batch) {
            out.reached.reset();  // the order's end
            return;
        }
        out.reached = place_of(rows.back());
        if (kept >= wanted) return;
        if (read >= bound) {
            out.bounded = true;
            return;
        }
    }
}

// The page of two reads, the rows the index found and those read of the
// table, as far as both are known whole, up to `wanted` (the first of the
// page the least place).
template <typename Place>
auto merged_page(std::vector<Place> indexed, ScannedPart<Place> scanned, std::size_t wanted) {
    std::sort(indexed.begin(), indexed.end());
    auto floor = scanned.reached;
    if (wanted > 0 && indexed.size() >= wanted && (!floor || indexed[wanted - 1] < *floor)) floor = indexed[wanted - 1];
    auto all = std::move(indexed);
    all.insert(all.end(), scanned.found.begin(), scanned.found.end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    BoundedPageOf<decltype(Place::id)> out;
    for (const auto& place : all) {
        if (out.ids.size() >= wanted || (floor && *floor < place)) break;
        out.ids.push_back(place.id);
    }
    out.cut = scanned.bounded && out.ids.size() < wanted;
    return out;
}

}  // namespace bounded_read

// Of the candidates `ids`, those the list shows and that hold the text (in
// any order): the caller's own rule and LIKE.
using ShownRows = std::function<std::vector<std::int64_t>(const std::vector<std::int64_t>& ids)>;

// The first `wanted` posts holding the LIKE `pattern`, newest first, then
// the highest id: the posts up to `through` from the posts' lists by
// `grams` (none when either is empty), the others from the posts' time
// index, at most `bound` of them read.
BoundedPage bounded_posts(db::Connection& conn, const std::string& pattern, std::size_t wanted,
                          std::optional<std::int64_t> through, std::vector<std::int64_t> grams, std::int64_t bound,
                          const ShownRows& shown);

// The first `wanted` users by name whose name, nickname or city holds the
// LIKE `pattern`: the users the walk passed (`walked`) from the three lists
// by `grams`, the others from the names' index, at most `bound` read. A
// page cut short also holds the account whose name is the text, read by its
// identity key: the caller has the keys' columns made
// (`ensure_identity_keys`).
BoundedPage bounded_users(db::Connection& conn, const std::string& pattern, std::size_t wanted,
                          const UsersWalked& walked, const std::vector<std::int64_t>& grams, std::int64_t bound,
                          const ShownRows& shown);

}  // namespace qzn
