#include "social/feeds.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"
#include "social/post_records.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"posts"};

constexpr std::string_view kOutsideChannels = "p.channel_id IS NULL";
constexpr std::string_view kNewestFirst = " ORDER BY p.created_at DESC, p.id DESC LIMIT ?";

// How many of the viewer's circle are read by name. A larger circle (a big
// group, thousands of follows) is not listed: its page is read from the
// newest posts of everybody, each tested for the circle, which a circle that
// large fills quickly, so that no poll reads a whole group.
constexpr std::int64_t kNamedCircle = 2000;

// The people a viewer follows in the wide sense: accepted friends (either
// side of the pair), followed users, and fellow members of his groups, each
// source tagged and read no further than its bound (one past the named
// circle). The placeholders stand for the viewer and the bound, in turn.
constexpr std::string_view kCircleSources =
    "(SELECT 1, f.user_b FROM friendships f WHERE f.user_a = ? AND f.status = 'accepted' LIMIT ?) UNION ALL "
    "(SELECT 2, f.user_a FROM friendships f WHERE f.user_b = ? AND f.status = 'accepted' LIMIT ?) UNION ALL "
    "(SELECT 3, uf.followee_id FROM user_follows uf WHERE uf.follower_id = ? LIMIT ?) UNION ALL "
    "(SELECT 4, peer.user_id FROM group_members mine JOIN group_members peer ON peer.group_id = mine.group_id "
    "WHERE mine.user_id = ? AND peer.user_id <> ? LIMIT ?)";

// Whether a post's author (alias `p`) is of the viewer's circle, one lookup
// on each relation's key; every placeholder stands for the viewer.
constexpr std::string_view kInCircle =
    "(EXISTS(SELECT 1 FROM friendships f WHERE f.user_a = ? AND f.user_b = p.user_id AND f.status = 'accepted') "
    "OR EXISTS(SELECT 1 FROM friendships f WHERE f.user_b = ? AND f.user_a = p.user_id AND f.status = "
    "'accepted') OR EXISTS(SELECT 1 FROM user_follows uf WHERE uf.follower_id = ? AND uf.followee_id = "
    "p.user_id) OR EXISTS(SELECT 1 FROM group_members peer JOIN group_members mine ON mine.group_id = "
    "peer.group_id AND mine.user_id = ? WHERE peer.user_id = p.user_id))";
constexpr std::string_view kNotLiked =
    " AND NOT EXISTS (SELECT 1 FROM post_likes pl WHERE pl.post_id = p.id AND pl.user_id = ?)";

// A page's candidate columns with whether the viewer liked the post (the
// placeholder stands for him).
constexpr std::string_view kWithLiked =
    "p.id, p.created_at, EXISTS(SELECT 1 FROM post_likes pl WHERE pl.post_id = p.id AND pl.user_id = ?) AS liked";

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
// (opened by AND) and newest first.
Statement outside_channels(std::optional<std::int32_t> viewer, const Statement& condition, std::int64_t limit) {
    Statement where;
    where.sql = kOutsideChannels;
    where.sql += condition.sql.empty() ? "" : " AND ";
    where.sql += condition.sql;
    where.values = condition.values;
    auto statement = feed_statement(viewer, where);
    statement.add(kNewestFirst, limit);
    return statement;
}

Statement one(std::string_view sql, const std::string& value) {
    Statement s;
    s.add(sql, value);
    return s;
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
std::set<std::string, std::less<>> cities_with_posts(Ctx& ctx, const CityNames& names) {
    constexpr std::size_t kNamesPerRead = 500;
    std::set<std::string, std::less<>> out;
    for (std::size_t from = 0; from < names.distinct.size(); from += kNamesPerRead) {
        Statement s;
        for (std::size_t i = from; i < std::min(names.distinct.size(), from + kNamesPerRead); ++i)
            s.add(i > from ? " UNION ALL (SELECT ? FROM posts p WHERE p.city_key = ? LIMIT 1)"
                           : "(SELECT ? FROM posts p WHERE p.city_key = ? LIMIT 1)",
                  names.distinct[i], names.distinct[i]);
        const auto rows = db_step("DB posts_feed dept cities",
                                  [&] { return ctx.db().query(s.sql, std::span<const db::Value>(s.values)); });
        for (const auto& row : rows) out.insert(row.str(0));
    }
    return out;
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

    const auto page = [&](const Statement& condition, std::int64_t rows, std::string_view scope,
                          std::string_view label) {
        return run_feed(ctx, outside_channels(viewer, condition, rows), scope, viewer, label);
    };
    if (city) {
        auto items = page(one("p.city_key = LOWER(?)", *city), limit, feed_scope::kCity, "DB posts_feed city");
        if (!items.empty()) return items;
    }
    if (department) {
        auto items = page(one("p.department_key = LOWER(?)", *department), limit, feed_scope::kDepartment,
                          "DB posts_feed dept direct");
        if (!items.empty()) return items;
        // Each name in turn, as many posts as still wanted; a name given
        // again gives the same posts again, from the first read of it.
        const auto names = department_cities(city_names);
        const auto with_posts = cities_with_posts(ctx, names);
        std::map<std::string, std::vector<FeedPost>, std::less<>> read;
        std::vector<FeedPost> gathered;
        for (const auto& key : names.in_order) {
            const auto wanted = limit - static_cast<std::int64_t>(gathered.size());
            if (wanted <= 0) break;
            if (!with_posts.contains(key)) continue;
            auto known = read.find(key);
            if (known == read.end())
                known = read.emplace(key, page(one("p.city_key = ?", key), wanted, feed_scope::kDepartment,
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
        Statement condition;
        condition.add("p.country_key IN (LOWER(?), LOWER(?))", *country, country_iso.value_or(*country));
        return page(condition, limit, feed_scope::kCountry, "DB posts_feed country");
    }
    return page(Statement{}, limit, feed_scope::kGlobal, "DB posts_feed global");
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
    auto statement = feed_statement(viewer, condition);
    statement.add(kNewestFirst, limit);
    auto items = run_feed(ctx, statement, feed_scope::kChannel, viewer, "DB posts_feed_channel");
    std::reverse(items.begin(), items.end());
    return items;
}

// --- posts_feed_following ----------------------------------------------------

std::int64_t page_size(const std::optional<std::int64_t>& given) {
    return given ? std::clamp<std::int64_t>(*given, 1, 100) : 50;
}

enum class Liked { Shown, LeftOut };

// What a page of the circle's feeds is read for: the viewer, whether his own
// posts count with his circle's, whether the posts he liked are left out, and
// how many posts it shows.
struct PageAsk {
    std::int32_t viewer = 0;
    bool with_self = false;
    Liked liked = Liked::Shown;
    std::int64_t limit = 0;
};

// One post of a page being gathered: its id and time (in seconds). Every
// feed is newest first, then highest id first.
struct PagePost {
    std::int64_t id = 0;
    std::int64_t at = 0;
};
bool newer(const PagePost& a, const PagePost& b) {
    return a.at != b.at ? a.at > b.at : a.id > b.id;
}

std::vector<PagePost> page_posts(const db::Rows& rows) {
    std::vector<PagePost> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back({row.i64(0), row.i64(1)});
    return out;
}

db::Rows feed_rows(Ctx& ctx, const Statement& statement, std::string_view label) {
    return db_step(label, [&] { return ctx.db().query(statement.sql, std::span<const db::Value>(statement.values)); });
}

// The most rows of posts one page walks before it answers what it found,
// which is then the newest part of the feed: a circle whose posts are nearly
// all hidden from the viewer, or liked by him, costs no more than this.
constexpr std::int64_t kMostWalked = 6000;

// The circle by name, or `wide` when it is larger than that.
struct Circle {
    std::vector<std::int32_t> authors;
    bool wide = false;
};

Circle circle_of(Ctx& ctx, const PageAsk& ask, std::string_view label) {
    const auto bound = kNamedCircle + 1;
    Statement s;
    s.add(kCircleSources, ask.viewer, bound, ask.viewer, bound, ask.viewer, bound, ask.viewer, ask.viewer, bound);
    Circle out;
    std::map<std::int64_t, std::int64_t> per_source;
    std::set<std::int32_t> seen;
    for (const auto& row : feed_rows(ctx, s, label)) {
        out.wide = out.wide || ++per_source[row.i64(0)] >= bound;
        const auto id = row.i32(1);
        if (id != ask.viewer && seen.insert(id).second) out.authors.push_back(id);
    }
    if (ask.with_self) out.authors.push_back(ask.viewer);
    out.wide = out.wide || static_cast<std::int64_t>(out.authors.size()) > kNamedCircle;
    return out;
}

// The newest post time of each author outside channels: each author named
// on his own, so that it is one step of his index backwards (grouped by
// author, the server may walk every post of each instead).
struct Head {
    std::int32_t author = 0;
    std::int64_t newest = 0;
};
constexpr std::size_t kAuthorsPerRead = 500;

// The heads of `authors`, older than `before` when given.
std::vector<Head> heads_of(Ctx& ctx, const std::vector<std::int32_t>& authors, std::optional<std::int64_t> before,
                           std::string_view label) {
    std::vector<Head> out;
    for (std::size_t from = 0; from < authors.size(); from += kAuthorsPerRead) {
        Statement s;
        for (std::size_t i = from; i < std::min(authors.size(), from + kAuthorsPerRead); ++i) {
            s.add(i > from ? " UNION ALL (SELECT p.user_id, UNIX_TIMESTAMP(p.created_at) FROM posts p WHERE "
                             "p.user_id = ? AND p.channel_id IS NULL"
                           : "(SELECT p.user_id, UNIX_TIMESTAMP(p.created_at) FROM posts p WHERE p.user_id = ? AND "
                             "p.channel_id IS NULL",
                  authors[i]);
            if (before) s.add(" AND p.created_at < FROM_UNIXTIME(?)", *before);
            s.add(" ORDER BY p.created_at DESC LIMIT 1)");
        }
        for (const auto& row : feed_rows(ctx, s, label)) out.push_back({row.i32(0), row.i64(1)});
    }
    return out;
}

// The newest `need` posts the viewer may see of the chosen authors from
// `floor` on (older than `before` when given): each author's newest ones on
// the author index, at most `need` of each, merged.
std::vector<PagePost> window_posts(Ctx& ctx, const PageAsk& ask, const std::vector<std::int32_t>& chosen,
                                   std::int64_t floor, std::optional<std::int64_t> before, std::int64_t need,
                                   std::string_view label) {
    std::vector<PagePost> out;
    for (std::size_t from = 0; from < chosen.size(); from += kAuthorsPerRead) {
        Statement merged;
        merged.sql = "SELECT w.id, UNIX_TIMESTAMP(w.created_at) FROM (";
        for (std::size_t i = from; i < std::min(chosen.size(), from + kAuthorsPerRead); ++i) {
            Statement author;
            author.add(fmt::format("{} AND p.user_id = ? AND p.created_at >= FROM_UNIXTIME(?)", kOutsideChannels),
                       chosen[i], floor);
            if (before) author.add(" AND p.created_at < FROM_UNIXTIME(?)", *before);
            auto branch =
                feed_ids_statement(ask.viewer, author, ask.liked == Liked::LeftOut ? kWithLiked : "p.id, p.created_at");
            // Tested on each post as it is read: as a condition, the server
            // may read all of the viewer's likes for each author instead.
            if (ask.liked == Liked::LeftOut) {
                branch.values.insert(branch.values.begin(), db::to_value(ask.viewer));
                branch.add(" HAVING liked = 0");
            }
            branch.add(kNewestFirst, need);
            merged.sql += fmt::format("{}({})", i > from ? " UNION ALL " : "", branch.sql);
            merged.values.insert(merged.values.end(), branch.values.begin(), branch.values.end());
        }
        merged.add(") w ORDER BY w.created_at DESC, w.id DESC LIMIT ?", need);
        const auto got = page_posts(feed_rows(ctx, merged, label));
        out.insert(out.end(), got.begin(), got.end());
    }
    std::sort(out.begin(), out.end(), newer);
    if (static_cast<std::int64_t>(out.size()) > need) out.resize(static_cast<std::size_t>(need));
    return out;
}

// The newest posts of a named circle the viewer may see, as many as the page
// shows, read as far as the page whatever the circle's history: the authors
// are ranked by their newest post outside channels; the `reach` newest heads
// give a time from which those authors' posts, each author's newest first,
// hold a full page unless some are hidden from the viewer; no other author
// has a post that recent. A short round takes what it found and goes on
// below that time, from the next heads, reaching twice as far each time,
// until the page is full, the circle's history ends or the walk's bound is
// spent.
std::vector<PagePost> newest_of_named(Ctx& ctx, const PageAsk& ask, const std::vector<std::int32_t>& authors,
                                      std::string_view label) {
    auto heads = heads_of(ctx, authors, std::nullopt, label);
    std::vector<PagePost> found;
    std::optional<std::int64_t> before;
    auto walked = static_cast<std::int64_t>(authors.size());
    for (int round = 0; !heads.empty(); ++round) {
        const auto need = ask.limit - static_cast<std::int64_t>(found.size());
        if (need <= 0) break;
        std::sort(heads.begin(), heads.end(), [](const Head& a, const Head& b) { return a.newest > b.newest; });
        const auto reach = std::min(need << std::min(round, 6), static_cast<std::int64_t>(heads.size()));
        const auto floor = heads[static_cast<std::size_t>(reach) - 1].newest;
        std::vector<std::int32_t> chosen;
        std::vector<Head> rest;
        for (const auto& head : heads) {
            if (head.newest >= floor) {
                chosen.push_back(head.author);
            } else {
                rest.push_back(head);
            }
        }
        auto got = window_posts(ctx, ask, chosen, floor, before, need, label);
        found.insert(found.end(), got.begin(), got.end());
        if (static_cast<std::int64_t>(got.size()) >= need) break;
        walked += reach + static_cast<std::int64_t>(chosen.size());
        if (walked > kMostWalked) break;
        // Every post from `floor` on is taken: the chosen authors go on from
        // their newest post below it; the others' heads lie below it already.
        before = floor;
        heads = std::move(rest);
        for (const auto& head : heads_of(ctx, chosen, floor, label)) heads.push_back(head);
    }
    return found;
}

// The newest posts of a wide circle the viewer may see: everybody's posts
// outside channels, newest first, each tested for the circle and the
// viewer's sight, read in stretches twice as long each time from four pages
// on, until the page is full, the posts end or the walk's bound is spent.
std::vector<PagePost> newest_of_everybody(Ctx& ctx, const PageAsk& ask, std::string_view label) {
    Statement kept;
    kept.add(ask.with_self ? "(p.user_id = ? OR " : "(p.user_id <> ? AND ", ask.viewer);
    kept.add(kInCircle, ask.viewer, ask.viewer, ask.viewer, ask.viewer);
    kept.sql += ")";
    if (ask.liked == Liked::LeftOut) kept.add(kNotLiked, ask.viewer);
    std::vector<PagePost> found;
    std::optional<PagePost> last;
    std::int64_t walked = 0;
    for (auto stretch = ask.limit * 4; walked < kMostWalked; stretch *= 2) {
        stretch = std::min(stretch, kMostWalked - walked);
        Statement where;
        where.sql = kOutsideChannels;
        if (last)
            where.add(" AND p.created_at <= FROM_UNIXTIME(?) AND (p.created_at < FROM_UNIXTIME(?) OR p.id < ?)",
                      last->at, last->at, last->id);
        auto statement = feed_flagged_statement(ask.viewer, kept, where, "p.id, UNIX_TIMESTAMP(p.created_at)");
        statement.add(kNewestFirst, stretch);
        const auto rows = feed_rows(ctx, statement, label);
        for (const auto& row : rows) {
            last = PagePost{row.i64(0), row.i64(1)};
            if (row.i64(2) != 0) found.push_back(*last);
            if (static_cast<std::int64_t>(found.size()) == ask.limit) return found;
        }
        walked += static_cast<std::int64_t>(rows.size());
        if (static_cast<std::int64_t>(rows.size()) < stretch) break;
    }
    return found;
}

// The newest posts of the circle the viewer may see, as many as the page
// shows.
std::vector<PagePost> newest_of_circle(Ctx& ctx, const PageAsk& ask, std::string_view label) {
    const auto circle = circle_of(ctx, ask, label);
    return circle.wide ? newest_of_everybody(ctx, ask, label) : newest_of_named(ctx, ask, circle.authors, label);
}

// The page's posts, read whole and enriched, newest first.
std::vector<FeedPost> page_of(Ctx& ctx, const PageAsk& ask, const std::vector<PagePost>& page, std::string_view scope,
                              std::string_view label) {
    if (page.empty()) return {};
    Statement ids;
    ids.sql = fmt::format("p.id IN ({})", placeholders(page.size()));
    for (const auto& post : page) ids.values.push_back(db::to_value(post.id));
    if (ask.liked == Liked::LeftOut) ids.add(kNotLiked, ask.viewer);
    return run_feed(ctx, outside_channels(ask.viewer, ids, ask.limit), scope, ask.viewer, label);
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
Statement newest_of_city(const PageAsk& ask, const std::string& city) {
    Statement where;
    where.add(fmt::format("{} AND p.city_key = LOWER(?)", kOutsideChannels), city);
    if (ask.liked == Liked::LeftOut) where.add(kNotLiked, ask.viewer);
    auto statement = feed_ids_statement(ask.viewer, where, "p.id, p.created_at");
    statement.add(kNewestFirst, ask.limit);
    return statement;
}

// The newest posts of the matched cities together, as many as the page shows.
std::vector<PagePost> newest_of_cities(Ctx& ctx, const PageAsk& ask, const std::vector<std::string>& cities,
                                       std::string_view label) {
    if (cities.empty()) return {};
    Statement merged;
    merged.sql = "SELECT c.id, UNIX_TIMESTAMP(c.created_at) FROM (";
    for (std::size_t i = 0; i < cities.size(); ++i) {
        const auto branch = newest_of_city(ask, cities[i]);
        merged.sql += fmt::format("{}({})", i ? " UNION " : "", branch.sql);
        merged.values.insert(merged.values.end(), branch.values.begin(), branch.values.end());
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
    auto statement = feed_statement(viewer, condition);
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
