#include "social/feeds.hpp"

#include <algorithm>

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

// The people a viewer follows in the wide sense: accepted friends (either
// side of the pair), followed users, and fellow members of his groups, as
// one list of ids. Each placeholder stands for the viewer. The feeds take
// it as a semi-join, so their posts are read author by author through the
// author index rather than by walking every post newest first.
constexpr std::string_view kCircleIds =
    "SELECT f.user_b AS id FROM friendships f WHERE f.user_a = ? AND f.status = 'accepted' UNION SELECT f.user_a "
    "FROM friendships f WHERE f.user_b = ? AND f.status = 'accepted' UNION SELECT uf.followee_id FROM user_follows "
    "uf WHERE uf.follower_id = ? UNION SELECT peer.user_id FROM group_members mine JOIN group_members peer ON "
    "peer.group_id = mine.group_id WHERE mine.user_id = ? AND peer.user_id <> ?";
constexpr std::string_view kNotLiked =
    " AND NOT EXISTS (SELECT 1 FROM post_likes pl WHERE pl.post_id = p.id AND pl.user_id = ?)";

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
        std::vector<FeedPost> gathered;
        for (const auto& name : city_names) {
            const auto key = to_lower_unicode(trim_ws(name));
            if (key.empty()) continue;
            const auto wanted = limit - static_cast<std::int64_t>(gathered.size());
            if (wanted <= 0) break;
            auto rows = page(one("p.city_key = ?", key), wanted, feed_scope::kDepartment,
                             fmt::format("DB posts_feed dept city {}", key));
            for (auto& item : rows) gathered.push_back(std::move(item));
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

Statement circle_of(std::int32_t viewer) {
    Statement s;
    s.add(fmt::format("p.user_id IN (SELECT circle.id FROM ({}) circle)", kCircleIds), viewer, viewer, viewer, viewer,
          viewer);
    return s;
}

// The circle and the viewer himself.
Statement circle_and_self_of(std::int32_t viewer) {
    Statement s;
    s.add(fmt::format("p.user_id IN (SELECT circle.id FROM ({} UNION SELECT ?) circle)", kCircleIds), viewer, viewer,
          viewer, viewer, viewer, viewer);
    return s;
}

std::vector<FeedPost> posts_feed_following(Ctx& ctx, const Caller& me, const FollowingFeedArgs& r) {
    const auto limit = page_size(r.limit);
    const auto viewer = me.user_id;
    ctx.require_db();
    ensure_post_tables(ctx);
    return run_feed(ctx, outside_channels(viewer, circle_of(viewer), limit), feed_scope::kFollowing, viewer,
                    "DB posts_feed_following");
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

enum class Liked { Shown, LeftOut };

// The newest `limit` posts of a matched city that the viewer may see outside
// channels, newest first, read on the city's index in its order: a page
// reads no more of a city's history than it shows.
Statement newest_of_city(std::int32_t viewer, const std::string& city, Liked liked, std::int64_t limit) {
    Statement where;
    where.add(fmt::format("{} AND p.city_key = LOWER(?)", kOutsideChannels), city);
    if (liked == Liked::LeftOut) where.add(kNotLiked, viewer);
    auto statement = feed_ids_statement(viewer, where);
    statement.add(kNewestFirst, limit);
    return statement;
}

// The page's candidates, gathered by id: the posts of the circle and the
// viewer's own through the author index (a sparse circle costs its own
// posts, not a walk through every post newest first), and each matched
// city's newest ones.
Statement for_you_candidates(std::int32_t viewer, const std::vector<std::string>& cities, Liked liked,
                             std::int64_t limit) {
    const auto circle = circle_and_self_of(viewer);
    Statement out;
    out.sql = fmt::format("p.id IN (SELECT candidate.id FROM (SELECT p.id FROM posts p WHERE {}", circle.sql);
    out.values = circle.values;
    for (const auto& city : cities) {
        const auto branch = newest_of_city(viewer, city, liked, limit);
        out.sql += fmt::format(" UNION ({})", branch.sql);
        out.values.insert(out.values.end(), branch.values.begin(), branch.values.end());
    }
    out.sql += ") candidate)";
    if (liked == Liked::LeftOut) out.add(kNotLiked, viewer);
    return out;
}

// Posts of the caller's circle, his own and those of the matched cities,
// newest first; posts he already liked are left out when that can be read.
std::vector<FeedPost> posts_feed_for_you(Ctx& ctx, const Caller& me, const ForYouFeedArgs& r) {
    const auto cities = matched_cities(r.matched_cities);
    const auto limit = page_size(r.limit);
    const auto viewer = me.user_id;
    ctx.require_db();
    ensure_post_tables(ctx);
    const auto page = [&](Liked liked) {
        return run_feed(ctx, outside_channels(viewer, for_you_candidates(viewer, cities, liked, limit), limit),
                        feed_scope::kForYou, viewer, "DB posts_feed_for_you");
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
