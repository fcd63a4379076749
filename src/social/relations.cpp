#include "social/relations.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "social/friendships.hpp"
#include "social/privacy.hpp"
#include "social/profile_columns.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"relations"};

constexpr std::string_view kCreateFollows =
    "CREATE TABLE IF NOT EXISTS `user_follows` ("
    "`follower_id` INT NOT NULL, "
    "`followee_id` INT NOT NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`follower_id`, `followee_id`), "
    "KEY `idx_followee` (`followee_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
constexpr std::string_view kShowFollowsColumns = "SHOW COLUMNS FROM `user_follows`";
constexpr std::string_view kAddNotifyLive =
    "ALTER TABLE `user_follows` ADD COLUMN IF NOT EXISTS `notify_live` TINYINT(1) NOT NULL DEFAULT 1";
constexpr std::string_view kCreateLiveLog =
    "CREATE TABLE IF NOT EXISTS `stream_live_notify_log` ("
    "`streamer_id` INT NOT NULL, "
    "`last_notified_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`streamer_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// The names older layouts gave the two key columns, in the order tried.
constexpr std::array<std::string_view, 4> kOldFolloweeNames = {"followed_id", "following_id", "target_user_id",
                                                               "to_user_id"};
constexpr std::array<std::string_view, 3> kOldFollowerNames = {"follower_user_id", "source_user_id", "from_user_id"};

bool has_column(const std::vector<std::string>& columns, std::string_view name) {
    return std::find(columns.begin(), columns.end(), name) != columns.end();
}

// Renames the first older name present into `name`; answers whether the
// column is there afterwards. A failed rename is logged and leaves it out.
template <std::size_t N>
bool repair_key_column(db::Connection& conn, const std::vector<std::string>& columns, std::string_view name,
                       const std::array<std::string_view, N>& old_names) {
    if (has_column(columns, name)) return true;
    for (auto old_name : old_names) {
        if (!has_column(columns, old_name)) continue;
        // Both names come from the fixed lists above, never from input.
        const auto rename =
            fmt::format("ALTER TABLE `user_follows` CHANGE COLUMN `{}` `{}` INT NOT NULL", old_name, name);
        return best_effort(kLog, "user_follows rename", [&] { conn.exec_text(rename); });
    }
    return false;
}

constexpr std::string_view kFollowCounts =
    "SELECT EXISTS (SELECT 1 FROM user_follows WHERE follower_id = ? AND followee_id = ?) AS is_following, "
    "EXISTS (SELECT 1 FROM user_follows WHERE follower_id = ? AND followee_id = ?) AS is_followed_by, "
    "(SELECT COUNT(*) FROM user_follows WHERE followee_id = ?) AS followers_count, "
    "(SELECT COUNT(*) FROM user_follows WHERE follower_id = ?) AS following_count";
constexpr std::string_view kFollow = "INSERT IGNORE INTO user_follows (follower_id, followee_id) VALUES (?, ?)";
constexpr std::string_view kUnfollow = "DELETE FROM user_follows WHERE follower_id = ? AND followee_id = ?";
constexpr std::string_view kSetNotifyLive =
    "UPDATE user_follows SET notify_live = ? WHERE follower_id = ? AND followee_id = ?";

// A follow list: the listed user is `u`, joined on the `listed` column, with his
// newest profile row. An account that no longer exists still lists (as
// "(supprimé)") in the owner's own graph.
std::string follow_list_query(std::string_view join, std::string_view listed, std::string_view subject,
                              std::string_view extra_columns) {
    return fmt::format(
        "SELECT u.id AS user_id, COALESCE(NULLIF(TRIM(u.nickname), ''), u.username, '(supprimé)') AS pseudo, "
        "COALESCE(NULLIF(TRIM(u.avatar_url), ''), up.avatar) AS avatar_url, up.username_style{} FROM user_follows uf "
        "{} users u ON u.id = uf.{}{} WHERE uf.{} = ? ORDER BY u.username ASC",
        extra_columns, join, listed, kNewestProfileJoin, subject);
}
const std::string kFollowersPublic = follow_list_query("JOIN", "follower_id", "followee_id", "");
const std::string kMyFollowing = follow_list_query("LEFT JOIN", "followee_id", "follower_id", ", uf.notify_live");
const std::string kMyFollowers = follow_list_query("LEFT JOIN", "follower_id", "followee_id", "");

json follow_entry(const db::Row& row) {
    json entry{
        {"user_id", std::to_string(i32_or(row, "user_id"))},
        {"pseudo", str_or(row, "pseudo")},
        {"avatar_url", text_or_null(row, "avatar_url")},
        {"username_style", text_or_null(row, "username_style")},
    };
    if (auto i = row.find("notify_live"); i && row.opt_bool(*i)) entry["notify_live"] = *row.opt_bool(*i);
    return entry;
}

json follow_entries(const db::Rows& rows) {
    json out = json::array();
    for (const auto& row : rows) out.push_back(follow_entry(row));
    return out;
}

std::int32_t read_target(const Args& a) {
    return a.i32("targetUserId");
}

void check_target(std::int32_t target) {
    if (target < 1) fail("target_user_id invalide");
}

// How the viewer relates to the target, for the profile screen's buttons.
json relation_view(Ctx& ctx, std::int32_t viewer, std::int32_t target) {
    check_target(target);
    ctx.require_db();
    ensure_follows_tables(ctx);
    const bool is_self = viewer == target;
    const auto status = is_self ? FriendStatus::None : lookup_friend_status(ctx, viewer, target);
    auto counts = db_step("relations_get follows", [&] {
        return ctx.db().query_one(kFollowCounts, viewer, target, target, viewer, target, target);
    });
    const auto count = [&](std::string_view column) { return counts ? i64_or(*counts, column) : 0; };
    const auto privacy = read_privacy(ctx, target, "relations_get privacy");
    return json{
        {"isSelf", is_self},
        {"friendStatus", friend_status_text(status)},
        {"isFollowing", count("is_following") != 0},
        {"isFollowedBy", count("is_followed_by") != 0},
        {"followersCount", count("followers_count")},
        {"followingCount", count("following_count")},
        {"profileVisibility", privacy.profile_visibility},
        {"showOnlineStatus", privacy.show_online_status},
        {"allowViewContent", allow_view_content(is_self, status, privacy.profile_visibility)},
    };
}

json relations_get(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto target = read_target(a);
    const auto viewer = require_session(ctx, token);
    return relation_view(ctx, viewer, target);
}

json relations_follow(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto target = read_target(a);
    const auto caller = require_session(ctx, token);
    check_target(target);
    if (target == caller) fail("Impossible de se suivre soi-même");
    ctx.require_db();
    ensure_follows_tables(ctx);
    if (lookup_friend_status(ctx, caller, target) == FriendStatus::Blocked) fail("Relation bloquée");
    db_step("relations_follow insert", [&] { return ctx.db().exec(kFollow, caller, target); });
    return relation_view(ctx, caller, target);
}

json relations_unfollow(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto target = read_target(a);
    const auto caller = require_session(ctx, token);
    check_target(target);
    ctx.require_db();
    ensure_follows_tables(ctx);
    db_step("relations_unfollow", [&] { return ctx.db().exec(kUnfollow, caller, target); });
    return relation_view(ctx, caller, target);
}

json relations_my_graph(Ctx& ctx, const Args& a) {
    const auto uid = require_session(ctx, a);
    ctx.require_db();
    ensure_follows_tables(ctx);
    ensure_username_style_column(ctx);
    auto following = db_step("relations_my_graph following", [&] { return ctx.db().query(kMyFollowing, uid); });
    auto followers = db_step("relations_my_graph followers", [&] { return ctx.db().query(kMyFollowers, uid); });
    return json{{"following", follow_entries(following)}, {"followers", follow_entries(followers)}};
}

json relations_set_notify_live(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto target = read_target(a);
    const auto enabled = a.boolean("enabled");
    const auto uid = require_session(ctx, token);
    check_target(target);
    ctx.require_db();
    ensure_follows_tables(ctx);
    db_step("relations_set_notify_live", [&] { return ctx.db().exec(kSetNotifyLive, enabled, uid, target); });
    return nullptr;
}

json relations_followers(Ctx& ctx, const Args& a) {
    const auto token = read_opt_token(a);
    const auto target = read_target(a);
    if (target < 1) return json::array();
    const auto viewer = token ? session_user(ctx, *token) : std::nullopt;
    ctx.require_db();
    ensure_follows_tables(ctx);
    ensure_username_style_column(ctx);
    if (!may_view_content(ctx, viewer, target)) return json::array();
    return follow_entries(db_step("relations_followers", [&] { return ctx.db().query(kFollowersPublic, target); }));
}

}  // namespace

void ensure_follows_tables(Ctx& ctx) {
    ensure_once(ctx, "user_follows", [&] {
        auto conn = ctx.db().acquire();
        db_step("user_follows create", [&] { return conn->exec_text(kCreateFollows); });
        auto rows = db_step("user_follows SHOW COLUMNS", [&] { return conn->query_text(kShowFollowsColumns); });
        std::vector<std::string> columns;
        for (const auto& row : rows) columns.push_back(str_or(row, "Field"));
        const bool followee = repair_key_column(*conn, columns, "followee_id", kOldFolloweeNames);
        const bool follower = repair_key_column(*conn, columns, "follower_id", kOldFollowerNames);
        // A foreign layout is left alone with its rows: dropping it would
        // lose every follow it holds.
        if (!followee || !follower) fail("user_follows : colonnes clés introuvables");
        best_effort(kLog, "user_follows notify_live", [&] { exec_schema_change(*conn, kAddNotifyLive); });
        db_step("stream_live_notify_log create", [&] { return conn->exec_text(kCreateLiveLog); });
    });
}

const ModuleDescriptor& relations_module() {
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_follows_tables", ensure_follows_tables}};
    static constexpr CommandBinding kCommands[] = {
        {"relations_get", relations_get},
        {"relations_follow", relations_follow},
        {"relations_unfollow", relations_unfollow},
        {"relations_my_graph", relations_my_graph},
        {"relations_set_notify_live", relations_set_notify_live},
        {"relations_followers", relations_followers},
    };
    static constexpr ModuleDescriptor kModule{"relations", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
