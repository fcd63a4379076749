#include "social/feeds.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"
#include "feed_heads/module.hpp"
#include "social/post_records.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"posts"};

constexpr std::string_view kOutsideChannels = "p.channel_id IS NULL";
constexpr std::string_view kNewestFirst = " ORDER BY p.created_at DESC, p.id DESC LIMIT ?";

// A value read for the post at hand, one step of the likes' key: written as
// NOT EXISTS, the server turned it into a NOT IN that it planned, for a city
// it takes for long, as a copy of all the viewer's likes per execution.
constexpr std::string_view kNotLiked =
    " AND (SELECT 1 FROM post_likes pl FORCE INDEX (PRIMARY) WHERE pl.user_id = ? AND pl.post_id = p.id) IS NULL";

// The indexes of `posts` the feeds walk, newest first: a city's posts, and
// the posts of one channel (or outside channels, the NULL channel).
constexpr std::string_view kCityIndex = "idx_posts_city_key";
constexpr std::string_view kChannelIndex = "idx_posts_channel";

constexpr std::string_view kChannelGroup = "SELECT group_id FROM group_text_channels WHERE id = ? LIMIT 1";

// The reader, when the call carries a live session (trimmed before it is
// looked up).
std::optional<std::int32_t> optional_viewer(Ctx& ctx, const std::optional<std::string>& token) {
    return token ? session_user(ctx, SessionToken{std::string(trim_ws(*token))}) : std::nullopt;
}

struct PlaceFeedArgs {
    std::optional<std::string> token;
    std::optional<std::string> city;
    std::optional<std::string> department;
    std::optional<std::vector<std::string>> city_names;
    std::optional<std::string> country;
    std::optional<std::string> country_iso;
    std::optional<std::int64_t> limit;
};
constexpr std::string_view record_name(const PlaceFeedArgs*) {
    return "PlaceFeedArgs";
}
template <typename V, typename R>
requires same_record<R, PlaceFeedArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("city", r.city);
    v.field("department", r.department);
    v.field("cityNames", r.city_names);
    v.field("country", r.country);
    v.field("countryIso", r.country_iso);
    v.field("limit", r.limit);
}

struct ChannelFeedArgs {
    std::optional<std::string> token;
    std::int64_t channel_id = 0;
    std::optional<std::int64_t> limit;
};
constexpr std::string_view record_name(const ChannelFeedArgs*) {
    return "ChannelFeedArgs";
}
template <typename V, typename R>
requires same_record<R, ChannelFeedArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("channelId", r.channel_id);
    v.field("limit", r.limit);
}

struct FollowingFeedArgs {
    SessionToken token;
    std::optional<std::int64_t> limit;
};
constexpr std::string_view record_name(const FollowingFeedArgs*) {
    return "FollowingFeedArgs";
}
template <typename V, typename R>
requires same_record<R, FollowingFeedArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("limit", r.limit);
}

struct ForYouFeedArgs {
    SessionToken token;
    std::optional<std::vector<std::string>> matched_cities;
    std::optional<std::int64_t> limit;
};
constexpr std::string_view record_name(const ForYouFeedArgs*) {
    return "ForYouFeedArgs";
}
template <typename V, typename R>
requires same_record<R, ForYouFeedArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("matchedCities", r.matched_cities);
    v.field("limit", r.limit);
}

struct AuthorFeedArgs {
    std::optional<std::string> token;
    std::int32_t target_user_id = 0;
    std::optional<std::int64_t> limit;
    std::optional<std::int64_t> offset;
};
constexpr std::string_view record_name(const AuthorFeedArgs*) {
    return "AuthorFeedArgs";
}
template <typename V, typename R>
requires same_record<R, AuthorFeedArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("targetUserId", r.target_user_id);
    v.field("limit", r.limit);
    v.field("offset", r.offset);
}

// The statement of one feed: the visible posts outside channels, `condition`
// (opened by AND) and newest first, walking the index of `posts` named
// (`index`): whatever the statistics of the moment, the page reads as far
// along it as it shows.
Statement outside_channels(std::optional<std::int32_t> viewer, const Statement& condition, std::int64_t limit,
                           std::string_view index) {
    Statement where;
    where.sql = kOutsideChannels;
    where.sql += condition.sql.empty() ? "" : " AND ";
    where.sql += condition.sql;
    where.values = condition.values;
    auto statement = feed_statement(viewer, where, index);
    statement.add(kNewestFirst, limit);
    return statement;
}

Statement one(std::string_view sql, const std::string& value) {
    Statement s;
    s.add(sql, value);
    return s;
}

// One place key of the posts (`city`, `department` or `country`) as the
// feeds read it: its index, and while the place keys' fill runs, the posts it
// has not reached yet by the expression the key is kept from, on the
// primary key past the fill's last row. Each branch is read newest first.
struct PlaceBranch {
    Statement condition;
    std::string_view index;
};
std::vector<PlaceBranch> place_branches(std::optional<std::int64_t> unfilled_after, std::string_view place,
                                        const std::string& key) {
    const std::string_view index = place == "city"         ? kCityIndex
                                   : place == "department" ? std::string_view("idx_posts_department_key")
                                                           : std::string_view("idx_posts_country_key");
    std::vector<PlaceBranch> out;
    out.push_back({one(fmt::format("p.{}_key = LOWER(?)", place), key), index});
    if (unfilled_after) {
        Statement rest;
        rest.add(fmt::format("p.id > ? AND p.{0}_key IS NULL AND LOWER(TRIM(p.{0})) = LOWER(?)", place),
                 *unfilled_after, key);
        out.push_back({std::move(rest), "PRIMARY"});
    }
    return out;
}

// --- posts_feed --------------------------------------------------------------

// The department's city names as keys (trimmed, lower-cased, blanks dropped)
// in the order given, repeats kept; at most kMaxCityNames different ones are
// read, the later new names are left out: a list longer than any
// department's cities costs no more than one that long.
constexpr std::size_t kMaxCityNames = 1000;
struct CityNames {
    std::vector<std::string> in_order;
    std::vector<std::string> distinct;
};
CityNames department_cities(const std::vector<std::string>& given) {
    CityNames out;
    std::set<std::string, std::less<>> seen;
    for (const auto& name : given) {
        auto key = to_lower_unicode(trim_ws(name));
        if (key.empty()) continue;
        if (!seen.contains(key)) {
            if (seen.size() == kMaxCityNames) continue;
            seen.insert(key);
            out.distinct.push_back(key);
        }
        out.in_order.push_back(std::move(key));
    }
    return out;
}

// Which of the names have a post at all (each answered as given), each one
// step of the city index.
std::set<std::string, std::less<>> cities_with_posts(Ctx& ctx, const CityNames& names,
                                                     std::optional<std::int64_t> unfilled_after) {
    constexpr std::size_t kNamesPerRead = 500;
    std::set<std::string, std::less<>> out;
    for (std::size_t from = 0; from < names.distinct.size(); from += kNamesPerRead) {
        Statement s;
        const auto until = std::min(names.distinct.size(), from + kNamesPerRead);
        for (std::size_t i = from; i < until; ++i)
            s.add(i > from ? " UNION ALL (SELECT ? FROM posts p FORCE INDEX (idx_posts_city_key) WHERE p.city_key = ? "
                             "LIMIT 1)"
                           : "(SELECT ? FROM posts p FORCE INDEX (idx_posts_city_key) WHERE p.city_key = ? LIMIT 1)",
                  names.distinct[i], names.distinct[i]);
        // The posts the place keys' fill has not reached yet, in one walk of
        // them for all the names.
        if (unfilled_after) {
            s.add(
                " UNION ALL (SELECT DISTINCT LOWER(TRIM(p.city)) FROM posts p FORCE INDEX (PRIMARY) WHERE p.id > ? "
                "AND p.city_key IS NULL AND LOWER(TRIM(p.city)) IN (",
                *unfilled_after);
            for (std::size_t i = from; i < until; ++i) s.add(i > from ? ", ?" : "?", names.distinct[i]);
            s.add("))");
        }
        const auto rows = db_step("DB posts_feed dept cities",
                                  [&] { return ctx.db().query(s.sql, std::span<const db::Value>(s.values)); });
        for (const auto& row : rows) out.insert(to_lower_unicode(row.str(0)));
    }
    return out;
}

// The newest posts of several branches (a country named by either key, a
// place's key and its posts not filled yet): each branch's page walks its
// index in its order, and the newest of them make the page (a walk of all
// of them at once would sort all of their posts).
Statement newest_of_branches(std::optional<std::int32_t> viewer, const std::vector<PlaceBranch>& branches,
                             std::int64_t limit) {
    Statement merged;
    merged.sql = "SELECT c.* FROM (";
    bool first = true;
    for (const auto& place : branches) {
        auto branch = outside_channels(viewer, place.condition, limit, place.index);
        // The post's time as a number too, for the order of the whole page.
        branch.sql.replace(0, std::string_view("SELECT ").size(), "SELECT UNIX_TIMESTAMP(p.created_at) AS page_at, ");
        merged.sql += fmt::format("{}({})", first ? "" : " UNION ", branch.sql);
        first = false;
        merged.values.insert(merged.values.end(), branch.values.begin(), branch.values.end());
    }
    merged.add(") c ORDER BY c.page_at DESC, c.id DESC LIMIT ?", limit);
    return merged;
}

// A place's posts, from the city down to everywhere: the first level that
// has posts answers (a country answers even when empty).
std::vector<FeedPost> posts_feed(Ctx& ctx, const Caller&, const PlaceFeedArgs& r) {
    const auto city = trimmed_or_none(r.city);
    const auto department = trimmed_or_none(r.department);
    const auto city_names = r.city_names.value_or(std::vector<std::string>{});
    const auto country = trimmed_or_none(r.country);
    const auto country_iso = trimmed_or_none(r.country_iso);
    const auto limit = bounded_limit(r.limit, 30, 100);
    const auto viewer = optional_viewer(ctx, r.token);
    ctx.require_db();
    ensure_post_tables(ctx);

    // Exact while the place keys of older posts are being filled too.
    const auto unfilled = posts_place_keys_unfilled_after(ctx);
    const auto place_page = [&](std::string_view place, const std::string& key, std::int64_t rows,
                                std::string_view scope, std::string_view label) {
        return run_feed(ctx, newest_of_branches(viewer, place_branches(unfilled, place, key), rows), scope, viewer,
                        label);
    };
    if (city) {
        auto items = place_page("city", *city, limit, feed_scope::kCity, "DB posts_feed city");
        if (!items.empty()) return items;
    }
    if (department) {
        auto items = place_page("department", *department, limit, feed_scope::kDepartment, "DB posts_feed dept direct");
        if (!items.empty()) return items;
        // Each name in turn, as many posts as still wanted; a name given
        // again gives the same posts again, from the first read of it.
        const auto names = department_cities(city_names);
        const auto with_posts = cities_with_posts(ctx, names, unfilled);
        std::map<std::string, std::vector<FeedPost>, std::less<>> read;
        std::vector<FeedPost> gathered;
        for (const auto& key : names.in_order) {
            const auto wanted = limit - static_cast<std::int64_t>(gathered.size());
            if (wanted <= 0) break;
            if (!with_posts.contains(key)) continue;
            auto known = read.find(key);
            if (known == read.end())
                known = read.emplace(key, place_page("city", key, wanted, feed_scope::kDepartment,
                                                     fmt::format("DB posts_feed dept city {}", key)))
                            .first;
            const auto& rows = known->second;
            gathered.insert(
                gathered.end(), rows.begin(),
                rows.begin() + std::min(static_cast<std::ptrdiff_t>(wanted), static_cast<std::ptrdiff_t>(rows.size())));
        }
        if (!gathered.empty()) return gathered;
    }
    if (country) {
        std::set<std::string, std::less<>> keys{to_lower_unicode(*country),
                                                to_lower_unicode(country_iso.value_or(*country))};
        std::vector<PlaceBranch> branches;
        for (const auto& key : keys)
            for (auto& branch : place_branches(unfilled, "country", key)) branches.push_back(std::move(branch));
        return run_feed(ctx, newest_of_branches(viewer, branches, limit), feed_scope::kCountry, viewer,
                        "DB posts_feed country");
    }
    return run_feed(ctx, outside_channels(viewer, Statement{}, limit, kChannelIndex), feed_scope::kGlobal, viewer,
                    "DB posts_feed global");
}

// --- posts_feed_channel ------------------------------------------------------

// The channel's newest posts, oldest first, for members of its group.
std::vector<FeedPost> posts_feed_channel(Ctx& ctx, const Caller&, const ChannelFeedArgs& r) {
    const auto channel_id = r.channel_id;
    const auto limit = bounded_limit(r.limit, 50, 200);
    if (channel_id < 1) fail("channel_id invalide");
    const auto viewer = optional_viewer(ctx, r.token);
    ctx.require_db();
    ensure_post_tables(ctx);
    // Polled every few seconds by the channel's readers: the channel, the
    // membership and the channel's rules come from one read.
    const auto entry = viewer ? ctx.runtime().upkeep.enter_channel(ctx, channel_id, *viewer, ChannelUse::Read)
                       : db_step("DB posts_feed_channel", [&] { return ctx.db().query_one(kChannelGroup, channel_id); })
                           ? ChannelEntry::Outsider
                           : ChannelEntry::Missing;
    if (entry == ChannelEntry::Missing) fail("Channel introuvable");
    if (entry == ChannelEntry::Outsider) fail("Tu dois être membre du groupe pour voir ce channel");
    Statement condition;
    condition.add("p.channel_id = ?", channel_id);
    auto statement = feed_statement(viewer, condition, kChannelIndex);
    statement.add(kNewestFirst, limit);
    auto items = run_feed(ctx, statement, feed_scope::kChannel, viewer, "DB posts_feed_channel");
    std::reverse(items.begin(), items.end());
    return items;
}

// --- posts_feed_following ----------------------------------------------------

std::int64_t page_size(const std::optional<std::int64_t>& given) {
    return given ? std::clamp<std::int64_t>(*given, 1, 100) : 50;
}

using PageAsk = CircleAsk;
using PagePost = CirclePost;

std::vector<PagePost> page_posts(const db::Rows& rows) {
    std::vector<PagePost> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back({row.i64(0), row.i64(1)});
    return out;
}

db::Rows feed_rows(Ctx& ctx, const Statement& statement, std::string_view label) {
    return db_step(label, [&] { return ctx.db().query(statement.sql, std::span<const db::Value>(statement.values)); });
}

// The page's posts, read whole and enriched, newest first. The posts the
// viewer liked were left out as the page was chosen: tested again here, the
// server may read all of his likes for the test.
std::vector<FeedPost> page_of(Ctx& ctx, const PageAsk& ask, const std::vector<PagePost>& page, std::string_view scope,
                              std::string_view label) {
    if (page.empty()) return {};
    Statement ids;
    ids.sql = fmt::format("p.id IN ({})", placeholders(page.size()));
    for (const auto& post : page) ids.values.push_back(db::to_value(post.id));
    return run_feed(ctx, outside_channels(ask.viewer, ids, ask.limit, "PRIMARY"), scope, ask.viewer, label);
}

std::vector<FeedPost> posts_feed_following(Ctx& ctx, const Caller& me, const FollowingFeedArgs& r) {
    const PageAsk ask{.viewer = me.user_id, .with_self = false, .liked = Liked::Shown, .limit = page_size(r.limit)};
    ctx.require_db();
    ensure_post_tables(ctx);
    constexpr std::string_view kLabel = "DB posts_feed_following";
    return page_of(ctx, ask, newest_of_circle(ctx, ask, kLabel), feed_scope::kFollowing, kLabel);
}

// --- posts_feed_for_you ------------------------------------------------------

// The cities of the caller's interests: trimmed, blanks dropped, sorted,
// repeats removed.
std::vector<std::string> matched_cities(const std::optional<std::vector<std::string>>& given) {
    std::vector<std::string> cities;
    for (const auto& name : given.value_or(std::vector<std::string>{})) {
        const auto trimmed = trim_ws(name);
        if (!trimmed.empty()) cities.emplace_back(trimmed);
    }
    std::sort(cities.begin(), cities.end());
    cities.erase(std::unique(cities.begin(), cities.end()), cities.end());
    return cities;
}

// The newest `limit` posts of a matched city that the viewer may see outside
// channels, newest first, read on the city's index in its order: a page
// reads no more of a city's history than it shows.
Statement newest_of_city(const PageAsk& ask, const PlaceBranch& place) {
    Statement where;
    where.sql = fmt::format("{} AND {}", kOutsideChannels, place.condition.sql);
    where.values = place.condition.values;
    if (ask.liked == Liked::LeftOut) where.add(kNotLiked, ask.viewer);
    auto statement = feed_ids_statement(ask.viewer, where, "p.id, p.created_at", place.index);
    statement.add(kNewestFirst, ask.limit);
    return statement;
}

// The newest posts of the matched cities together, as many as the page shows.
std::vector<PagePost> newest_of_cities(Ctx& ctx, const PageAsk& ask, const std::vector<std::string>& cities,
                                       std::string_view label) {
    if (cities.empty()) return {};
    Statement merged;
    merged.sql = "SELECT c.id, UNIX_TIMESTAMP(c.created_at) FROM (";
    // Exact while the place keys of older posts are being filled too.
    const auto unfilled = posts_place_keys_unfilled_after(ctx);
    bool first = true;
    for (const auto& city : cities) {
        for (const auto& place : place_branches(unfilled, "city", city)) {
            const auto branch = newest_of_city(ask, place);
            merged.sql += fmt::format("{}({})", first ? "" : " UNION ", branch.sql);
            first = false;
            merged.values.insert(merged.values.end(), branch.values.begin(), branch.values.end());
        }
    }
    merged.add(") c ORDER BY c.created_at DESC, c.id DESC LIMIT ?", ask.limit);
    return page_posts(feed_rows(ctx, merged, label));
}

// Posts of the caller's circle, his own and those of the matched cities,
// newest first; posts he already liked are left out when that can be read.
// Each source gives its newest page; the page is the newest of them.
std::vector<FeedPost> posts_feed_for_you(Ctx& ctx, const Caller& me, const ForYouFeedArgs& r) {
    const auto cities = matched_cities(r.matched_cities);
    const auto limit = page_size(r.limit);
    ctx.require_db();
    ensure_post_tables(ctx);
    constexpr std::string_view kLabel = "DB posts_feed_for_you";
    const auto page = [&](Liked liked) {
        const PageAsk ask{.viewer = me.user_id, .with_self = true, .liked = liked, .limit = limit};
        auto posts = newest_of_circle(ctx, ask, kLabel);
        const auto local = newest_of_cities(ctx, ask, cities, kLabel);
        posts.insert(posts.end(), local.begin(), local.end());
        std::sort(posts.begin(), posts.end(), newer);
        posts.erase(
            std::unique(posts.begin(), posts.end(), [](const PagePost& a, const PagePost& b) { return a.id == b.id; }),
            posts.end());
        if (static_cast<std::int64_t>(posts.size()) > limit) posts.resize(static_cast<std::size_t>(limit));
        return page_of(ctx, ask, posts, feed_scope::kForYou, kLabel);
    };
    auto items = best_effort(kLog, "DB posts_feed_for_you unliked", [&] { return page(Liked::LeftOut); });
    if (items) return *items;
    return page(Liked::Shown);
}

// --- posts_by_author ---------------------------------------------------------

std::vector<FeedPost> posts_by_author(Ctx& ctx, const Caller&, const AuthorFeedArgs& r) {
    const auto author = r.target_user_id;
    const auto& given_limit = r.limit;
    const auto limit = given_limit ? std::clamp<std::int64_t>(*given_limit, 1, 100) : 20;
    const auto offset = std::max<std::int64_t>(r.offset.value_or(0), 0);
    const auto viewer = optional_viewer(ctx, r.token);
    ctx.require_db();
    ensure_post_tables(ctx);
    Statement condition;
    condition.add("p.channel_id IS NULL AND p.user_id = ?", author);
    auto statement = feed_statement(viewer, condition, "idx_posts_user_channel");
    statement.add(" ORDER BY p.created_at DESC, p.id DESC LIMIT ? OFFSET ?", limit, offset);
    return run_feed(ctx, statement, feed_scope::kAuthor, viewer, "DB posts_by_author ");
}

}  // namespace

const ModuleDescriptor& feeds_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "posts_feed", .fn = bind<posts_feed>(), .needs = Needs::None},
        {.name = "posts_feed_channel", .fn = bind<posts_feed_channel>(), .needs = Needs::None},
        {.name = "posts_feed_following", .fn = bind<posts_feed_following>(), .needs = Needs::Session},
        {.name = "posts_feed_for_you", .fn = bind<posts_feed_for_you>(), .needs = Needs::Session},
        {.name = "posts_by_author", .fn = bind<posts_by_author>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"feeds", kCommands};
    return kModule;
}

}  // namespace qzn
