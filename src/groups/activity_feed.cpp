/*
 * Builds one list from two queries, members who joined and forum topics opened, and returns it
 * newest first. The single command prepares the database and the group schema, checks membership,
 * settles the limit and then runs both queries with that same limit. Rows of either kind become
 * ActivityItem values of one shape, which are sorted together and cut to the limit. Both queries
 * must keep the same time format, because the sort compares the times as text.
 */
#include "groups/activity_feed.hpp"

#include <algorithm>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/sql_text.hpp"
#include "groups/group_authority.hpp"
#include "groups/group_records.hpp"
#include "groups/group_schema.hpp"
#include "social/profile_columns.hpp"

namespace qzn {

namespace {

constexpr const char* kNotMember = "Permission insuffisante (tu n'es pas membre de ce groupe)";

constexpr std::int32_t kDefaultLimit = 40;
constexpr std::int32_t kMaxLimit = 50;

constexpr std::string_view kCountMembership = "SELECT COUNT(*) FROM group_members WHERE group_id = ? AND user_id = ?";

// Barred members and rows without a joining time are not listed. The
// group's newest joins on their (group, joining time) index, then each one's
// account by its id: a planner that counts few accounts would otherwise walk
// every account and look each one up in the group.
constexpr std::string_view kJoinsHead =
    "SELECT gm.user_id, u.username, up.avatar AS avatar_url, DATE_FORMAT(gm.created_at, '%Y-%m-%dT%H:%i:%sZ') AS "
    "ts FROM group_members gm FORCE INDEX (idx_group_members_joined) STRAIGHT_JOIN users u FORCE INDEX (PRIMARY) ON "
    "u.id = gm.user_id";
constexpr std::string_view kJoinsTail =
    " WHERE gm.group_id = ? AND gm.group_trust_banned = 0 AND gm.created_at IS NOT NULL ORDER BY gm.created_at "
    "DESC LIMIT ?";
// Both heads select up.avatar, and no piece written here defines the alias `up`. The profile join
// must therefore stand between head and tail and supply it.
constexpr std::string_view kRecentJoins = sql_join<kJoinsHead, kNewestProfileJoin, kJoinsTail>;

constexpr std::string_view kTopicsHead =
    "SELECT CAST(ft.id AS CHAR) AS id, ft.title, ft.author_id, u.username, up.avatar AS avatar_url, "
    "DATE_FORMAT(ft.created_at, '%Y-%m-%dT%H:%i:%sZ') AS ts FROM forum_topics ft JOIN users u ON u.id = "
    "ft.author_id";
// Unlike the joins, topics without a creation time are not filtered out. MySQL puts NULL last in
// descending order, so they are read only when dated topics do not fill the limit.
constexpr std::string_view kTopicsTail = " WHERE ft.group_id = ? ORDER BY ft.created_at DESC LIMIT ?";
constexpr std::string_view kRecentTopics = sql_join<kTopicsHead, kNewestProfileJoin, kTopicsTail>;

// One line of the feed: a member who joined, or a forum topic opened.
struct ActivityItem {
    std::string kind;
    std::string ts;
    std::string actor_id;
    std::string actor_pseudo;
    std::optional<std::string> actor_avatar;
    // Set for topics only; a join has nothing to point at beyond its actor.
    std::optional<std::string> target_id;
    std::optional<std::string> target_title;
};
constexpr std::string_view record_name(const ActivityItem*) {
    return "ActivityItem";
}
template <typename V, typename R>
requires same_record<R, ActivityItem>
void visit(V& v, R& r) {
    v.field("kind", r.kind);
    v.field("ts", r.ts);
    v.field("actor_id", r.actor_id);
    v.field("actor_pseudo", r.actor_pseudo);
    v.field("actor_avatar", r.actor_avatar);
    v.field("target_id", r.target_id);
    v.field("target_title", r.target_title);
}

struct ActivityFeedArgs {
    CheckedGroupId group_id;
    SessionToken token;
    std::optional<std::int32_t> limit;
};
constexpr std::string_view record_name(const ActivityFeedArgs*) {
    return "ActivityFeedArgs";
}
template <typename V, typename R>
requires same_record<R, ActivityFeedArgs>
void visit(V& v, R& r) {
    // Argument keys are camelCase while the item keys above are snake_case. Renaming a member
    // leaves the record's keys as they are; changing one of these strings does not.
    v.field("groupId", r.group_id);
    v.field("token", r.token);
    v.field("limit", r.limit);
}

ActivityItem join_item(const db::Row& row) {
    return ActivityItem{"join",
                        str_or(row, "ts"),
                        id_text(row, "user_id"),
                        str_or(row, "username"),
                        opt_str_or_none(row, "avatar_url"),
                        std::nullopt,
                        std::nullopt};
}

ActivityItem topic_item(const db::Row& row) {
    return ActivityItem{"forum_topic",
                        str_or(row, "ts"),
                        id_text(row, "author_id"),
                        str_or(row, "username"),
                        opt_str_or_none(row, "avatar_url"),
                        str_or(row, "id"),
                        str_or(row, "title")};
}

void require_member(Ctx& ctx, std::string_view group_id, std::int32_t uid) {
    const auto count = check_read(kDbLog, "group_activity_feed membership", [&] {
        const auto row = ctx.db().query_one(kCountMembership, group_id, uid);
        return row ? row->i64(0) : 0;
    });
    // A check that yields no count is treated like a count of zero, so the feed stays closed
    // unless membership was actually read.
    if (!count || *count == 0) fail(kNotMember);
}

db::Rows recent_topics(Ctx& ctx, std::string_view group_id, std::int32_t limit) {
    try {
        return ctx.db().query(kRecentTopics, group_id, limit);
    } catch (const db::DbError& e) {
        // A database without the forum yet has no topics.
        if (e.code() == kNoSuchTable) return {};
        // Any error other than a missing table ends the command, since a feed silently lacking its
        // topics would pass for a complete one.
        kDbLog.warn("group_activity_feed topics: {}", e.what());
        fail("group_activity_feed topics: {}", e.what());
    }
}

std::vector<ActivityItem> group_activity_feed(Ctx& ctx, const Caller& me, const ActivityFeedArgs& r) {
    const auto& group_id = r.group_id.value;
    const auto asked = r.limit;
    const auto uid = me.user_id;
    ctx.require_db();
    // Comes before the membership check because that check already reads group_members.
    ensure_groups_schema(ctx);
    require_member(ctx, group_id, uid);
    // An absent limit gives 40. A given one is forced into 1 to 50: 0 or -3 becomes 1, and 500
    // becomes 50.
    const auto limit = asked ? std::clamp(*asked, 1, kMaxLimit) : kDefaultLimit;
    // Each query gets the full limit because either kind alone may fill the feed. With a limit of
    // 40, up to 80 items are merged and the newest 40 kept; asking for 20 of each would lose items
    // when one kind is more recent.
    const auto joins =
        db_step("group_activity_feed joins", [&] { return ctx.db().query(kRecentJoins, group_id, limit); });
    const auto topics = recent_topics(ctx, group_id, limit);
    std::vector<ActivityItem> items;
    for (const auto& row : joins) items.push_back(join_item(row));
    for (const auto& row : topics) items.push_back(topic_item(row));
    // Fixed-width times compare as text; an empty one sorts last, and at the
    // same second a join stays before a topic.
    std::stable_sort(items.begin(), items.end(), [](const ActivityItem& x, const ActivityItem& y) {
        const auto& tx = x.ts;
        const auto& ty = y.ts;
        // Two empty times compare as equal in both directions, which the sort needs for a
        // consistent order. Only an item with a time goes ahead of one without.
        if (tx.empty() || ty.empty()) return !tx.empty() && ty.empty();
        return tx > ty;
    });
    // Only ever shortens: without the size test, resize would pad a short feed with blank items.
    // The limit is at least 1 by now, so the cast keeps its value.
    if (items.size() > static_cast<std::size_t>(limit)) items.resize(static_cast<std::size_t>(limit));
    return items;
}

}  // namespace

const ModuleDescriptor& activity_feed_module() {
    // The function takes its user from me.user_id and makes no session check of its own, so this
    // binding has to keep Needs::Session.
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_activity_feed", .fn = bind<group_activity_feed>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"activity_feed", kCommands};
    return kModule;
}

}  // namespace qzn
