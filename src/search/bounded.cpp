#include "search/bounded.hpp"

#include <algorithm>
#include <limits>
#include <set>
#include <map>
#include <span>

#include "core/text.hpp"
#include "search/reader.hpp"
#include "search/short_grams.hpp"

namespace qzn {

// The parts of the bounded reads (named apart from the other sources' of a
// unity batch).
namespace bounded_read {

// The candidates `places` (in order) that `shown` keeps, in order.
template <typename Place>
std::vector<Place> kept_places(const std::vector<Place>& places, const ShownRows& shown) {
    if (places.empty()) return {};
    std::vector<std::int64_t> ids;
    for (const auto& place : places) ids.push_back(place.id);
    const auto kept_ids = shown(ids);
    const std::set<std::int64_t> kept(kept_ids.begin(), kept_ids.end());
    std::vector<Place> out;
    for (const auto& place : places) {
        if (kept.contains(place.id)) out.push_back(place);
    }
    return out;
}

// Every candidate of `places` (in order) that `shown` keeps, checked a
// batch at a time until `wanted` are kept.
template <typename Place>
std::vector<Place> first_kept(const std::vector<Place>& places, std::size_t wanted, const ShownRows& shown) {
    std::vector<Place> out;
    const auto batch = std::max<std::size_t>(wanted * 2, 16);
    for (std::size_t at = 0; at < places.size() && out.size() < wanted; at += batch) {
        const std::vector<Place> part(
            places.begin() + static_cast<std::ptrdiff_t>(at),
            places.begin() + static_cast<std::ptrdiff_t>(std::min(places.size(), at + batch)));
        for (auto& place : kept_places(part, shown)) out.push_back(std::move(place));
    }
    return out;
}

// What a batch read in the list's order adds to `out`: its rows marked in
// their fourth column (those that hold the text) that `shown` keeps, as
// `read_in_batches` takes it.
template <typename Place, typename PlaceOf>
auto marked_kept(ScannedPart<Place>& out, const ShownRows& shown, PlaceOf& place_of) {
    return [&out, &shown, &place_of](const db::Rows& rows) {
        std::vector<Place> hits;
        for (const auto& row : rows) {
            if (row.i64(3) != 0) hits.push_back(place_of(row));
        }
        auto kept = kept_places(hits, shown);
        for (auto& place : kept) out.found.push_back(std::move(place));
        return kept.size();
    };
}

// The rows past `through` that hold the pattern and are shown, in the
// list's order: all of them when they are few (`count_after`, bound the id
// then the bound plus one, counts them; `few` reads them), else the order
// walked a batch at a time by `next` (each row marked in its fourth column
// when it is past the id and holds the pattern) down to `wanted` of them or
// to `bound` rows.
template <typename Place, typename Few, typename Next, typename PlaceOf>
ScannedPart<Place> scan_after(db::Connection& conn, std::string_view count_after, std::int64_t through,
                              std::size_t wanted, std::int64_t bound, const ShownRows& shown, Few&& few, Next&& next,
                              PlaceOf&& place_of) {
    ScannedPart<Place> out;
    const auto after = conn.query_one(count_after, through, bound + 1);
    if (after && after->i64(0) <= bound) {
        out.found = first_kept(few(), wanted, shown);
        return out;
    }
    read_in_batches(out, wanted, bound, next, marked_kept(out, shown, place_of), place_of);
    return out;
}

// --- Posts --------------------------------------------------------------------

// A post's place: the newest first, then the highest id.
struct PostPlace {
    std::int64_t seconds = 0;
    std::int64_t id = 0;
    friend bool operator==(const PostPlace&, const PostPlace&) = default;
    friend bool operator<(const PostPlace& a, const PostPlace& b) {
        return a.seconds != b.seconds ? a.seconds > b.seconds : a.id > b.id;
    }
};

// Whether the posts past an id are few (bound the id, then the bound plus
// one): then they are read whole, on the primary key.
constexpr std::string_view kPostsAfter =
    "SELECT COUNT(*) FROM (SELECT 1 FROM posts FORCE INDEX (PRIMARY) WHERE id > ? LIMIT ?) q";
// Those of them that hold the text, newest first: bound the id, the pattern,
// then the bound.
constexpr std::string_view kFewPostsAfter =
    "SELECT p.id, UNIX_TIMESTAMP(p.created_at) FROM posts p FORCE INDEX (PRIMARY) WHERE p.id > ? AND "
    "LOWER(p.content) LIKE ? ORDER BY p.created_at DESC, p.id DESC LIMIT ?";
constexpr std::string_view kNewestPost = "SELECT MAX(created_at) FROM posts";
// The posts walked newest first on the time index, each marked when it is
// past the id bound first and holds the pattern bound next: from the newest
// time, then past the time and id bound after them.
constexpr std::string_view kPostsFromNewest =
    "SELECT p.id, p.created_at, UNIX_TIMESTAMP(p.created_at), (p.id > ? AND LOWER(p.content) LIKE ?) FROM posts p "
    "FORCE INDEX (idx_posts_created) WHERE p.created_at < ? OR (p.created_at = ? AND p.id < ?) ORDER BY "
    "p.created_at DESC, p.id DESC LIMIT ?";

// The posts past `through` that hold the pattern and are shown, newest
// first: all of them when they are few, else the time index walked down to
// `wanted` of them or to `bound` rows.
ScannedPart<PostPlace> scan_posts_after(db::Connection& conn, std::int64_t through, const std::string& pattern,
                                        std::size_t wanted, std::int64_t bound, const ShownRows& shown) {
    const auto few = [&] {
        std::vector<PostPlace> hits;
        for (const auto& row : conn.query(kFewPostsAfter, through, pattern, bound))
            hits.push_back({row.i64(1), row.i64(0)});
        return hits;
    };
    // From the newest time (none without posts), then past the last row.
    const auto next = [&](const db::Row* last, std::int64_t batch) {
        if (last)
            return conn.query(kPostsFromNewest, through, pattern, last->str(1), last->str(1), last->i64(0), batch);
        const auto top = conn.query_one(kNewestPost);
        if (!top || top->is_null(0)) return db::Rows();
        return conn.query(kPostsFromNewest, through, pattern, top->str(0), top->str(0),
                          std::numeric_limits<std::int64_t>::max(), batch);
    };
    return scan_after<PostPlace>(conn, kPostsAfter, through, wanted, bound, shown, few, next, [](const db::Row& row) {
        return PostPlace{row.i64(2), row.i64(0)};
    });
}

// The posts up to `through` that hold the pattern and are shown, from the
// posts' lists in the page's order, down to `floor`: up to `wanted`.
std::vector<PostPlace> indexed_posts(db::Connection& conn, std::vector<std::int64_t> grams, std::int64_t through,
                                     std::size_t wanted, const std::optional<PostPlace>& floor,
                                     const ShownRows& shown) {
    SearchWalk walk(conn, SearchDomain::PostBody, std::move(grams));
    std::vector<PostPlace> out;
    std::size_t fewest = 16;
    bool past = false;
    while (out.size() < wanted && !past) {
        const auto entries = walk.next(std::max(wanted - out.size(), fewest));
        if (entries.empty()) break;
        std::vector<PostPlace> candidates;
        for (const auto& e : entries) {
            const PostPlace place{search_post_seconds(e), search_post_id(e.ref)};
            if (floor && *floor < place) {
                past = true;
                break;
            }
            if (place.id <= through) candidates.push_back(place);
        }
        const auto kept = kept_places(candidates, shown);
        // Candidates that mostly fail (the words of a phrase, each common)
        // are read twice as many at a time.
        if (kept.size() * 2 < entries.size()) fewest = std::min<std::size_t>(fewest * 2, 1000);
        out.insert(out.end(), kept.begin(), kept.end());
    }
    return out;
}

// --- Users --------------------------------------------------------------------

// A user's place: by name (the collation's weight of it, as the lists keep
// it), then the id.
struct UserPlace {
    std::string weight;
    std::int64_t id = 0;
    friend auto operator<=>(const UserPlace&, const UserPlace&) = default;
};

// The lists keep a name's weight up to this many bytes.
constexpr std::size_t kWeightBytes = 512;

UserPlace user_place(const db::Row& row) {
    const auto& w = row.blob(1);
    return {std::string(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(std::min(w.size(), kWeightBytes))),
            row.i64(0)};
}

constexpr std::string_view kUsersAfter =
    "SELECT COUNT(*) FROM (SELECT 1 FROM users FORCE INDEX (PRIMARY) WHERE id > ? LIMIT ?) q";
// Bound the id, the pattern three times, then the bound.
constexpr std::string_view kFewUsersAfter =
    "SELECT u.id, WEIGHT_STRING(u.username) FROM users u FORCE INDEX (PRIMARY) WHERE u.id > ? AND "
    "(LOWER(u.username) LIKE ? OR LOWER(COALESCE(u.nickname, '')) LIKE ? OR LOWER(COALESCE(u.last_city, '')) LIKE "
    "?) ORDER BY u.username LIMIT ?";
// The users walked by name, each marked when it is past the id bound first
// and holds the pattern bound three times next: from the first name, or
// past the name bound before the size.
constexpr std::string_view kUsersByNameHead =
    "SELECT u.id, WEIGHT_STRING(u.username), u.username, (u.id > ? AND (LOWER(u.username) LIKE ? OR "
    "LOWER(COALESCE(u.nickname, '')) LIKE ? OR LOWER(COALESCE(u.last_city, '')) LIKE ?)) FROM users u FORCE INDEX "
    "(uniq_users_username)";
const std::string kFirstUsersByName = std::string(kUsersByNameHead) + " ORDER BY u.username LIMIT ?";
const std::string kNextUsersByName =
    std::string(kUsersByNameHead) + " WHERE u.username > ? ORDER BY u.username LIMIT ?";

ScannedPart<UserPlace> scan_users_after(db::Connection& conn, std::int64_t through, const std::string& pattern,
                                        std::size_t wanted, std::int64_t bound, const ShownRows& shown) {
    const auto few = [&] {
        std::vector<UserPlace> hits;
        for (const auto& row : conn.query(kFewUsersAfter, through, pattern, pattern, pattern, bound))
            hits.push_back(user_place(row));
        return hits;
    };
    const auto next = [&](const db::Row* last, std::int64_t batch) {
        return last ? conn.query(kNextUsersByName, through, pattern, pattern, pattern, last->str(2), batch)
                    : conn.query(kFirstUsersByName, through, pattern, pattern, pattern, batch);
    };
    return scan_after<UserPlace>(conn, kUsersAfter, through, wanted, bound, shown, few, next, user_place);
}

// The users past a place in the names' order, walked on: bound the pattern
// three times, then the name twice and the id, then the batch. Each is
// marked when it holds the pattern.
constexpr std::string_view kUsersPastName =
    "SELECT u.id, WEIGHT_STRING(u.username), u.username, (LOWER(u.username) LIKE ? OR "
    "LOWER(COALESCE(u.nickname, '')) LIKE ? OR LOWER(COALESCE(u.last_city, '')) LIKE ?) FROM users u FORCE INDEX "
    "(uniq_users_username) WHERE u.username >= ? AND (u.username > ? OR u.id > ?) ORDER BY u.username, u.id LIMIT ?";

// The users past `passed` (the walk by name's place) that hold the pattern
// and are shown, by name, down to `wanted` of them or to `bound` rows.
ScannedPart<UserPlace> scan_users_past_name(db::Connection& conn, const UserNamePlace& passed,
                                            const std::string& pattern, std::size_t wanted, std::int64_t bound,
                                            const ShownRows& shown) {
    ScannedPart<UserPlace> out;
    const auto next = [&](const db::Row* last, std::int64_t batch) {
        const auto name = last ? last->str(2) : passed.name;
        return conn.query(kUsersPastName, pattern, pattern, pattern, name, name, last ? last->i64(0) : passed.id,
                          batch);
    };
    const auto place_of = [](const db::Row& row) { return user_place(row); };
    read_in_batches(out, wanted, bound, next, marked_kept(out, shown, place_of), place_of);
    return out;
}

// The users up to `through`, from each of the three lists by name, down to
// `floor`: up to `wanted` of each.
std::vector<UserPlace> indexed_users(db::Connection& conn, const std::vector<std::int64_t>& grams, std::int64_t through,
                                     std::size_t wanted, const std::optional<UserPlace>& floor,
                                     const ShownRows& shown) {
    std::vector<UserPlace> out;
    for (const auto domain : {SearchDomain::UserName, SearchDomain::UserNickname, SearchDomain::UserCity}) {
        SearchWalk walk(conn, domain, grams);
        std::size_t kept = 0;
        bool past = false;
        while (kept < wanted && !past) {
            const auto entries = walk.next(std::max<std::size_t>(wanted - kept, 16));
            if (entries.empty()) break;
            std::vector<UserPlace> candidates;
            for (const auto& e : entries) {
                UserPlace place{e.rank.substr(0, kWeightBytes), search_user_id(e.ref)};
                if (floor && *floor < place) {
                    past = true;
                    break;
                }
                if (place.id <= through) candidates.push_back(std::move(place));
            }
            for (auto& place : kept_places(candidates, shown)) {
                out.push_back(std::move(place));
                ++kept;
            }
        }
    }
    return out;
}

}  // namespace bounded_read

PostRead plan_post_read(Ctx& ctx, std::string_view pattern) {
    PostRead out;
    if (search_domain_ready(ctx, SearchDomain::PostBody)) {
        out.grams = pattern_grams(ctx, pattern, SearchDomain::PostBody);
        if (!out.grams.empty()) {
            out.way = PostRead::Way::Lists;
            return out;
        }
        if (const auto pieces = short_piece_lists(ctx, pattern)) {
            if (pieces->none) {
                out.way = PostRead::Way::None;
            } else if (!pieces->lists.empty()) {
                out.way = PostRead::Way::Lists;
                out.domain = SearchDomain::PostShort;
                out.grams = pieces->lists;
            }
        }
        return out;
    }
    out.walking = true;
    out.grams = walked_pattern_grams(ctx, pattern, SearchDomain::PostBody);
    out.through = search_walked_through(ctx, SearchDomain::PostBody);
    return out;
}

BoundedPage bounded_posts(db::Connection& conn, const std::string& pattern, std::size_t wanted,
                          std::optional<std::int64_t> through, std::vector<std::int64_t> grams, std::int64_t bound,
                          const ShownRows& shown) {
    using namespace bounded_read;
    // Without pieces to read the lists by, every post is read as not passed.
    const auto passed = grams.empty() ? 0 : through.value_or(0);
    auto scanned = scan_posts_after(conn, passed, pattern, wanted, bound, shown);
    std::vector<PostPlace> indexed;
    if (passed > 0) indexed = indexed_posts(conn, std::move(grams), passed, wanted, scanned.reached, shown);
    return merged_page(std::move(indexed), std::move(scanned), wanted);
}

namespace {

// The account whose name is the searched text, by the name's identity key
// (one read of the keys' index): bound the key. The collation's index of the
// names would also take a look-alike of the name (another width, an
// ignorable character) for it. The pattern holds the text between its two
// "%".
constexpr std::string_view kExactUserName =
    "SELECT u.id FROM users u FORCE INDEX (idx_users_username_key) WHERE u.username_key = ?";

std::optional<std::int64_t> exact_user(db::Connection& conn, const std::string& pattern, const ShownRows& shown) {
    if (pattern.size() < 3 || pattern.front() != '%' || pattern.back() != '%') return std::nullopt;
    const auto row = conn.query_one(kExactUserName, identity_key(pattern.substr(1, pattern.size() - 2)));
    if (!row) return std::nullopt;
    const auto kept = shown({row->i64(0)});
    if (kept.empty()) return std::nullopt;
    return kept.front();
}

BoundedPage users_read_bounded(db::Connection& conn, const std::string& pattern, std::size_t wanted,
                               const UsersWalked& walked, const std::vector<std::int64_t>& grams, std::int64_t bound,
                               const ShownRows& shown) {
    using namespace bounded_read;
    if (walked.name && !grams.empty()) {
        // Walked by name, every user the walk passed comes before every
        // other in the page's order: the lists answer the page's first
        // part, and the names' index is read past it only when the lists
        // leave the page short.
        const UserPlace reached{walked.name->weight.substr(0, kWeightBytes), walked.name->id};
        auto indexed = indexed_users(conn, grams, std::numeric_limits<std::int64_t>::max(), wanted, reached, shown);
        std::sort(indexed.begin(), indexed.end());
        indexed.erase(std::unique(indexed.begin(), indexed.end()), indexed.end());
        ScannedPart<UserPlace> scanned;
        scanned.reached = reached;
        if (indexed.size() < wanted)
            scanned = scan_users_past_name(conn, *walked.name, pattern, wanted - indexed.size(), bound, shown);
        return merged_page(std::move(indexed), std::move(scanned), wanted);
    }
    const auto through = walked.id;
    const auto passed = grams.empty() ? 0 : through.value_or(0);
    auto scanned = scan_users_after(conn, passed, pattern, wanted, bound, shown);
    std::vector<UserPlace> indexed;
    if (passed > 0) indexed = indexed_users(conn, grams, passed, wanted, scanned.reached, shown);
    return merged_page(std::move(indexed), std::move(scanned), wanted);
}

}  // namespace

// A page cut short still holds the account named exactly by the text (one
// read of the names' identity keys): a friend
// looked up by his name is found during the walk; only the rest is cut.
BoundedPage bounded_users(db::Connection& conn, const std::string& pattern, std::size_t wanted,
                          const UsersWalked& walked, const std::vector<std::int64_t>& grams, std::int64_t bound,
                          const ShownRows& shown) {
    auto page = users_read_bounded(conn, pattern, wanted, walked, grams, bound, shown);
    if (!page.cut || page.ids.size() >= wanted) return page;
    const auto exact = exact_user(conn, pattern, shown);
    if (exact && std::find(page.ids.begin(), page.ids.end(), *exact) == page.ids.end()) page.ids.push_back(*exact);
    return page;
}

}  // namespace qzn
