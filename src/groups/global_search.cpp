#include "groups/global_search.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <unordered_map>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/sql_text.hpp"
#include "core/text.hpp"
#include "groups/group_authority.hpp"
#include "groups/group_records.hpp"
#include "groups/group_schema.hpp"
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

const std::string& user_source() {
    static const std::string sql = fmt::format(
        " FROM users u{} LEFT JOIN user_privacy sp ON sp.user_id = u.id WHERE u.trust_banned = 0 AND "
        "u.trust_permanent_ban = 0 AND u.deletion_scheduled_at IS NULL AND u.email NOT LIKE '%@%.seed.%' AND "
        "(sp.user_id IS NULL OR sp.searchable_in_discover IS NULL OR sp.searchable_in_discover = 1)",
        kNewestProfileJoin);
    return sql;
}

// The counts are taken for the chosen rows only.
constexpr std::string_view kUserCounts =
    "SELECT x.*, (SELECT COUNT(*) FROM friendships f WHERE f.status = 'accepted' AND (f.user_a = x.id OR "
    "f.user_b = x.id)) AS friend_count, (SELECT COUNT(*) FROM user_follows uf WHERE uf.followee_id = x.id) AS "
    "follower_count FROM (";

const std::string& users_matching_sql() {
    static const std::string sql = fmt::format(
        "{}{}{} AND (LOWER(u.username) LIKE ? OR LOWER(COALESCE(u.nickname, '')) LIKE ? OR "
        "LOWER(COALESCE(u.last_city, '')) LIKE ?) ORDER BY u.username LIMIT ?) x ORDER BY x.username",
        kUserCounts, user_columns(), user_source());
    return sql;
}

// Without a text: the users shown present first, then the others, each by
// latest login. Each half walks the login index and stops at the limit.
const std::string& users_by_presence_sql() {
    static const std::string sql = fmt::format(
        "{0}SELECT * FROM (({1}, 0 AS presence_rank{2} AND {3} ORDER BY u.last_login_at DESC LIMIT ?) UNION ALL "
        "({1}, 1 AS presence_rank{2} AND {4} ORDER BY u.last_login_at DESC LIMIT ?)) y ORDER BY y.presence_rank, "
        "y.last_login_at DESC LIMIT ?) x ORDER BY x.presence_rank, x.last_login_at DESC",
        kUserCounts, user_columns(), user_source(), shown_present_condition(), shown_absent_condition());
    return sql;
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
// `source` (the posts as `p`, alone or joined to what chooses them). Built on
// first use from the shared feed rule.
std::string public_posts_from(std::string_view source) {
    return fmt::format(
        " FROM {} JOIN users u ON u.id = p.user_id LEFT JOIN user_privacy upv ON upv.user_id = p.user_id WHERE "
        "{} AND p.channel_id IS NULL AND u.trust_banned = 0",
        source, signed_out_post_rule("p", "upv", "u"));
}

const std::string& public_posts() {
    static const std::string sql = public_posts_from("posts p");
    return sql;
}

// A search reads the newest posts first, this many of them at most: an
// ordinary text finds its page there, and one that finds none there reads
// the full-text index instead of every post. The window names its index: a
// statement the server prepares again (after its tables were reopened) may
// otherwise walk the whole time index before keeping the newest.
constexpr std::int64_t kRecentSearchPostsRead = 10'000;
static_assert(kRecentSearchPostsRead == 10'000, "the recent posts' source reads this many");
constexpr std::string_view kRecentSearchPostsSource =
    "(SELECT id FROM posts FORCE INDEX (idx_posts_created) ORDER BY created_at DESC LIMIT 10000) w JOIN posts p ON "
    "p.id = w.id";

constexpr std::string_view kSearchPostColumns =
    "SELECT p.id, SUBSTRING(p.content, 1, 200) AS body, u.username, COALESCE(NULLIF(TRIM(p.avatar_url), ''), "
    "(SELECT pa.avatar FROM user_profiles pa WHERE pa.user_id = p.user_id ORDER BY pa.updated_at DESC, pa.id DESC "
    "LIMIT 1)) AS avatar_url, p.city, DATE_FORMAT(p.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at";

const std::string& posts_sql(bool filtered) {
    static const auto build = [](bool with_text) {
        return fmt::format("{}{}{} ORDER BY p.created_at DESC LIMIT ?", kSearchPostColumns, public_posts(),
                           with_text ? " AND LOWER(p.content) LIKE ?" : "");
    };
    static const std::string with_text = build(true);
    static const std::string without_text = build(false);
    return filtered ? with_text : without_text;
}

// The newest posts holding the text: bound the pattern, then the limit.
const std::string& recent_posts_sql() {
    static const std::string sql = fmt::format("{}{} AND LOWER(p.content) LIKE ? ORDER BY p.created_at DESC LIMIT ?",
                                               kSearchPostColumns, public_posts_from(kRecentSearchPostsSource));
    return sql;
}

// The posts with a word that starts as the text does, by the full-text
// index: bound the index's words, the pattern, then the limit.
const std::string& indexed_posts_sql() {
    static const std::string sql = fmt::format(
        "{}{} AND MATCH(p.content) AGAINST (? IN BOOLEAN MODE) AND LOWER(p.content) LIKE ? ORDER BY p.created_at "
        "DESC LIMIT ?",
        kSearchPostColumns, public_posts());
    return sql;
}

// The words the full-text index holds are three characters at least (the
// server's default shortest) and 84 at most.
constexpr std::size_t kShortestIndexedWord = 3;
constexpr std::size_t kLongestIndexedWord = 84;

// The full-text query that finds every post whose text holds `term` from
// the start of one of its words ("+word* ..."), or nothing when the index
// cannot: a term with a sign the index splits words at, other than a
// space, or a LIKE wildcard, or without a word long enough to be indexed.
// A shorter word is left to the pattern that follows.
std::optional<std::string> indexed_words(std::string_view term) {
    std::string out;
    for (std::string_view rest = term; !rest.empty();) {
        const auto space = rest.find(' ');
        const auto word = rest.substr(0, space);
        rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
        if (word.empty()) continue;
        if (word.find('_') != std::string_view::npos || !is_word_text(word)) return std::nullopt;
        const auto length = utf8_length(word);
        if (length < kShortestIndexedWord || length > kLongestIndexedWord) continue;
        out += fmt::format("{}+{}*", out.empty() ? "" : " ", word);
    }
    if (out.empty()) return std::nullopt;
    return out;
}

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

// With a text, the places are matched among the distinct place keys (the
// trimmed, lower-cased place, indexed), one index entry per place, and only
// the posts of the places that match are counted: the tables are read in the
// order written, the keys first (else the server may walk every author's
// posts). Reading one entry per distinct key needs a statement prepared for
// the call (see `query_fresh`): a kept one walks the whole key index once the
// table was reopened.
const std::string& cities_sql(bool filtered) {
    static const auto build = [](bool with_text) {
        return fmt::format(
            "SELECT {}MIN(TRIM(p.city)) AS name, p.country, COUNT(*) AS post_count{} AND p.city IS NOT NULL AND "
            "TRIM(p.city) <> '' GROUP BY LOWER(TRIM(p.city)), p.country ORDER BY post_count DESC LIMIT ?",
            with_text ? "STRAIGHT_JOIN " : "",
            with_text ? public_posts_from("(SELECT DISTINCT city_key FROM posts WHERE city_key LIKE ?) k JOIN posts p "
                                          "FORCE INDEX (idx_posts_city_key) ON p.city_key = k.city_key")
                      : public_posts());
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
            "SELECT {}MIN(TRIM(p.country)) AS name, COUNT(*) AS post_count{} AND p.country IS NOT NULL AND "
            "TRIM(p.country) <> '' GROUP BY LOWER(TRIM(p.country)) ORDER BY post_count DESC LIMIT ?",
            with_text ? "STRAIGHT_JOIN " : "",
            with_text ? public_posts_from("(SELECT DISTINCT country_key FROM posts WHERE country_key LIKE ?) k JOIN "
                                          "posts p FORCE INDEX (idx_posts_country_key) ON p.country_key = "
                                          "k.country_key")
                      : public_posts());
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

// The posts are walked from the newest, by their time index, until the
// sample is full: the tables are read in the order written (else the server
// may walk every author's posts and sort them all).
const std::string& tag_sample_sql() {
    static const std::string sql = fmt::format(
        "SELECT STRAIGHT_JOIN SUBSTRING(p.content, 1, 500) AS body{} AND p.content LIKE '%#%' ORDER BY p.created_at "
        "DESC LIMIT ?",
        public_posts_from("posts p FORCE INDEX (idx_posts_created)"));
    return sql;
}

// --- Groups -----------------------------------------------------------------

constexpr std::string_view kGroupColumnsHead =
    "SELECT g.id, g.name, g.icon AS icon_url, g.banner_url, g.theme_accent, ";
// Public groups only; the platform's own group (bound) is left out.
constexpr std::string_view kGroupColumnsTail =
    " AS member_count, COALESCE(g.is_official, 0) AS is_official FROM `groups` g WHERE g.privacy = 'public' AND g.id "
    "<> ?";
constexpr std::string_view kGroupColumns = sql_join<kGroupColumnsHead, kMemberCountSql, kGroupColumnsTail>;
constexpr std::string_view kGroupsMatchingTail =
    " AND LOWER(g.name) LIKE ? ORDER BY (LOWER(g.name) = ?) DESC, member_count DESC LIMIT ?";
constexpr std::string_view kGroupsBySizeTail = " ORDER BY member_count DESC, g.id DESC LIMIT ?";
constexpr std::string_view kGroupsMatching = sql_join<kGroupColumns, kGroupsMatchingTail>;
constexpr std::string_view kGroupsBySize = sql_join<kGroupColumns, kGroupsBySizeTail>;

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

// No full-text index on the posts (its step failed): the text is looked
// for in every post.
constexpr unsigned kNoFullTextIndex = 1191;

// The newest posts holding the text: those among the newest posts, and,
// when they are fewer than the limit, those the full-text index finds, the
// newest first.
std::vector<GlobalSearchPost> post_list(Ctx& ctx, std::string_view term, const std::string& pattern,
                                        std::int64_t limit) {
    if (limit <= 0) return {};
    auto recent = hit_list(ctx, "posts", recent_posts_sql(), db::params(pattern), limit, post_hit);
    if (static_cast<std::int64_t>(recent.size()) >= limit) return recent;
    const auto words = indexed_words(term);
    if (!words) return hit_list(ctx, "posts", posts_sql(true), db::params(pattern), limit, post_hit);
    const auto older = check_read(kLog, "posts", [&] {
        try {
            return ctx.db().query(indexed_posts_sql(), *words, pattern, limit);
        } catch (const db::DbError& e) {
            if (e.code() != kNoFullTextIndex) throw;
            kLog.warn("posts: {}", e.cause());
            return ctx.db().query(posts_sql(true), pattern, limit);
        }
    });
    if (!older) return recent;
    for (const auto& row : *older) {
        auto hit = post_hit(row);
        if (std::none_of(recent.begin(), recent.end(), [&](const auto& r) { return r.id == hit.id; }))
            recent.push_back(std::move(hit));
    }
    std::sort(recent.begin(), recent.end(), [](const auto& x, const auto& y) {
        return x.created_at != y.created_at ? x.created_at > y.created_at : x.id > y.id;
    });
    if (static_cast<std::int64_t>(recent.size()) > limit) recent.resize(static_cast<std::size_t>(limit));
    return recent;
}

std::vector<GlobalSearchTag> tag_list(Ctx& ctx, std::string_view term, std::int64_t limit) {
    std::vector<GlobalSearchTag> out;
    if (limit == 0) return out;
    const auto rows = check_read(kLog, "tags", [&] { return ctx.db().query(tag_sample_sql(), kTagSampleSize); });
    if (!rows) return out;
    std::vector<std::string> texts;
    for (const auto& row : *rows) texts.push_back(str_or(row, "body"));
    for (auto& tag : count_hashtags(texts, term, limit)) {
        const bool hot = tag.count >= 3;
        out.push_back(GlobalSearchTag{std::move(tag.tag), tag.count, hot});
    }
    return out;
}

// The schema the six reads need; each is tried, a failure only empties the
// lists that need it (a lost server fails the search).
void ensure_search_tables(Ctx& ctx) {
    ensure_username_style_column(ctx);
    check_read(kLog, "presence tables", [&] { ensure_presence_rule_tables(ctx); });
    check_read(kLog, "post tables", [&] { ensure_post_tables(ctx); });
    check_read(kLog, "groups schema", [&] { ensure_groups_schema(ctx); });
}

GlobalSearchResult search_global(Ctx& ctx, const Caller&, const GlobalSearchArgs& r) {
    const auto& query = r.query;
    const auto asked = r.limit;
    ctx.require_db();
    ensure_search_tables(ctx);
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
    const auto viewer = std::int64_t{0};

    GlobalSearchResult out;
    out.users = filtered
                    ? hit_list(ctx, "users", users_matching_sql(),
                               db::params(viewer, viewer, pattern, pattern, pattern), limit, user_hit)
                    : hit_list(ctx, "users", users_by_presence_sql(),
                               db::params(viewer, viewer, viewer, viewer, limit, viewer, viewer, viewer, viewer, limit),
                               limit, user_hit);
    out.groups = filtered ? hit_list(ctx, "groups", kGroupsMatching, db::params(kPlatformGroupId, pattern, term_text),
                                     limit, group_hit)
                          : hit_list(ctx, "groups", kGroupsBySize, db::params(kPlatformGroupId), limit, group_hit);
    out.tags = tag_list(ctx, term, limit);
    out.posts = filtered ? post_list(ctx, term, tag_query ? tag_pattern : pattern, limit)
                         : hit_list(ctx, "posts", posts_sql(false), {}, limit, post_hit);
    out.cities = hit_list(ctx, "cities", cities_sql(filtered),
                          filtered ? db::params(pattern) : std::vector<db::Value>{}, limit, city_hit, filtered);
    out.countries = hit_list(ctx, "countries", countries_sql(filtered),
                             filtered ? db::params(pattern) : std::vector<db::Value>{}, limit, country_hit, filtered);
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
