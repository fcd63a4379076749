#include "groups/activity_feed.hpp"

#include <algorithm>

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

// Barred members and rows without a joining time are not listed.
constexpr std::string_view kJoinsHead =
    "SELECT gm.user_id, u.username, up.avatar AS avatar_url, DATE_FORMAT(gm.created_at, '%Y-%m-%dT%H:%i:%sZ') AS "
    "ts FROM group_members gm JOIN users u ON u.id = gm.user_id";
constexpr std::string_view kJoinsTail =
    " WHERE gm.group_id = ? AND gm.group_trust_banned = 0 AND gm.created_at IS NOT NULL ORDER BY gm.created_at "
    "DESC LIMIT ?";
constexpr std::string_view kRecentJoins = sql_join<kJoinsHead, kNewestProfileJoin, kJoinsTail>;

constexpr std::string_view kTopicsHead =
    "SELECT CAST(ft.id AS CHAR) AS id, ft.title, ft.author_id, u.username, up.avatar AS avatar_url, "
    "DATE_FORMAT(ft.created_at, '%Y-%m-%dT%H:%i:%sZ') AS ts FROM forum_topics ft JOIN users u ON u.id = "
    "ft.author_id";
constexpr std::string_view kTopicsTail = " WHERE ft.group_id = ? ORDER BY ft.created_at DESC LIMIT ?";
constexpr std::string_view kRecentTopics = sql_join<kTopicsHead, kNewestProfileJoin, kTopicsTail>;

json join_item(const db::Row& row) {
    json out = json::object();
    out["kind"] = "join";
    out["ts"] = str_or(row, "ts");
    out["actor_id"] = id_text(row, "user_id");
    out["actor_pseudo"] = str_or(row, "username");
    out["actor_avatar"] = text_or_null(row, "avatar_url");
    out["target_id"] = nullptr;
    out["target_title"] = nullptr;
    return out;
}

json topic_item(const db::Row& row) {
    json out = json::object();
    out["kind"] = "forum_topic";
    out["ts"] = str_or(row, "ts");
    out["actor_id"] = id_text(row, "author_id");
    out["actor_pseudo"] = str_or(row, "username");
    out["actor_avatar"] = text_or_null(row, "avatar_url");
    out["target_id"] = str_or(row, "id");
    out["target_title"] = str_or(row, "title");
    return out;
}

void require_member(Ctx& ctx, std::string_view group_id, std::int32_t uid) {
    const auto count = best_effort(kDbLog, "group_activity_feed membership", [&] {
        const auto row = ctx.db().query_one(kCountMembership, group_id, uid);
        return row ? row->i64(0) : 0;
    });
    if (!count || *count == 0) fail(kNotMember);
}

db::Rows recent_topics(Ctx& ctx, std::string_view group_id, std::int32_t limit) {
    try {
        return ctx.db().query(kRecentTopics, group_id, limit);
    } catch (const db::DbError& e) {
        // A database without the forum yet has no topics.
        if (e.code() == kNoSuchTable) return {};
        kDbLog.warn("group_activity_feed topics: {}", e.what());
        fail("group_activity_feed topics: {}", e.what());
    }
}

json group_activity_feed(Ctx& ctx, const Args& a) {
    const auto group_id = read_group_id(a);
    const auto token = read_token(a);
    const auto asked = a.opt_i32("limit");
    const auto uid = require_session(ctx, token);
    ctx.require_db();
    ensure_groups_schema(ctx);
    require_member(ctx, group_id, uid);
    const auto limit = asked ? std::clamp(*asked, 1, kMaxLimit) : kDefaultLimit;
    const auto joins =
        db_step("group_activity_feed joins", [&] { return ctx.db().query(kRecentJoins, group_id, limit); });
    const auto topics = recent_topics(ctx, group_id, limit);
    std::vector<json> items;
    for (const auto& row : joins) items.push_back(join_item(row));
    for (const auto& row : topics) items.push_back(topic_item(row));
    // Fixed-width times compare as text; an empty one sorts last, and at the
    // same second a join stays before a topic.
    std::stable_sort(items.begin(), items.end(), [](const json& x, const json& y) {
        const auto& tx = x["ts"].get_ref<const std::string&>();
        const auto& ty = y["ts"].get_ref<const std::string&>();
        if (tx.empty() || ty.empty()) return !tx.empty() && ty.empty();
        return tx > ty;
    });
    if (items.size() > static_cast<std::size_t>(limit)) items.resize(static_cast<std::size_t>(limit));
    json out = json::array();
    for (auto& item : items) out.push_back(std::move(item));
    return out;
}

}  // namespace

const ModuleDescriptor& activity_feed_module() {
    static constexpr CommandBinding kCommands[] = {{"group_activity_feed", group_activity_feed}};
    static constexpr ModuleDescriptor kModule{"activity_feed", kCommands};
    return kModule;
}

}  // namespace qzn
