#include "groups/global_search.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <span>
#include <unordered_map>

#include "accounts/identity_keys.hpp"
#include "core/binding.hpp"
#include "core/group_member_counts.hpp"
#include "core/db_steps.hpp"
#include "core/sql_text.hpp"
#include "core/text.hpp"
#include "groups/group_authority.hpp"
#include "groups/group_records.hpp"
#include "groups/group_schema.hpp"
#include "search/bounded.hpp"
#include "search/layouts.hpp"
#include "search/reader.hpp"
#include "social/post_records.hpp"
#include "social/presence.hpp"
#include "social/profile_columns.hpp"

namespace qzn {
namespace {

constexpr Logger kLog{"search"};

constexpr std::int64_t kDefaultLimit = 8;
constexpr std::int64_t kMaxLimit = 20;
// The hashtag sample: the newest texts holding "#", each read up to here.
constexpr std::int64_t kTagSampleSize = 600;

// --- Users ---------------------------------------------------------------

// " AND {column} IN (?,...)": the statement's shape follows the count only.
std::string in_list(std::string_view column, std::size_t count) {
    return fmt::format(" AND {} IN ({})", column, db::placeholder_list(count));
}

// Banned accounts, accounts about to be deleted, seeded accounts and users
// who left discovery are never found. Presence is shown as to a signed-out
// viewer (id 0, bound twice by each presence fragment).
const std::string& user_columns() {
    static const std::string sql = fmt::format(
        "SELECT u.id, u.username, u.nickname, up.username_style, up.avatar, up.wallpaper, {}, u.last_city AS city, "
        "u.last_country AS country, u.last_country_code AS country_code, {}, u.last_login_at",
        kShownTier, shown_status_column());
    return sql;
}

// The searchable users, read from `users` (the table as `u`, alone or
// named on an index), with the newest profile row of each when `profile` is
// set (its columns are shown).
std::string user_source_from(std::string_view users, bool profile) {
    return fmt::format(
        " FROM {}{} LEFT JOIN user_privacy sp ON sp.user_id = u.id WHERE u.trust_banned = 0 AND "
        "u.trust_permanent_ban = 0 AND u.deletion_scheduled_at IS NULL AND u.email NOT LIKE '%@%.seed.%' AND "
        "(sp.user_id IS NULL OR sp.searchable_in_discover IS NULL OR sp.searchable_in_discover = 1)",
        users, profile ? kNewestProfileJoin : std::string_view());
}

// The chosen users, by the id lists bound: each account on its primary key,
// whatever the statistics say of the table (a fresh table's made the server
// read every account for a few ids).
const std::string& user_source_by_ids() {
    static const std::string sql = user_source_from("users u FORCE INDEX (PRIMARY)", true);
    return sql;
}

// The counts are taken for the chosen rows only, each side of a friendship
// on its own index (an OR of the two sides reads every friendship of the
// platform under some statistics): a row of the user with himself, which the
// pair order forbids, would count once, as the OR counts it.
constexpr std::string_view kUserCounts =
    "SELECT x.*, (SELECT COUNT(*) FROM friendships fa FORCE INDEX (idx_user_a) WHERE fa.user_a = x.id AND "
    "fa.status = 'accepted') + (SELECT COUNT(*) FROM friendships fb FORCE INDEX (idx_user_b) WHERE fb.user_b = "
    "x.id AND fb.user_a <> x.id AND fb.status = 'accepted') AS friend_count, (SELECT COUNT(*) FROM user_follows uf "
    "FORCE INDEX (idx_followee) WHERE uf.followee_id = x.id) AS follower_count FROM (";

// Without a text: the users shown present first, then the others, each by
// latest login, then the highest id. The login index is walked from the
// newest a batch at a time (`kLoginWalk`), each batch's accounts judged by
// `present_sql`, until the present are all passed and the page is full:
// what is read follows the page, never every account sorted.
constexpr std::string_view kNewestLogin = "SELECT MAX(last_login_at) FROM users";
constexpr std::string_view kLoginWalk =
    "SELECT u.id, u.last_login_at FROM users u FORCE INDEX (idx_users_last_login) WHERE u.last_login_at < ? OR "
    "(u.last_login_at = ? AND u.id < ?) ORDER BY u.last_login_at DESC, u.id DESC LIMIT ?";
// The accounts that never signed in come last, the highest id first: the
// login index's NULL entries, which it holds in the order of their ids,
// walked down from the last id read. Ordered by the id alone, the order
// the walk reads them in (ordered by the login time too, the server sorted
// every such account for each batch).
constexpr std::string_view kNeverLoggedWalk =
    "SELECT u.id, NULL FROM users u FORCE INDEX (idx_users_last_login) WHERE u.last_login_at IS NULL AND u.id < ? "
    "ORDER BY u.id DESC LIMIT ?";
// Whether the walk is past the seconds a present user was seen within.
constexpr std::string_view kPastPresence = "SELECT ? < NOW() - INTERVAL 330 SECOND";

// Of the ids bound (after the viewer twice), the searchable ones with
// whether each is shown present.
std::string present_sql(std::size_t count) {
    return fmt::format("SELECT u.id, {} AS present{}{}", shown_present_condition(), user_source_by_ids(),
                       in_list("u.id", count));
}

// A user found, with the presence they show.
struct GlobalSearchUser {
    std::int32_t user_id = 0;
    std::string username;
    std::optional<std::string> nickname;
    std::optional<std::string> username_style;
    std::optional<std::string> avatar_url;
    std::optional<std::string> banner_url;
    std::string tier;
    std::optional<std::string> city;
    std::optional<std::string> country;
    std::optional<std::string> country_code;
    std::string status;
    std::int64_t friend_count = 0;
    std::int64_t follower_count = 0;
};
constexpr std::string_view record_name(const GlobalSearchUser*) {
    return "GlobalSearchUser";
}
template <typename V, typename R>
requires same_record<R, GlobalSearchUser>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("username", r.username);
    v.field("nickname", r.nickname);
    v.field("username_style", r.username_style);
    v.field("avatar_url", r.avatar_url);
    v.field("banner_url", r.banner_url);
    v.field("tier", r.tier);
    v.field("city", r.city);
    v.field("country", r.country);
    v.field("country_code", r.country_code);
    v.field("status", r.status);
    v.field("friend_count", r.friend_count);
    v.field("follower_count", r.follower_count);
}

// The column's text; an empty one (or NULL) is none.
std::optional<std::string> non_empty_text(const db::Row& row, std::string_view column) {
    auto v = str_or(row, column);
    if (v.empty()) return std::nullopt;
    return v;
}

GlobalSearchUser user_hit(const db::Row& row) {
    GlobalSearchUser out;
    out.user_id = i32_or(row, "id");
    out.username = str_or(row, "username");
    out.nickname = opt_str_or_none(row, "nickname");
    out.username_style = opt_str_or_none(row, "username_style");
    out.avatar_url = opt_str_or_none(row, "avatar");
    out.banner_url = opt_str_or_none(row, "wallpaper");
    out.tier = str_or(row, "tier", "normal");
    out.city = non_empty_text(row, "city");
    out.country = non_empty_text(row, "country");
    out.country_code = non_empty_text(row, "country_code");
    out.status = str_or(row, "shown_status", "offline");
    out.friend_count = i64_or(row, "friend_count");
    out.follower_count = i64_or(row, "follower_count");
    return out;
}

// --- Posts, cities, countries, hashtags -----------------------------------

// Posts a signed-out reader may see, outside group channels, read from
// `source` (the posts as `p`, alone or joined to what chooses them), each
// post before its author. Built on first use from the shared feed rule.
std::string public_posts_from(std::string_view source) {
    return fmt::format(
        " FROM {} STRAIGHT_JOIN users u FORCE INDEX (PRIMARY) ON u.id = p.user_id LEFT JOIN user_privacy upv ON "
        "upv.user_id = p.user_id WHERE "
        "{} AND p.channel_id IS NULL AND u.trust_banned = 0",
        source, signed_out_post_rule("p", "upv", "u"));
}

// The posts named by an id list: each on its primary key.
const std::string& public_posts() {
    static const std::string sql = public_posts_from("posts p FORCE INDEX (PRIMARY)");
    return sql;
}

constexpr std::string_view kSearchPostColumns =
    "SELECT p.id, SUBSTRING(p.content, 1, 200) AS body, u.username, COALESCE(NULLIF(TRIM(p.avatar_url), ''), "
    "(SELECT pa.avatar FROM user_profiles pa FORCE INDEX (idx_user_profiles_user) WHERE pa.user_id = p.user_id ORDER "
    "BY pa.updated_at DESC, pa.id DESC "
    "LIMIT 1)) AS avatar_url, p.city, DATE_FORMAT(p.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at";

// Without a text: the newest posts shown. The time index is walked from the
// newest post a batch at a time, by itself (`kPostWalk`), and each batch's
// posts are read by id (`shown_posts_sql`) until the page is full: no
// statistics can make the server sort every post for it.
constexpr std::string_view kNewestPost = "SELECT MAX(created_at) FROM posts";
constexpr std::string_view kPostWalk =
    "SELECT p.id, p.created_at FROM posts p FORCE INDEX (idx_posts_created) WHERE p.created_at < ? OR "
    "(p.created_at = ? AND p.id < ?) ORDER BY p.created_at DESC, p.id DESC LIMIT ?";
std::string shown_posts_sql(std::size_t count) {
    return fmt::format("{}{}{}", kSearchPostColumns, public_posts(), in_list("p.id", count));
}

// The posts among the index's candidates that are shown and hold the
// pattern: bound the ids, then the pattern.
std::string post_candidates_sql(std::size_t count) {
    return fmt::format("{}{}{} AND LOWER(p.content) LIKE ?", kSearchPostColumns, public_posts(),
                       in_list("p.id", count));
}

// The rows (a post's id first in each) in the order of `ids`, the page's
// (newest first, then the highest id). The statements that read posts by
// id ask the server for no order: it would sort rows holding a text by
// reading each post twice.
db::Rows in_order_of(db::Rows rows, const std::vector<db::Value>& ids) {
    std::unordered_map<std::int64_t, std::size_t> at;
    for (std::size_t i = 0; i < ids.size(); ++i) at.emplace(std::get<std::int64_t>(ids[i]), i);
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const db::Row& a, const db::Row& b) { return at[a.i64(0)] < at[b.i64(0)]; });
    return rows;
}

// The ids named by entries of the posts' lists.
std::vector<db::Value> post_ids(const std::vector<SearchEntry>& entries) {
    std::vector<db::Value> out;
    for (const auto& e : entries) out.emplace_back(search_post_id(e.ref));
    return out;
}

std::vector<db::Value> user_ids(const std::vector<SearchEntry>& entries) {
    std::vector<db::Value> out;
    for (const auto& e : entries) out.emplace_back(search_user_id(e.ref));
    return out;
}

// The rows `check` keeps of the index's candidates for `grams` in `domain`,
// in the lists' order, taken a batch at a time until `wanted` are kept (or
// the lists end): what is read follows the page, not the table.
template <typename Check>
db::Rows walk_rows(Ctx& ctx, db::Connection& conn, SearchDomain domain, std::vector<std::int64_t> grams,
                   std::size_t wanted, Check&& check) {
    SearchWalk walk(ctx, conn, domain, std::move(grams));
    db::Rows out;
    // A batch whose candidates mostly fail their check (the words of a
    // phrase, each common, seldom in its order) is followed by one twice
    // as large.
    std::size_t fewest = 16;
    while (out.size() < wanted) {
        // As many candidates as rows still wanted (at least a few): most of
        // a long list's candidates hold the text (the hashtag sample's 600
        // almost all), and what a batch reads past the page is read for
        // nothing.
        const auto entries = walk.next(std::max(wanted - out.size(), fewest));
        if (entries.empty()) break;
        auto kept = check(entries);
        if (kept.size() * 2 < entries.size()) fewest = std::min<std::size_t>(fewest * 2, 1000);
        for (auto& row : kept) {
            if (out.size() >= wanted) break;
            out.push_back(std::move(row));
        }
    }
    return out;
}

// Every entry of the index's lists for `grams` in `domain` (a list ordered
// by its size, which only the whole set can give).
std::vector<SearchEntry> all_entries(db::Connection& conn, SearchDomain domain, std::vector<std::int64_t> grams) {
    SearchWalk walk(conn, domain, std::move(grams));
    std::vector<SearchEntry> out;
    for (;;) {
        auto entries = walk.next(1000);
        if (entries.empty()) return out;
        out.insert(out.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
    }
}

// Ids bound in one statement at most; a longer set is read in parts.
constexpr std::size_t kIdsPerStatement = 5000;

// A public post found; posts carry no game.
struct GlobalSearchPost {
    std::int32_t id = 0;
    std::string body;
    std::string username;
    std::optional<std::string> avatar_url;
    std::optional<std::string> game;
    std::optional<std::string> city;
    std::string created_at;
};
constexpr std::string_view record_name(const GlobalSearchPost*) {
    return "GlobalSearchPost";
}
template <typename V, typename R>
requires same_record<R, GlobalSearchPost>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("body", r.body);
    v.field("username", r.username);
    v.field("avatar_url", r.avatar_url);
    v.field("game", r.game);
    v.field("city", r.city);
    v.field("created_at", r.created_at);
}

GlobalSearchPost post_hit(const db::Row& row) {
    GlobalSearchPost out;
    out.id = i32_or(row, "id");
    out.body = str_or(row, "body");
    out.username = str_or(row, "username");
    out.avatar_url = opt_str_or_none(row, "avatar_url");
    out.city = non_empty_text(row, "city");
    out.created_at = str_or(row, "created_at");
    return out;
}

// The places as every post is read for them (the index's counts cannot
// answer yet): the public posts outside channels, not seeded, whoever wrote
// them, as the counts kept on write count them. With a text, the places are
// matched among the distinct place keys (the trimmed, lower-cased place,
// indexed), and only the posts of the places that match are counted; the
// tables are read in the order written. Reading one entry per distinct key
// needs a statement prepared for the call (see `query_fresh`).
constexpr std::string_view kCountedPosts =
    " WHERE p.visibility = 'public' AND p.qu3nzo_seed_key IS NULL AND p.channel_id IS NULL";

const std::string& cities_sql(bool filtered) {
    static const auto build = [](bool with_text) {
        return fmt::format(
            "SELECT {}MIN(TRIM(p.city)) AS name, p.country, COUNT(*) AS post_count FROM {}{} AND p.city IS NOT NULL "
            "AND TRIM(p.city) <> '' GROUP BY LOWER(TRIM(p.city)), p.country ORDER BY post_count DESC LIMIT ?",
            with_text ? "STRAIGHT_JOIN " : "",
            with_text ? "(SELECT DISTINCT city_key FROM posts WHERE city_key LIKE ?) k JOIN posts p FORCE INDEX "
                        "(idx_posts_city_key) ON p.city_key = k.city_key"
                      : "posts p",
            kCountedPosts);
    };
    static const std::string with_text = build(true);
    static const std::string without_text = build(false);
    return filtered ? with_text : without_text;
}

// A city public posts name.
struct GlobalSearchCity {
    std::string name;
    std::optional<std::string> country;
    std::int64_t post_count = 0;
};
constexpr std::string_view record_name(const GlobalSearchCity*) {
    return "GlobalSearchCity";
}
template <typename V, typename R>
requires same_record<R, GlobalSearchCity>
void visit(V& v, R& r) {
    v.field("name", r.name);
    v.field("country", r.country);
    v.field("post_count", r.post_count);
}

GlobalSearchCity city_hit(const db::Row& row) {
    return GlobalSearchCity{str_or(row, "name"), non_empty_text(row, "country"), i64_or(row, "post_count")};
}

const std::string& countries_sql(bool filtered) {
    static const auto build = [](bool with_text) {
        return fmt::format(
            "SELECT {}MIN(TRIM(p.country)) AS name, COUNT(*) AS post_count FROM {}{} AND p.country IS NOT NULL AND "
            "TRIM(p.country) <> '' GROUP BY LOWER(TRIM(p.country)) ORDER BY post_count DESC LIMIT ?",
            with_text ? "STRAIGHT_JOIN " : "",
            with_text ? "(SELECT DISTINCT country_key FROM posts WHERE country_key LIKE ?) k JOIN posts p FORCE "
                        "INDEX (idx_posts_country_key) ON p.country_key = k.country_key"
                      : "posts p",
            kCountedPosts);
    };
    static const std::string with_text = build(true);
    static const std::string without_text = build(false);
    return filtered ? with_text : without_text;
}

// A country public posts name.
struct GlobalSearchCountry {
    std::string name;
    std::int64_t post_count = 0;
};
constexpr std::string_view record_name(const GlobalSearchCountry*) {
    return "GlobalSearchCountry";
}
template <typename V, typename R>
requires same_record<R, GlobalSearchCountry>
void visit(V& v, R& r) {
    v.field("name", r.name);
    v.field("post_count", r.post_count);
}

GlobalSearchCountry country_hit(const db::Row& row) {
    return GlobalSearchCountry{str_or(row, "name"), i64_or(row, "post_count")};
}

// --- Groups -----------------------------------------------------------------

constexpr std::string_view kGroupColumnsHead =
    "SELECT g.id, g.name, g.icon AS icon_url, g.banner_url, g.theme_accent, ";
// Public groups only; the platform's own group (bound) is left out.
constexpr std::string_view kGroupColumnsTail =
    " AS member_count, COALESCE(g.is_official, 0) AS is_official FROM `groups` g WHERE g.privacy = 'public' AND g.id "
    "<> ?";
// The groups' member counts are read as kept on write once every group's is
// there (`group_member_counts_kept`), each list's page from the head of a
// size index; until then they are counted at the call, in the same order.
constexpr std::string_view kGroupColumns = sql_join<kGroupColumnsHead, kMemberCountSql, kGroupColumnsTail>;
constexpr std::string_view kKeptCount = "g.member_count";
constexpr std::string_view kKeptGroupColumns = sql_join<kGroupColumnsHead, kKeptCount, kGroupColumnsTail>;
constexpr std::string_view kGroupsMatchingTail =
    " AND LOWER(g.name) LIKE ? ORDER BY (LOWER(g.name) = ?) DESC, member_count DESC, g.id DESC LIMIT ?";
constexpr std::string_view kGroupsBySizeTail = " ORDER BY member_count DESC, g.id DESC LIMIT ?";
constexpr std::string_view kGroupsMatching = sql_join<kGroupColumns, kGroupsMatchingTail>;
constexpr std::string_view kGroupsBySize = sql_join<kGroupColumns, kGroupsBySizeTail>;
constexpr std::string_view kKeptGroupsHead =
    "SELECT g.id, g.name, g.icon AS icon_url, g.banner_url, g.theme_accent, g.member_count, COALESCE(g.is_official, "
    "0) AS is_official FROM `groups` g ";
// The largest public groups: the head of the size index.
constexpr std::string_view kKeptGroupsBySizeTail =
    "FORCE INDEX (idx_groups_size) WHERE g.privacy = 'public' AND g.id <> ? ORDER BY g.member_count DESC, g.id DESC "
    "LIMIT ?";
constexpr std::string_view kKeptGroupsBySize = sql_join<kKeptGroupsHead, kKeptGroupsBySizeTail>;
// The public groups named as the text is (bound the term twice, the pattern,
// the platform's group, then the limit): they come first.
constexpr std::string_view kKeptExactNamesWhere =
    "FORCE INDEX (idx_groups_name) WHERE g.name = ? AND LOWER(g.name) = ? AND LOWER(g.name) LIKE ? AND g.privacy = "
    "'public' AND g.id <> ?";
constexpr std::string_view kKeptExactNamesTail = " ORDER BY g.member_count DESC, g.id DESC LIMIT ?";
constexpr std::string_view kKeptExactNames = sql_join<kKeptGroupsHead, kKeptExactNamesWhere, kKeptExactNamesTail>;
// A stretch of the size index, largest first, each group marked when its
// name holds the text: bound the pattern, the platform's group, (after the
// first stretch) the last count and id read, the count again, then the
// stretch's length. The server reads the stretch and no more.
constexpr std::string_view kSizeStretchHead =
    "SELECT g.id, g.member_count, LOWER(g.name) LIKE ? AS hit FROM `groups` g FORCE INDEX (idx_groups_size) WHERE "
    "g.privacy = 'public' AND g.id <> ?";
constexpr std::string_view kSizeStretchTail = " ORDER BY g.member_count DESC, g.id DESC LIMIT ?";
constexpr std::string_view kFirstSizeStretch = sql_join<kSizeStretchHead, kSizeStretchTail>;
constexpr std::string_view kSizeStretchAfter = " AND (g.member_count < ? OR (g.member_count = ? AND g.id < ?))";
constexpr std::string_view kNextSizeStretch = sql_join<kSizeStretchHead, kSizeStretchAfter, kSizeStretchTail>;

// A public group found.
struct GlobalSearchGroup {
    std::string id;
    std::string name;
    std::optional<std::string> icon_url;
    std::optional<std::string> banner_url;
    std::optional<std::string> theme_accent;
    std::int64_t member_count = 0;
    bool is_official = false;
};
constexpr std::string_view record_name(const GlobalSearchGroup*) {
    return "GlobalSearchGroup";
}
template <typename V, typename R>
requires same_record<R, GlobalSearchGroup>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("name", r.name);
    v.field("icon_url", r.icon_url);
    v.field("banner_url", r.banner_url);
    v.field("theme_accent", r.theme_accent);
    v.field("member_count", r.member_count);
    v.field("is_official", r.is_official);
}

// A hashtag of the newest public posts.
struct GlobalSearchTag {
    std::string tag;
    std::int64_t post_count = 0;
    bool hot = false;
};
constexpr std::string_view record_name(const GlobalSearchTag*) {
    return "GlobalSearchTag";
}
template <typename V, typename R>
requires same_record<R, GlobalSearchTag>
void visit(V& v, R& r) {
    v.field("tag", r.tag);
    v.field("post_count", r.post_count);
    v.field("hot", r.hot);
}

// The six lists of one search.
struct GlobalSearchResult {
    std::vector<GlobalSearchUser> users;
    std::vector<GlobalSearchGroup> groups;
    std::vector<GlobalSearchTag> tags;
    std::vector<GlobalSearchPost> posts;
    std::vector<GlobalSearchCity> cities;
    std::vector<GlobalSearchCountry> countries;
    // The lists cut short (by their names above), and why: "indexing" while
    // the index walks the rows written before it, "short_text" for a text
    // its lists cannot narrow, read from the newest posts only.
    std::vector<std::string> incomplete;
    std::optional<std::string> incomplete_reason;
};
constexpr std::string_view record_name(const GlobalSearchResult*) {
    return "GlobalSearchResult";
}
template <typename V, typename R>
requires same_record<R, GlobalSearchResult>
void visit(V& v, R& r) {
    v.field("users", r.users);
    v.field("groups", r.groups);
    v.field("tags", r.tags);
    v.field("posts", r.posts);
    v.field("cities", r.cities);
    v.field("countries", r.countries);
    v.field("incomplete", r.incomplete);
    v.field("incomplete_reason", r.incomplete_reason);
}

// What to search, and how many of each kind.
struct GlobalSearchArgs {
    std::string query;
    std::optional<std::int64_t> limit;
};
constexpr std::string_view record_name(const GlobalSearchArgs*) {
    return "GlobalSearchArgs";
}
template <typename V, typename R>
requires same_record<R, GlobalSearchArgs>
void visit(V& v, R& r) {
    v.field("query", r.query);
    v.field("limit", r.limit);
}

GlobalSearchGroup group_hit(const db::Row& row) {
    return GlobalSearchGroup{str_or(row, "id"),
                             str_or(row, "name"),
                             opt_str_or_none(row, "icon_url"),
                             opt_str_or_none(row, "banner_url"),
                             opt_str_or_none(row, "theme_accent"),
                             i64_or(row, "member_count"),
                             i64_or(row, "is_official") != 0};
}

// --- The command ------------------------------------------------------------

// One list: a failing query leaves it empty and the others go on, unless the
// database server is down or silent: then the whole search fails with its
// sentence rather than answering that nothing matches. A negative size (the
// caller's own) lists nothing. A `fresh` list is read through a statement
// prepared for the call.
template <typename Hit>
auto hit_list(Ctx& ctx, std::string_view label, std::string_view sql, std::vector<db::Value> values, std::int64_t limit,
              Hit hit, bool fresh = false) {
    std::vector<decltype(hit(std::declval<const db::Row&>()))> out;
    if (limit <= 0) return out;
    values.emplace_back(limit);
    const auto rows = check_read(kLog, label, [&] {
        const std::span<const db::Value> bound(values);
        return fresh ? ctx.db().acquire()->query_fresh(sql, bound) : ctx.db().query(sql, bound);
    });
    if (!rows) return out;
    for (const auto& row : *rows) out.push_back(hit(row));
    return out;
}

// The index's answer for one list, when it can give one: nothing when the
// fill of its table has not ended or the text holds no letter to look for
// (then the list is read by scanning, exact and as the index would answer).
template <typename Read>
auto indexed(Ctx& ctx, SearchDomain domain, std::string_view pattern, Read&& read)
    -> std::optional<decltype(read(std::declval<db::Connection&>(), std::vector<std::int64_t>()))> {
    if (!search_domain_ready(ctx, domain)) return std::nullopt;
    auto grams = pattern_grams(ctx, pattern, domain);
    if (grams.empty()) return std::nullopt;
    auto conn = ctx.db().acquire();
    return read(*conn, std::move(grams));
}

// A list read through the index when it can answer, else by `scan`; a
// failing read leaves the list empty (a lost server fails the search).
template <typename Read, typename Scan>
auto indexed_or_scanned(Ctx& ctx, std::string_view label, SearchDomain domain, std::string_view pattern, Read&& read,
                        Scan&& scan) {
    auto found = check_read(kLog, label, [&] { return indexed(ctx, domain, pattern, read); });
    if (found && *found) return std::move(**found);
    if (found) return scan();
    return decltype(scan())();
}

// Walks an index of (time, id) from its newest entry down, the newest time
// read by `newest`, a batch a statement (`walk`, bound the values `leading`,
// the time twice, the id, then the size; its rows the id first, then the
// time): hands `take` each batch's rows with the last time met, until it
// answers false or the index ends. Answers whether it ended.
template <typename Take>
bool walk_newest_rows(db::Connection& conn, std::string_view newest, std::string_view walk, std::int64_t batch,
                      Take&& take, const std::vector<db::Value>& leading = {}) {
    const auto top = conn.query_one(newest);
    if (!top || top->is_null(0)) return true;
    auto at = top->str(0);
    auto below = std::numeric_limits<std::int64_t>::max();
    for (;;) {
        auto values = leading;
        for (db::Value v : {db::Value{at}, db::Value{at}, db::Value{below}, db::Value{batch}}) values.push_back(v);
        const auto rows = conn.query(walk, std::span<const db::Value>(values));
        if (rows.empty()) return true;
        at = rows.back().str(1);
        below = rows.back().i64(0);
        if (!take(rows, at)) return false;
        if (static_cast<std::int64_t>(rows.size()) < batch) return true;
    }
}

// The same, handing `take` each batch's ids.
template <typename Take>
bool walk_newest(db::Connection& conn, std::string_view newest, std::string_view walk, std::int64_t batch,
                 Take&& take) {
    return walk_newest_rows(conn, newest, walk, batch, [&](const db::Rows& rows, const std::string& at) {
        std::vector<std::int64_t> ids;
        for (const auto& row : rows) ids.push_back(row.i64(0));
        return take(ids, at);
    });
}

std::vector<db::Value> values_of(const std::vector<std::int64_t>& ids) {
    return {ids.begin(), ids.end()};
}

// --- Lists read while the index walks the rows written before it ------------
//
// While a walk of a table's older rows runs, a list reads the rows the walk
// has passed through the index and the others from the table, bounded (see
// search/bounded.hpp); so does a text that the posts' lists cannot narrow
// (one or two plain letters), from the newest posts. A list cut by the bound
// before it was full is named in `incomplete`, and the pages say that older
// rows are still being indexed, or that so short a text read the newest
// posts only.

// Why a list was cut (`incomplete_reason`).
constexpr std::string_view kCutIndexing = "indexing";
constexpr std::string_view kCutShortText = "short_text";

// The lists a search cut, and why.
struct Cuts {
    std::vector<std::string> lists;
    std::optional<std::string> reason;
    void add(std::string_view list, std::string_view why) {
        lists.emplace_back(list);
        // The walk's reason first: it says more of what is left.
        if (!reason || why == kCutIndexing) reason = std::string(why);
    }
};

// The shown posts among the ids that hold the pattern: bound the ids, then
// the pattern.
std::string shown_post_ids_sql(std::size_t count) {
    return fmt::format("SELECT p.id{}{} AND LOWER(p.content) LIKE ?", public_posts(), in_list("p.id", count));
}

std::vector<std::int64_t> first_ids(const db::Rows& rows) {
    std::vector<std::int64_t> out;
    for (const auto& row : rows) out.push_back(row.i64(0));
    return out;
}

// The rows of the first `wanted` posts shown that hold the pattern, in the
// page's order: through the index when it answers for every post, else
// bounded (the cut said in `cuts` under `list`); `rows` reads the chosen
// ids' rows (a post's id first in each).
template <typename RowsOf>
db::Rows post_rows(Ctx& ctx, std::string_view list, const std::string& pattern, std::size_t wanted, Cuts& cuts,
                   RowsOf&& rows_of) {
    const auto read = check_read(kLog, list, [&] {
        auto plan = plan_post_read(ctx, pattern);
        auto conn = ctx.db().acquire();
        switch (plan.way) {
            case PostRead::Way::None: return db::Rows();
            case PostRead::Way::Lists:
                return walk_rows(ctx, *conn, plan.domain, std::move(plan.grams), wanted,
                                 [&](const std::vector<SearchEntry>& entries) {
                                     const auto ids = post_ids(entries);
                                     return in_order_of(rows_of(*conn, ids), ids);
                                 });
            case PostRead::Way::Bounded: break;
        }
        const auto page = bounded_posts(
            *conn, pattern, wanted, plan.through, std::move(plan.grams), ctx.settings().search_scan_rows,
            [&](const std::vector<std::int64_t>& ids) {
                auto values = values_of(ids);
                values.emplace_back(pattern);
                return first_ids(conn->query(shown_post_ids_sql(ids.size()), std::span<const db::Value>(values)));
            });
        if (page.cut) cuts.add(list, plan.walking ? kCutIndexing : kCutShortText);
        if (page.ids.empty()) return db::Rows();
        const auto ids = values_of(page.ids);
        return in_order_of(rows_of(*conn, ids), ids);
    });
    return read.value_or(db::Rows());
}

// The newest posts holding the text.
std::vector<GlobalSearchPost> post_list(Ctx& ctx, const std::string& pattern, std::int64_t limit, Cuts& cuts) {
    if (limit <= 0) return {};
    const auto rows = post_rows(ctx, "posts", pattern, static_cast<std::size_t>(limit), cuts,
                                [&](db::Connection& conn, std::vector<db::Value> ids) {
                                    const auto count = ids.size();
                                    ids.emplace_back(pattern);
                                    return conn.query(post_candidates_sql(count), std::span<const db::Value>(ids));
                                });
    std::vector<GlobalSearchPost> out;
    for (const auto& row : rows) out.push_back(post_hit(row));
    return out;
}

// The newest posts shown, without a text.
std::vector<GlobalSearchPost> newest_posts(Ctx& ctx, std::int64_t limit) {
    std::vector<GlobalSearchPost> out;
    if (limit <= 0) return out;
    const auto batch = std::max<std::int64_t>(limit * 2, 16);
    const auto read = check_read(kLog, "posts", [&] {
        out.clear();
        auto conn = ctx.db().acquire();
        walk_newest(*conn, kNewestPost, kPostWalk, batch, [&](const std::vector<std::int64_t>& ids, const auto&) {
            const auto values = values_of(ids);
            for (const auto& row :
                 in_order_of(conn->query(shown_posts_sql(ids.size()), std::span<const db::Value>(values)), values)) {
                if (static_cast<std::int64_t>(out.size()) >= limit) break;
                out.push_back(post_hit(row));
            }
            return static_cast<std::int64_t>(out.size()) < limit;
        });
    });
    if (!read) out.clear();
    return out;
}

// The chosen users whole, with their counts: bound the viewer twice, then
// the ids.
std::string users_whole_sql(std::size_t count) {
    return fmt::format("{}{}{}{}) x", kUserCounts, user_columns(), user_source_by_ids(), in_list("u.id", count));
}

// Without a text: the users shown present first, then the others, each by
// latest login (then the highest id).
std::vector<GlobalSearchUser> users_by_presence(Ctx& ctx, std::int64_t limit) {
    std::vector<GlobalSearchUser> out;
    if (limit <= 0) return out;
    const auto viewer = std::int64_t{0};
    const auto wanted = static_cast<std::size_t>(limit);
    const auto batch = std::max<std::int64_t>(limit * 2, 32);
    const auto read = check_read(kLog, "users", [&] {
        out.clear();
        auto conn = ctx.db().acquire();
        std::vector<std::int64_t> present, absent;
        std::set<std::int64_t> seen;
        // Judges a batch of accounts, in the walk's order.
        const auto judge = [&](const std::vector<std::int64_t>& ids) {
            std::vector<db::Value> values{viewer, viewer};
            values.insert(values.end(), ids.begin(), ids.end());
            std::map<std::int64_t, bool> shown;
            for (const auto& row : conn->query(present_sql(ids.size()), std::span<const db::Value>(values)))
                shown[row.i64(0)] = row.i64(1) != 0;
            for (const auto id : ids) {
                const auto it = shown.find(id);
                if (it == shown.end() || !seen.insert(id).second) continue;
                (it->second ? present : absent).push_back(id);
            }
        };
        const bool ended = walk_newest(*conn, kNewestLogin, kLoginWalk, batch,
                                       [&](const std::vector<std::int64_t>& ids, const auto& at) {
                                           judge(ids);
                                           if (present.size() >= wanted) return false;
                                           // Past the present ones, the page is full once enough others
                                           // are found.
                                           if (present.size() + absent.size() < wanted) return true;
                                           const auto past = conn->query_one(kPastPresence, at);
                                           return !(past && past->i64(0) != 0);
                                       });
        if (ended && present.size() + absent.size() < wanted) {
            auto below = std::numeric_limits<std::int64_t>::max();
            for (;;) {
                const auto rows = conn->query(kNeverLoggedWalk, below, batch);
                if (rows.empty()) break;
                std::vector<std::int64_t> ids;
                for (const auto& row : rows) ids.push_back(row.i64(0));
                below = ids.back();
                judge(ids);
                if (present.size() + absent.size() >= wanted || static_cast<std::int64_t>(rows.size()) < batch) break;
            }
        }
        std::vector<std::int64_t> chosen(present.begin(), present.begin() + std::min(present.size(), wanted));
        for (const auto id : absent) {
            if (chosen.size() >= wanted) break;
            chosen.push_back(id);
        }
        if (chosen.empty()) return;
        std::vector<db::Value> values{viewer, viewer};
        values.insert(values.end(), chosen.begin(), chosen.end());
        std::map<std::int64_t, GlobalSearchUser> hits;
        for (const auto& row : conn->query(users_whole_sql(chosen.size()), std::span<const db::Value>(values)))
            hits.emplace(row.i64(0), user_hit(row));
        for (const auto id : chosen) {
            if (auto it = hits.find(id); it != hits.end()) out.push_back(std::move(it->second));
        }
    });
    if (!read) out.clear();
    return out;
}

// The sample's texts among the index's candidates (the posts holding "#"):
// bound the ids.
std::string tag_candidates_sql(std::size_t count) {
    return fmt::format("SELECT p.id, SUBSTRING(p.content, 1, 500) AS body{}{} AND p.content LIKE '%#%'", public_posts(),
                       in_list("p.id", count));
}

std::vector<GlobalSearchTag> tag_list(Ctx& ctx, std::string_view term, std::int64_t limit, Cuts& cuts) {
    std::vector<GlobalSearchTag> out;
    if (limit == 0) return out;
    const auto rows = post_rows(ctx, "tags", "%#%", kTagSampleSize, cuts,
                                [&](db::Connection& conn, const std::vector<db::Value>& ids) {
                                    return conn.query(tag_candidates_sql(ids.size()), std::span<const db::Value>(ids));
                                });
    std::vector<std::string> texts;
    for (const auto& row : rows) texts.push_back(str_or(row, "body"));
    for (auto& tag : count_hashtags(texts, term, limit)) {
        const bool hot = tag.count >= 3;
        out.push_back(GlobalSearchTag{std::move(tag.tag), tag.count, hot});
    }
    return out;
}

// The users among the index's candidates who may be found and hold the
// text, by name: bound the ids, then the pattern three times.
std::string user_candidates_sql(std::size_t count) {
    return fmt::format(
        "SELECT u.id{}{} AND (LOWER(u.username) LIKE ? OR LOWER(COALESCE(u.nickname, '')) LIKE ? OR "
        "LOWER(COALESCE(u.last_city, '')) LIKE ?) ORDER BY u.username",
        user_source_from("users u FORCE INDEX (PRIMARY)", false), in_list("u.id", count));
}

// The chosen users whole: bound the viewer twice, the ids, the pattern
// three times, then the limit.
std::string users_by_ids_sql(std::size_t count) {
    return fmt::format(
        "{}{}{}{} AND (LOWER(u.username) LIKE ? OR LOWER(COALESCE(u.nickname, '')) LIKE ? OR "
        "LOWER(COALESCE(u.last_city, '')) LIKE ?) ORDER BY u.username LIMIT ?) x ORDER BY x.username",
        kUserCounts, user_columns(), user_source_by_ids(), in_list("u.id", count));
}

// The first users by name whose name, nickname or city holds the text. The
// three lists are ordered alike, by name: the first `limit` of the three
// together are among the first `limit` of each. While the accounts' walk
// runs, those it has not passed are read by name, bounded.
std::vector<GlobalSearchUser> user_list(Ctx& ctx, const std::string& pattern, std::int64_t limit, Cuts& cuts) {
    const auto viewer = std::int64_t{0};
    if (limit <= 0) return {};
    const auto wanted = static_cast<std::size_t>(limit);
    const auto read = check_read(kLog, "users", [&] {
        std::vector<GlobalSearchUser> out;
        const bool ready = search_domain_ready(ctx, SearchDomain::UserName);
        const auto grams = pattern_grams(ctx, pattern, SearchDomain::UserName);
        auto conn = ctx.db().acquire();
        std::vector<std::int64_t> chosen;
        if (ready && !grams.empty()) {
            std::set<std::int64_t> found;
            for (const auto domain : {SearchDomain::UserName, SearchDomain::UserNickname, SearchDomain::UserCity}) {
                const auto rows =
                    walk_rows(ctx, *conn, domain, grams, wanted, [&](const std::vector<SearchEntry>& entries) {
                        auto values = user_ids(entries);
                        for (int i = 0; i < 3; ++i) values.emplace_back(pattern);
                        return conn->query(user_candidates_sql(entries.size()), std::span<const db::Value>(values));
                    });
                for (const auto& row : rows) found.insert(row.i64(0));
            }
            chosen.assign(found.begin(), found.end());
        } else {
            const auto walked = ready ? UsersWalked{} : search_users_walked(ctx);
            auto page = bounded_users(
                *conn, pattern, wanted, walked, grams, ctx.settings().search_scan_rows,
                [&](const std::vector<std::int64_t>& ids) {
                    auto values = values_of(ids);
                    for (int i = 0; i < 3; ++i) values.emplace_back(pattern);
                    return first_ids(conn->query(user_candidates_sql(ids.size()), std::span<const db::Value>(values)));
                });
            if (page.cut) cuts.add("users", ready ? kCutShortText : kCutIndexing);
            chosen = std::move(page.ids);
        }
        if (chosen.empty()) return out;
        std::vector<db::Value> values{viewer, viewer};
        for (const auto id : chosen) values.emplace_back(id);
        for (int i = 0; i < 3; ++i) values.emplace_back(pattern);
        values.emplace_back(limit);
        for (const auto& row : conn->query(users_by_ids_sql(chosen.size()), std::span<const db::Value>(values)))
            out.push_back(user_hit(row));
        return out;
    });
    return read.value_or(std::vector<GlobalSearchUser>());
}

// The groups among the index's candidates that are public and whose name
// holds the text, an exact name first, then the largest: bound the term,
// the platform's group, the ids, the pattern, then the limit.
std::string group_candidates_sql(std::size_t count, bool kept) {
    return fmt::format(
        "SELECT x.*, (LOWER(x.name) = ?) AS exact_name FROM ({}{} AND LOWER(g.name) LIKE ?) x ORDER BY exact_name "
        "DESC, x.member_count DESC, x.id DESC LIMIT ?",
        kept ? kKeptGroupColumns : kGroupColumns, in_list("g.id", count));
}

// The groups with these ids, with their kept counts.
std::string kept_groups_by_ids_sql(std::size_t count) {
    return fmt::format("{}WHERE g.id IN ({})", kKeptGroupsHead, db::placeholder_list(count));
}

// A group's place in the list: an exact name first, then the largest, then
// the highest id.
struct GroupPlace {
    bool exact = false;
    std::int64_t members = 0;
    std::string id;
    friend bool operator==(const GroupPlace&, const GroupPlace&) = default;
    friend bool operator<(const GroupPlace& a, const GroupPlace& b) {
        if (a.exact != b.exact) return a.exact;
        if (a.members != b.members) return a.members > b.members;
        return a.id > b.id;
    }
};

// Adds the groups `ids` to `out`, in their order, with their kept counts.
void add_kept_groups(db::Connection& conn, const std::vector<std::string>& ids, std::vector<GlobalSearchGroup>& out) {
    if (ids.empty()) return;
    std::vector<db::Value> values(ids.begin(), ids.end());
    std::unordered_map<std::string, GlobalSearchGroup> found;
    for (const auto& row : conn.query(kept_groups_by_ids_sql(values.size()), std::span<const db::Value>(values))) {
        auto hit = group_hit(row);
        found.emplace(hit.id, std::move(hit));
    }
    for (const auto& id : ids) {
        if (auto it = found.find(id); it != found.end()) out.push_back(std::move(it->second));
    }
}

// The first `limit` of the candidates in the list's order, with their
// places: each part's best, then the best of them all.
std::vector<std::pair<GroupPlace, GlobalSearchGroup>> ranked_candidates(db::Connection& conn,
                                                                        const std::vector<SearchEntry>& entries,
                                                                        const std::string& term,
                                                                        const std::string& pattern, std::int64_t limit,
                                                                        bool kept) {
    std::vector<std::pair<GroupPlace, GlobalSearchGroup>> best;
    for (std::size_t at = 0; at < entries.size(); at += kIdsPerStatement) {
        const auto end = std::min(entries.size(), at + kIdsPerStatement);
        std::vector<db::Value> values{term, std::string(kPlatformGroupId)};
        for (auto i = at; i < end; ++i) values.emplace_back(entries[i].ref);
        values.emplace_back(pattern);
        values.emplace_back(limit);
        for (const auto& row : conn.query(group_candidates_sql(end - at, kept), std::span<const db::Value>(values))) {
            auto hit = group_hit(row);
            GroupPlace place{i64_or(row, "exact_name") != 0, hit.member_count, hit.id};
            best.emplace_back(std::move(place), std::move(hit));
        }
    }
    std::stable_sort(best.begin(), best.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    if (static_cast<std::int64_t>(best.size()) > limit) best.resize(static_cast<std::size_t>(limit));
    return best;
}

std::vector<GlobalSearchGroup> best_candidates(db::Connection& conn, const std::vector<SearchEntry>& entries,
                                               const std::string& term, const std::string& pattern, std::int64_t limit,
                                               bool kept) {
    std::vector<GlobalSearchGroup> out;
    for (auto& b : ranked_candidates(conn, entries, term, pattern, limit, kept)) out.push_back(std::move(b.second));
    return out;
}

// A text held by more groups than this is read in the size order (a common
// text fills its page from the largest groups at once); fewer are read by id.
constexpr std::size_t kFewGroupCandidates = 300;
// The size order is walked this far at most: a text whose groups lie sparse
// in it has its candidates read whole instead.
constexpr std::int64_t kMostGroupsWalked = 2000;

// The page of a common text from the kept counts: the exact names, then the
// size index walked a stretch at a time. Nothing when the walk passed its
// bound before the page was full.
std::optional<std::vector<GlobalSearchGroup>> groups_walked_by_size(db::Connection& conn, const std::string& term,
                                                                    const std::string& pattern, std::int64_t limit) {
    std::vector<GlobalSearchGroup> out;
    std::set<std::string> listed;
    for (const auto& row : conn.query(kKeptExactNames, term, term, pattern, kPlatformGroupId, limit)) {
        out.push_back(group_hit(row));
        listed.insert(out.back().id);
    }
    const auto wanted = static_cast<std::size_t>(limit);
    std::vector<std::string> chosen;
    std::optional<std::pair<std::int64_t, std::string>> last;
    std::int64_t stretch = std::max<std::int64_t>(limit * 4, 32);
    std::int64_t walked = 0;
    while (out.size() + chosen.size() < wanted) {
        if (walked >= kMostGroupsWalked) return std::nullopt;
        const auto rows = last ? conn.query(kNextSizeStretch, pattern, kPlatformGroupId, last->first, last->first,
                                            last->second, stretch)
                               : conn.query(kFirstSizeStretch, pattern, kPlatformGroupId, stretch);
        walked += static_cast<std::int64_t>(rows.size());
        for (const auto& row : rows) {
            last.emplace(row.i64(1), row.str(0));
            if (row.i64(2) == 0 || listed.count(row.str(0)) || out.size() + chosen.size() >= wanted) continue;
            chosen.push_back(row.str(0));
        }
        if (static_cast<std::int64_t>(rows.size()) < stretch) break;  // the index's end
        stretch = std::min<std::int64_t>(stretch * 2, 1000);
    }
    add_kept_groups(conn, chosen, out);
    return out;
}

// The groups from the index's candidates when they are few, else from the
// kept counts' size order.
std::vector<GlobalSearchGroup> kept_group_list(db::Connection& conn, std::vector<std::int64_t> grams,
                                               const std::string& term, const std::string& pattern,
                                               std::int64_t limit) {
    SearchWalk walk(conn, SearchDomain::GroupName, std::move(grams));
    auto entries = walk.next(kFewGroupCandidates + 1);
    if (entries.size() > kFewGroupCandidates) {
        if (auto page = groups_walked_by_size(conn, term, pattern, limit)) return std::move(*page);
        for (;;) {
            auto more = walk.next(1000);
            if (more.empty()) break;
            entries.insert(entries.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        }
    }
    return best_candidates(conn, entries, term, pattern, limit, true);
}

// The exact names past an id, from the names' index: bound the term twice,
// the pattern, the platform's group, then the id.
constexpr std::string_view kExactNamesAfterTail = " AND g.id > ?";
constexpr std::string_view kExactNamesAfter = sql_join<kKeptGroupsHead, kKeptExactNamesWhere, kExactNamesAfterTail>;
// A stretch of the size index, each group marked when it is past the id
// and its name holds the text but is not the exact name: bound the id, the
// pattern, the term, the platform's group, (after the first stretch) the
// last count and id read, the count again, then the stretch's length.
constexpr std::string_view kWalkingSizeHead =
    "SELECT g.id, g.member_count, (g.id > ? AND LOWER(g.name) LIKE ? AND LOWER(g.name) <> ?) AS hit FROM `groups` g "
    "FORCE INDEX (idx_groups_size) WHERE g.privacy = 'public' AND g.id <> ?";
constexpr std::string_view kFirstWalkingSize = sql_join<kWalkingSizeHead, kSizeStretchTail>;
constexpr std::string_view kNextWalkingSize = sql_join<kWalkingSizeHead, kSizeStretchAfter, kSizeStretchTail>;

// The groups past `through` whose name holds the text, in the list's order:
// the exact names whole, then the size index walked down to `wanted` of the
// others or to `bound` rows.
bounded_read::ScannedPart<GroupPlace> scan_groups_after(db::Connection& conn, const std::string& through,
                                                        const std::string& term, const std::string& pattern,
                                                        std::size_t wanted, std::int64_t bound) {
    bounded_read::ScannedPart<GroupPlace> out;
    for (const auto& row : conn.query(kExactNamesAfter, term, term, pattern, kPlatformGroupId, through)) {
        const auto hit = group_hit(row);
        out.found.push_back({true, hit.member_count, hit.id});
    }
    const auto next = [&](const db::Row* last, std::int64_t batch) {
        return last ? conn.query(kNextWalkingSize, through, pattern, term, kPlatformGroupId, last->i64(1), last->i64(1),
                                 last->str(0), batch)
                    : conn.query(kFirstWalkingSize, through, pattern, term, kPlatformGroupId, batch);
    };
    const auto place_of = [](const db::Row& row) { return GroupPlace{false, row.i64(1), row.str(0)}; };
    // The others, counted apart from the exact names.
    const auto keep = [&](const db::Rows& rows) {
        std::size_t others = 0;
        for (const auto& row : rows) {
            if (row.i64(2) == 0) continue;
            out.found.push_back(place_of(row));
            ++others;
        }
        return others;
    };
    bounded_read::read_in_batches(out, wanted, bound, next, keep, place_of);
    return out;
}

// The groups while the walk of their names runs (or its queue is too long
// to trust): those it has passed from the index, the others from the size
// index, bounded. A cut list says so in `cuts`.
std::vector<GlobalSearchGroup> walking_group_list(Ctx& ctx, const std::string& term, const std::string& pattern,
                                                  std::int64_t limit, Cuts& cuts) {
    const bool ready = search_domain_ready(ctx, SearchDomain::GroupName);
    const auto grams = pattern_grams(ctx, pattern, SearchDomain::GroupName);
    const auto walked = ready ? std::nullopt : search_walked_through_groups(ctx);
    // Without pieces to read the lists by, every group is read as not passed.
    const auto through = grams.empty() || !walked ? std::string() : *walked;
    const auto wanted = static_cast<std::size_t>(limit);
    auto conn = ctx.db().acquire();
    auto scanned = scan_groups_after(*conn, through, term, pattern, wanted, ctx.settings().search_scan_rows);
    std::vector<GroupPlace> indexed;
    if (!through.empty()) {
        std::vector<SearchEntry> passed;
        for (auto& e : all_entries(*conn, SearchDomain::GroupName, grams)) {
            if (e.ref <= through) passed.push_back(std::move(e));
        }
        for (auto& b : ranked_candidates(*conn, passed, term, pattern, limit, true)) indexed.push_back(b.first);
    }
    const auto page = bounded_read::merged_page(std::move(indexed), std::move(scanned), wanted);
    if (page.cut) cuts.add("groups", ready ? kCutShortText : kCutIndexing);
    std::vector<GlobalSearchGroup> out;
    add_kept_groups(*conn, page.ids, out);
    return out;
}

std::vector<GlobalSearchGroup> group_list(Ctx& ctx, const std::string& term, const std::string& pattern,
                                          std::int64_t limit, Cuts& cuts) {
    if (limit <= 0) return {};
    const auto kept = check_read(kLog, "groups", [&] { return group_member_counts_kept(ctx); });
    if (!kept) return {};
    return indexed_or_scanned(
        ctx, "groups", SearchDomain::GroupName, pattern,
        [&](db::Connection& conn, std::vector<std::int64_t> grams) {
            if (*kept) return kept_group_list(conn, std::move(grams), term, pattern, limit);
            return best_candidates(conn, all_entries(conn, SearchDomain::GroupName, std::move(grams)), term, pattern,
                                   limit, false);
        },
        [&] {
            if (*kept) {
                const auto read =
                    check_read(kLog, "groups", [&] { return walking_group_list(ctx, term, pattern, limit, cuts); });
                return read.value_or(std::vector<GlobalSearchGroup>());
            }
            return hit_list(ctx, "groups", kGroupsMatching, db::params(kPlatformGroupId, pattern, term), limit,
                            group_hit);
        });
}

// The largest public groups, for the empty search.
std::vector<GlobalSearchGroup> largest_groups(Ctx& ctx, std::int64_t limit) {
    if (limit <= 0) return {};
    const auto kept = check_read(kLog, "groups", [&] { return group_member_counts_kept(ctx); });
    if (!kept) return {};
    return hit_list(ctx, "groups", *kept ? kKeptGroupsBySize : kGroupsBySize, db::params(kPlatformGroupId), limit,
                    group_hit);
}

// The places counted on write, the most posted first; with a text, those of
// the index's candidates whose key holds it, each read by its id: bound the
// ids, the pattern, then the limit.
constexpr std::string_view kCitiesByCount =
    "SELECT name, shown_country AS country, post_count FROM search_places FORCE INDEX (idx_search_places_count) "
    "WHERE kind = 6 AND post_count > 0 ORDER BY post_count DESC LIMIT ?";
constexpr std::string_view kCountriesByCount =
    "SELECT name, post_count FROM search_places FORCE INDEX (idx_search_places_count) WHERE kind = 7 AND post_count "
    "> 0 ORDER BY post_count DESC LIMIT ?";
std::string place_candidates_sql(std::size_t count) {
    return fmt::format(
        "SELECT name, shown_country AS country, post_count FROM search_places FORCE INDEX (PRIMARY) WHERE post_count > "
        "0{} AND place_key "
        "LIKE ? ORDER BY post_count DESC LIMIT ?",
        in_list("id", count));
}

template <typename Hit>
auto place_list(Ctx& ctx, std::string_view label, SearchDomain domain, bool filtered, const std::string& pattern,
                std::int64_t limit, Hit hit, std::string_view by_count, const std::string& scanned, Cuts& cuts) {
    using Found = decltype(hit(std::declval<const db::Row&>()));
    // Counted at the call only while the posts are few: beside more, the
    // list waits for the walk's counts, and says so.
    const auto scan = [&] {
        const auto bound = ctx.settings().search_scan_rows;
        const auto posts = check_read(kLog, label, [&] {
            return ctx.db().query_one("SELECT COUNT(*) FROM (SELECT 1 FROM posts LIMIT ?) q", bound + 1)->i64(0);
        });
        if (!posts) return std::vector<Found>();
        if (*posts > bound) {
            cuts.add(label, kCutIndexing);
            return std::vector<Found>();
        }
        return hit_list(ctx, label, scanned, filtered ? db::params(pattern) : std::vector<db::Value>{}, limit, hit,
                        filtered);
    };
    if (limit <= 0) return std::vector<Found>();
    if (!filtered) {
        const auto ready = check_read(kLog, label, [&] { return search_domain_ready(ctx, domain); });
        if (!ready) return std::vector<Found>();
        return *ready ? hit_list(ctx, label, by_count, {}, limit, hit) : scan();
    }
    return indexed_or_scanned(
        ctx, label, domain, pattern,
        [&](db::Connection& conn, std::vector<std::int64_t> grams) {
            const auto entries = all_entries(conn, domain, std::move(grams));
            std::vector<Found> best;
            for (std::size_t at = 0; at < entries.size(); at += kIdsPerStatement) {
                const auto end = std::min(entries.size(), at + kIdsPerStatement);
                std::vector<db::Value> values;
                for (auto i = at; i < end; ++i) values.emplace_back(search_user_id(entries[i].ref));
                values.emplace_back(pattern);
                values.emplace_back(limit);
                for (const auto& row : conn.query(place_candidates_sql(end - at), std::span<const db::Value>(values)))
                    best.push_back(hit(row));
            }
            std::stable_sort(best.begin(), best.end(),
                             [](const auto& x, const auto& y) { return x.post_count > y.post_count; });
            if (static_cast<std::int64_t>(best.size()) > limit) best.resize(static_cast<std::size_t>(limit));
            return best;
        },
        scan);
}

// The schema the six reads need; each is tried, a failure only empties the
// lists that need it (a lost server fails the search).
void ensure_search_tables(Ctx& ctx) {
    ensure_username_style_column(ctx);
    check_read(kLog, "presence tables", [&] { ensure_presence_rule_tables(ctx); });
    check_read(kLog, "post tables", [&] { ensure_post_tables(ctx); });
    check_read(kLog, "groups schema", [&] { ensure_groups_schema(ctx); });
    check_read(kLog, "search index", [&] { ensure_search_index(ctx); });
    check_read(kLog, "identity keys", [&] { ensure_identity_keys(ctx); });
}

GlobalSearchResult search_global(Ctx& ctx, const Caller&, const GlobalSearchArgs& r) {
    const auto& query = r.query;
    const auto asked = r.limit;
    ctx.require_db();
    ensure_search_tables(ctx);
    refuse_search_of_older_layout(ctx);
    const auto limit = asked ? std::min(*asked, kMaxLimit) : kDefaultLimit;
    const auto q = to_lower_unicode(trim_ws(query));
    std::string_view term = q;
    while (!term.empty() && term.front() == '@') term.remove_prefix(1);
    while (!term.empty() && term.front() == '#') term.remove_prefix(1);
    const bool tag_query = !q.empty() && q.front() == '#';
    const std::string term_text(term);
    const auto pattern = fmt::format("%{}%", term);
    const auto tag_pattern = fmt::format("%#{}%", term);
    const bool filtered = !term.empty();

    GlobalSearchResult out;
    Cuts cuts;
    out.users = filtered ? user_list(ctx, pattern, limit, cuts) : users_by_presence(ctx, limit);
    out.groups = filtered ? group_list(ctx, term_text, pattern, limit, cuts) : largest_groups(ctx, limit);
    out.tags = tag_list(ctx, term, limit, cuts);
    out.posts = filtered ? post_list(ctx, tag_query ? tag_pattern : pattern, limit, cuts) : newest_posts(ctx, limit);
    out.cities = place_list(ctx, "cities", SearchDomain::PostCity, filtered, pattern, limit, city_hit, kCitiesByCount,
                            cities_sql(filtered), cuts);
    out.countries = place_list(ctx, "countries", SearchDomain::PostCountry, filtered, pattern, limit, country_hit,
                               kCountriesByCount, countries_sql(filtered), cuts);
    out.incomplete = std::move(cuts.lists);
    out.incomplete_reason = std::move(cuts.reason);
    return out;
}

// A hashtag candidate: the word without ".,!?" at either end, without its
// leading "#", lower-cased; nothing when too short or not a word.
std::optional<std::string> hashtag_of(std::string_view word) {
    if (word.empty() || word.front() != '#') return std::nullopt;
    constexpr std::string_view kEdgePunctuation = ".,!?";
    const auto first = word.find_first_not_of(kEdgePunctuation);
    if (first == std::string_view::npos) return std::nullopt;
    word = word.substr(first, word.find_last_not_of(kEdgePunctuation) - first + 1);
    while (!word.empty() && word.front() == '#') word.remove_prefix(1);
    auto tag = to_lower_unicode(word);
    if (tag.size() < 2 || !is_word_text(tag)) return std::nullopt;
    return tag;
}

}  // namespace

std::vector<HashtagCount> count_hashtags(const std::vector<std::string>& texts, std::string_view term,
                                         std::int64_t limit) {
    std::unordered_map<std::string, std::int64_t> counts;
    for (const auto& text : texts) {
        for (const auto word : split_white_space(text)) {
            if (auto tag = hashtag_of(word)) ++counts[std::move(*tag)];
        }
    }
    std::vector<HashtagCount> out;
    for (auto& [tag, count] : counts) {
        if (term.empty() || tag.find(term) != std::string::npos) out.push_back({tag, count});
    }
    // Most used first; equal counts in alphabetical order, so a page reads the
    // same from one call to the next.
    std::sort(out.begin(), out.end(),
              [](const auto& x, const auto& y) { return x.count != y.count ? x.count > y.count : x.tag < y.tag; });
    if (limit >= 0 && out.size() > static_cast<std::size_t>(limit)) out.resize(static_cast<std::size_t>(limit));
    return out;
}

const ModuleDescriptor& global_search_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "search_global", .fn = bind<search_global>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"global_search", kCommands};
    return kModule;
}

}  // namespace qzn
