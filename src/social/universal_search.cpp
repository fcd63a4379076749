#include "social/universal_search.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <span>
#include <type_traits>

#include "accounts/identity_keys.hpp"
#include "core/binding.hpp"
#include "core/group_member_counts.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"
#include "search/bounded.hpp"
#include "search/layouts.hpp"
#include "search/reader.hpp"
#include "social/post_records.hpp"
#include "social/privacy.hpp"
#include "social/profile_columns.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"search"};

// Banned accounts, accounts about to be deleted and users who left discovery
// are never found. Bound: the pattern, then the candidates' ids.
const std::string kUserSource = fmt::format(
    "SELECT u.id, u.username, up.avatar, up.wallpaper, COALESCE(u.last_city, '') AS city, {} FROM users u{}{} LEFT "
    "JOIN user_privacy pv ON pv.user_id = u.id WHERE u.trust_banned = 0 AND u.trust_permanent_ban = 0 AND "
    "u.deletion_scheduled_at IS NULL AND (pv.user_id IS NULL OR pv.searchable_in_discover = 1) AND LOWER(u.username) "
    "LIKE ?",
    kShownTier, "{}", kNewestProfileJoin);
// The index's candidates among them, each read by its key.
std::string user_candidates_sql(std::size_t count) {
    return fmt::format(fmt::runtime(kUserSource), " FORCE INDEX (PRIMARY)") +
           fmt::format(" AND u.id IN ({}) ORDER BY u.username", db::placeholder_list(count));
}
// Public groups only; the platform's own group is not listed. The largest
// first: with their member counts kept on write (`group_member_counts_kept`)
// read down the size index until the page is full, else counted at the call.
constexpr std::string_view kGroups =
    "SELECT g.id, g.name, g.icon, g.banner_url, (SELECT COUNT(*) FROM group_members gm WHERE gm.group_id = g.id AND "
    "gm.group_trust_banned = 0) AS member_count FROM `groups` g WHERE g.privacy = 'public' AND g.id <> "
    "'QU3NZO000000' AND LOWER(g.name) LIKE ? ORDER BY member_count DESC, g.id DESC LIMIT ?";
constexpr std::string_view kKeptGroups =
    "SELECT g.id, g.name, g.icon, g.banner_url, g.member_count FROM `groups` g FORCE INDEX (idx_groups_size) WHERE "
    "g.privacy = 'public' AND g.id <> 'QU3NZO000000' AND LOWER(g.name) LIKE ? ORDER BY g.member_count DESC, g.id "
    "DESC LIMIT ?";
// Public parties, the open ones first, each part newest first. Open parties
// are live, and the live ones are few (the clean-up removes ended parties
// within a week): they are read first, alone. The others, live or ended,
// only when the open ones fall short, each kind walked newest first on the
// listings' index and stopped at the limit. A text that no title holds still
// reads every public party once, unless the titles' index is filled: then the
// others are its candidates, read newest first (see `indexed_parties`).
constexpr std::string_view kOpenParties =
    "SELECT id, group_id, title, party_type, status FROM group_parties FORCE INDEX (idx_party_public_live) WHERE "
    "visibility = 'public' AND live = 1 AND status = 'open' AND LOWER(title) LIKE ? ORDER BY created_at DESC LIMIT ?";
// Bound: the pattern and the limit for the live ones, then for the ended
// ones, then the limit.
constexpr std::string_view kOtherParties =
    "SELECT id, group_id, title, party_type, status FROM ((SELECT id, group_id, title, party_type, status, "
    "created_at FROM group_parties FORCE INDEX (idx_party_public_live) WHERE visibility = 'public' AND live = 1 AND "
    "status <> 'open' AND LOWER(title) LIKE ? ORDER BY created_at DESC LIMIT ?) UNION ALL (SELECT id, group_id, "
    "title, party_type, status, created_at FROM group_parties FORCE INDEX (idx_party_public_live) WHERE visibility "
    "= 'public' AND live = 0 AND LOWER(title) LIKE ? ORDER BY created_at DESC LIMIT ?)) x ORDER BY created_at DESC "
    "LIMIT ?";
// The index's candidates among the public parties that are not open, each
// read by its key. Bound: the pattern, then the candidates' ids.
std::string other_party_candidates_sql(std::size_t count) {
    return fmt::format(
        "SELECT id, group_id, title, party_type, status FROM group_parties FORCE INDEX (PRIMARY) WHERE visibility = "
        "'public' AND status <> 'open' AND LOWER(title) LIKE ? AND id IN ({}) ORDER BY created_at DESC, id DESC",
        db::placeholder_list(count));
}
// Posts everyone may read: public posts of public profiles outside group
// channels, neither seeded nor written by a shadow-banned or banned author.
// A deleted post has no row. Bound as the users.
constexpr std::string_view kPostSource =
    "SELECT STRAIGHT_JOIN p.id, LEFT(p.content, 140) AS body, u.username FROM posts p{} JOIN users u ON u.id = "
    "p.user_id LEFT JOIN user_privacy pv ON pv.user_id = p.user_id WHERE p.visibility = 'public' AND "
    "p.qu3nzo_seed_key IS NULL AND p.channel_id IS NULL AND u.email NOT LIKE '%@%.seed.%' AND u.shadowbanned_at IS "
    "NULL AND u.trust_banned = 0 AND COALESCE(pv.profile_visibility, 'public') = 'public' AND LOWER(p.content) LIKE "
    "?";
std::string post_candidates_sql(std::size_t count) {
    return fmt::format(fmt::runtime(kPostSource), " FORCE INDEX (PRIMARY)") +
           fmt::format(" AND p.id IN ({}) ORDER BY p.created_at DESC, p.id DESC", db::placeholder_list(count));
}

struct UserHit {
    std::int32_t user_id = 0;
    std::string pseudo;
    std::optional<std::string> avatar_url;
    std::optional<std::string> banner_url;
    std::optional<std::string> city;
    std::string tier;
};
constexpr std::string_view record_name(const UserHit*) {
    return "UserHit";
}
template <typename V, typename R>
requires same_record<R, UserHit>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("avatar_url", r.avatar_url);
    v.field("banner_url", r.banner_url);
    v.field("city", r.city);
    v.field("tier", r.tier);
}

struct GroupHit {
    std::string group_id;
    std::string name;
    std::optional<std::string> icon;
    std::optional<std::string> banner_url;
    std::int64_t member_count = 0;
};
constexpr std::string_view record_name(const GroupHit*) {
    return "GroupHit";
}
template <typename V, typename R>
requires same_record<R, GroupHit>
void visit(V& v, R& r) {
    v.field("group_id", r.group_id);
    v.field("name", r.name);
    v.field("icon", r.icon);
    v.field("banner_url", r.banner_url);
    v.field("member_count", r.member_count);
}

struct PartyHit {
    std::int64_t party_id = 0;
    std::string group_id;
    std::string title;
    std::string party_type;
    std::string status;
};
constexpr std::string_view record_name(const PartyHit*) {
    return "PartyHit";
}
template <typename V, typename R>
requires same_record<R, PartyHit>
void visit(V& v, R& r) {
    v.field("party_id", r.party_id);
    v.field("group_id", r.group_id);
    v.field("title", r.title);
    v.field("party_type", r.party_type);
    v.field("status", r.status);
}

struct PostHit {
    std::int64_t post_id = 0;
    std::string body;
    std::string username;
};
constexpr std::string_view record_name(const PostHit*) {
    return "PostHit";
}
template <typename V, typename R>
requires same_record<R, PostHit>
void visit(V& v, R& r) {
    v.field("post_id", r.post_id);
    v.field("body", r.body);
    v.field("username", r.username);
}

// What the search box shows: each category's hits and their count.
struct SearchResults {
    std::vector<UserHit> users;
    std::vector<GroupHit> groups;
    std::vector<PartyHit> parties;
    std::vector<PostHit> posts;
    std::uint64_t total = 0;
    // The categories cut short while the index walks the rows written
    // before it ("indexing"), or for a text its lists cannot narrow, read
    // from the newest posts only ("short_text").
    std::vector<std::string> incomplete;
    std::optional<std::string> incomplete_reason;
};
constexpr std::string_view record_name(const SearchResults*) {
    return "SearchResults";
}
template <typename V, typename R>
requires same_record<R, SearchResults>
void visit(V& v, R& r) {
    v.field("users", r.users);
    v.field("groups", r.groups);
    v.field("parties", r.parties);
    v.field("posts", r.posts);
    v.field("total", r.total);
    v.field("incomplete", r.incomplete);
    v.field("incomplete_reason", r.incomplete_reason);
}

struct SearchArgs {
    std::string query;
    std::optional<std::int64_t> limit;
};
constexpr std::string_view record_name(const SearchArgs*) {
    return "SearchArgs";
}
template <typename V, typename R>
requires same_record<R, SearchArgs>
void visit(V& v, R& r) {
    v.field("query", r.query);
    v.field("limit", r.limit);
}

UserHit user_hit(const db::Row& row) {
    auto city = str_or(row, "city");
    return UserHit{i32_or(row, "id"),
                   str_or(row, "username"),
                   opt_str_or_none(row, "avatar"),
                   opt_str_or_none(row, "wallpaper"),
                   city.empty() ? std::nullopt : std::optional<std::string>(std::move(city)),
                   str_or(row, "tier", "normal")};
}

GroupHit group_hit(const db::Row& row) {
    return GroupHit{str_or(row, "id"), str_or(row, "name"), opt_str_or_none(row, "icon"),
                    opt_str_or_none(row, "banner_url"), i64_or(row, "member_count")};
}

PartyHit party_hit(const db::Row& row) {
    return PartyHit{i64_or(row, "id"), str_or(row, "group_id"), str_or(row, "title"), str_or(row, "party_type"),
                    str_or(row, "status")};
}

PostHit post_hit(const db::Row& row) {
    return PostHit{i64_or(row, "id"), str_or(row, "body"), str_or(row, "username")};
}

// The searched text: trimmed, without leading at and number signs, ASCII
// letters lowered.
std::string search_text(std::string_view query) {
    auto text = trim_ws(query);
    while (!text.empty() && (text.front() == '@' || text.front() == '#')) text.remove_prefix(1);
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

// A name the index finds in few groups: those groups read by their id,
// counted as the lists count them. A name found in more is a common one,
// whose page the size order reaches sooner. Bound: the ids, the pattern,
// then the limit.
constexpr std::size_t kFewGroupCandidates = 300;
std::string group_candidates_sql(bool kept, std::size_t count) {
    return fmt::format(
        "SELECT g.id, g.name, g.icon, g.banner_url, {} AS member_count FROM `groups` g FORCE INDEX (PRIMARY) WHERE "
        "g.privacy = 'public' AND g.id <> 'QU3NZO000000' AND g.id IN ({}) AND LOWER(g.name) LIKE ? ORDER BY "
        "member_count DESC, g.id DESC LIMIT ?",
        kept ? "g.member_count"
             : "(SELECT COUNT(*) FROM group_members gm WHERE gm.group_id = g.id AND gm.group_trust_banned = 0)",
        db::placeholder_list(count));
}

// The public groups whose name holds the text, the largest first: a rare
// name's few candidates from the index, else the groups walked in their size
// order (or, before the counts are kept, counted at the call); a failing
// read leaves the list empty, as any category's.
std::vector<GroupHit> group_list(Ctx& ctx, const std::string& pattern, std::int64_t limit) {
    std::vector<GroupHit> out;
    const auto rows = check_read(kLog, "groups", [&] {
        const bool kept = group_member_counts_kept(ctx);
        const auto walked = [&] { return ctx.db().query(kept ? kKeptGroups : kGroups, pattern, limit); };
        if (!search_domain_ready(ctx, SearchDomain::GroupName)) return walked();
        auto grams = pattern_grams(ctx, pattern, SearchDomain::GroupName);
        if (grams.empty()) return walked();
        auto conn = ctx.db().acquire();
        SearchWalk walk(*conn, SearchDomain::GroupName, std::move(grams));
        const auto entries = walk.next(kFewGroupCandidates + 1);
        if (entries.size() > kFewGroupCandidates) return walked();
        if (entries.empty()) return db::Rows();
        std::vector<db::Value> values;
        for (const auto& e : entries) values.emplace_back(e.ref);
        values.emplace_back(pattern);
        values.emplace_back(limit);
        return conn->query(group_candidates_sql(kept, entries.size()), std::span<const db::Value>(values));
    });
    if (!rows) return out;
    for (const auto& row : *rows) out.push_back(group_hit(row));
    return out;
}

// The parties that are not open, up to `left`, through the titles' index:
// its entries are newest first, so the first `left` candidates that pass
// the check are the page's, in order. Nothing when the index cannot answer.
std::optional<std::vector<db::Row>> indexed_other_parties(Ctx& ctx, const std::string& pattern, std::int64_t left) {
    if (!search_domain_ready(ctx, SearchDomain::PartyTitle)) return std::nullopt;
    auto grams = pattern_grams(ctx, pattern, SearchDomain::PartyTitle);
    if (grams.empty()) return std::nullopt;
    std::vector<db::Row> out;
    auto conn = ctx.db().acquire();
    SearchWalk walk(*conn, SearchDomain::PartyTitle, std::move(grams));
    const auto wanted = static_cast<std::size_t>(left);
    const auto batch = std::max<std::size_t>(wanted * 2, 16);
    while (out.size() < wanted) {
        const auto entries = walk.next(batch);
        if (entries.empty()) break;
        std::vector<db::Value> values{pattern};
        for (const auto& e : entries) values.emplace_back(search_party_id(e.ref));
        for (auto& row : conn->query(other_party_candidates_sql(entries.size()), std::span<const db::Value>(values))) {
            if (out.size() >= wanted) break;
            out.push_back(std::move(row));
        }
    }
    return out;
}

// The parties: the open ones by their statement (the live ones are few),
// then the others through the titles' index when it can answer, else by
// their statement; a failing read leaves the list empty, as any category's.
std::vector<PartyHit> party_list(Ctx& ctx, const std::string& pattern, std::int64_t limit) {
    std::vector<PartyHit> out;
    const auto rows = check_read(kLog, "parties", [&] {
        auto found = ctx.db().query(kOpenParties, pattern, limit);
        const auto left = limit - static_cast<std::int64_t>(found.size());
        if (left > 0) {
            auto others = indexed_other_parties(ctx, pattern, left);
            if (!others) others = ctx.db().query(kOtherParties, pattern, left, pattern, left, left);
            for (auto& row : *others) found.push_back(std::move(row));
        }
        return found;
    });
    if (!rows) return out;
    for (const auto& row : *rows) out.push_back(party_hit(row));
    return out;
}

// A category's rows from the candidates' ids, in the order of `ids`
// (its statement orders them its own way too): bound the pattern, then the
// ids.
template <typename Hit>
auto rows_by_ids(db::Connection& conn, std::string (*candidates_sql)(std::size_t), const std::string& pattern,
                 const std::vector<std::int64_t>& ids, Hit hit) {
    std::vector<std::invoke_result_t<Hit, const db::Row&>> out;
    if (ids.empty()) return out;
    std::vector<db::Value> values{pattern};
    values.insert(values.end(), ids.begin(), ids.end());
    const auto rows = conn.query(candidates_sql(ids.size()), std::span<const db::Value>(values));
    std::map<std::int64_t, std::size_t> at;
    for (std::size_t i = 0; i < ids.size(); ++i) at.emplace(ids[i], i);
    std::vector<const db::Row*> ordered;
    for (const auto& row : rows) ordered.push_back(&row);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const db::Row* x, const db::Row* y) { return at[x->i64(0)] < at[y->i64(0)]; });
    for (const auto* row : ordered) out.push_back(hit(*row));
    return out;
}

// The candidates' ids the category keeps (its rule and its LIKE).
std::vector<std::int64_t> kept_ids(db::Connection& conn, std::string (*candidates_sql)(std::size_t),
                                   const std::string& pattern, const std::vector<std::int64_t>& ids) {
    std::vector<db::Value> values{pattern};
    values.insert(values.end(), ids.begin(), ids.end());
    std::vector<std::int64_t> out;
    for (const auto& row : conn.query(candidates_sql(ids.size()), std::span<const db::Value>(values)))
        out.push_back(row.i64(0));
    return out;
}

// The categories a search cut, and why.
struct CategoryCuts {
    std::vector<std::string> lists;
    std::optional<std::string> reason;
    void add(std::string_view list, bool walking) {
        lists.emplace_back(list);
        if (!reason || walking) reason = walking ? "indexing" : "short_text";
    }
};

// The rows of a category read through the character index: its entries
// for the pattern's pieces walked in the category's order, a batch at a
// time, each batch checked by the category's own statement, until `limit`
// rows passed or the entries end. What is read follows the page, not the
// table.
template <typename Hit>
auto walked(db::Connection& conn, SearchWalk& walk, const std::string& pattern, std::int64_t limit, Hit hit,
            std::string (*candidates_sql)(std::size_t), std::int64_t (*id_of)(std::string_view)) {
    std::vector<std::invoke_result_t<Hit, const db::Row&>> out;
    const auto wanted = static_cast<std::size_t>(limit);
    const auto batch = std::max<std::size_t>(wanted * 2, 16);
    while (out.size() < wanted) {
        const auto entries = walk.next(batch);
        if (entries.empty()) break;
        std::vector<db::Value> values{pattern};
        for (const auto& e : entries) values.emplace_back(id_of(e.ref));
        for (const auto& row : conn.query(candidates_sql(entries.size()), std::span<const db::Value>(values))) {
            if (out.size() >= wanted) break;
            out.push_back(hit(row));
        }
    }
    return out;
}

// The posts: through the index when it answers for every post, else
// bounded (search/bounded.hpp), the cut said; a failing read leaves the
// category empty (a lost server fails the search).
std::vector<PostHit> post_list(Ctx& ctx, const std::string& pattern, std::int64_t limit, CategoryCuts& cuts) {
    const auto rows = check_read(kLog, "posts", [&] {
        auto plan = plan_post_read(ctx, pattern);
        auto conn = ctx.db().acquire();
        switch (plan.way) {
            case PostRead::Way::None: return std::vector<PostHit>();
            case PostRead::Way::Lists: {
                SearchWalk walk(ctx, *conn, plan.domain, std::move(plan.grams));
                return walked(*conn, walk, pattern, limit, post_hit, post_candidates_sql, search_post_id);
            }
            case PostRead::Way::Bounded: break;
        }
        const auto page = bounded_posts(
            *conn, pattern, static_cast<std::size_t>(limit), plan.through, std::move(plan.grams),
            ctx.settings().search_scan_rows,
            [&](const std::vector<std::int64_t>& ids) { return kept_ids(*conn, post_candidates_sql, pattern, ids); });
        if (page.cut) cuts.add("posts", plan.walking);
        return rows_by_ids(*conn, post_candidates_sql, pattern, page.ids, post_hit);
    });
    return rows.value_or(std::vector<PostHit>());
}

// The users: through the index when its fill ended, else bounded, the
// cut said.
std::vector<UserHit> user_list(Ctx& ctx, const std::string& pattern, std::int64_t limit, CategoryCuts& cuts) {
    const auto rows = check_read(kLog, "users", [&] {
        const bool ready = search_domain_ready(ctx, SearchDomain::UserName);
        auto grams = pattern_grams(ctx, pattern, SearchDomain::UserName);
        auto conn = ctx.db().acquire();
        if (ready && !grams.empty()) {
            SearchWalk walk(ctx, *conn, SearchDomain::UserName, std::move(grams));
            return walked(*conn, walk, pattern, limit, user_hit, user_candidates_sql, search_user_id);
        }
        const auto walked = ready ? UsersWalked{} : search_users_walked(ctx);
        const auto page = bounded_users(
            *conn, pattern, static_cast<std::size_t>(limit), walked, grams, ctx.settings().search_scan_rows,
            [&](const std::vector<std::int64_t>& ids) { return kept_ids(*conn, user_candidates_sql, pattern, ids); });
        if (page.cut) cuts.add("users", !ready);
        return rows_by_ids(*conn, user_candidates_sql, pattern, page.ids, user_hit);
    });
    return rows.value_or(std::vector<UserHit>());
}

SearchResults universal_search(Ctx& ctx, const Caller&, const SearchArgs& r) {
    const auto& asked = r.limit;
    ctx.require_db();
    const auto limit = asked ? std::clamp<std::int64_t>(*asked, 1, 12) : 5;
    const auto text = search_text(r.query);
    SearchResults out;
    if (text.empty()) return out;
    const auto pattern = fmt::format("%{}%", text);
    check_read(kLog, "user_privacy", [&] { ensure_privacy_table(ctx); });
    check_read(kLog, "post tables", [&] { ensure_post_tables(ctx); });
    check_read(kLog, "identity keys", [&] { ensure_identity_keys(ctx); });
    refuse_search_of_older_layout(ctx);
    CategoryCuts cuts;
    out.users = user_list(ctx, pattern, limit, cuts);
    out.groups = group_list(ctx, pattern, limit);
    out.parties = party_list(ctx, pattern, limit);
    out.posts = post_list(ctx, pattern, limit, cuts);
    out.total = out.users.size() + out.groups.size() + out.parties.size() + out.posts.size();
    out.incomplete = std::move(cuts.lists);
    out.incomplete_reason = std::move(cuts.reason);
    return out;
}

}  // namespace

const ModuleDescriptor& universal_search_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "universal_search", .fn = bind<universal_search>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"universal_search", kCommands};
    return kModule;
}

}  // namespace qzn
