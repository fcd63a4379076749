/*
 * Keeps the one-way follow graph between users and reports how a viewer stands towards another
 * user. The commands ensure the tables before querying them, and that step also adapts older
 * layouts of user_follows. Reading, following and unfollowing all answer through relation_view,
 * which combines follow counts, friendship status and privacy settings into one record, so a
 * client gets the state after its change. The follower list of another user is subject to his
 * privacy, whereas the caller's own graph is not filtered.
 */
#include "social/relations.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "social/friendships.hpp"
#include "social/privacy.hpp"
#include "social/profile_columns.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"relations"};

// The key pair makes a follow unique in its direction, and its leading column serves "whom does he
// follow"; idx_followee serves the opposite question. notify_live is added by a separate
// statement, so that tables created without it get it too.
constexpr std::string_view kCreateFollows =
    "CREATE TABLE IF NOT EXISTS `user_follows` ("
    "`follower_id` INT NOT NULL, "
    "`followee_id` INT NOT NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`follower_id`, `followee_id`), "
    "KEY `idx_followee` (`followee_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
constexpr std::string_view kShowFollowsColumns = "SHOW COLUMNS FROM `user_follows`";
// The default of 1 turns the live alert on for follows that exist already as well as for new ones.
// IF NOT EXISTS lets the statement run again on a table that has the column.
constexpr std::string_view kAddNotifyLive =
    "ALTER TABLE `user_follows` ADD COLUMN IF NOT EXISTS `notify_live` TINYINT(1) NOT NULL DEFAULT 1";
// streamer_id alone is the key, so a streamer has at most one row, holding one time rather than a
// history.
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
        // Only the first older name found is tried. If its rename fails, the loop does not go on
        // to another name, and the false result makes ensure_follows_tables fail.
        return best_effort(kLog, "user_follows rename", [&] { conn.exec_text(rename); });
    }
    return false;
}

// One row with four answers, whose six placeholders take viewer, target, target, viewer, target,
// target. The second EXISTS is the first with the two ids swapped.
constexpr std::string_view kFollowCounts =
    "SELECT EXISTS (SELECT 1 FROM user_follows WHERE follower_id = ? AND followee_id = ?) AS is_following, "
    "EXISTS (SELECT 1 FROM user_follows WHERE follower_id = ? AND followee_id = ?) AS is_followed_by, "
    "(SELECT COUNT(*) FROM user_follows WHERE followee_id = ?) AS followers_count, "
    "(SELECT COUNT(*) FROM user_follows WHERE follower_id = ?) AS following_count";
// Following someone twice is no error: IGNORE skips the duplicate key and leaves the first row
// with its time and its notify_live choice.
constexpr std::string_view kFollow = "INSERT IGNORE INTO user_follows (follower_id, followee_id) VALUES (?, ?)";
constexpr std::string_view kUnfollow = "DELETE FROM user_follows WHERE follower_id = ? AND followee_id = ?";
constexpr std::string_view kSetNotifyLive =
    "UPDATE user_follows SET notify_live = ? WHERE follower_id = ? AND followee_id = ?";

// A follow list: the listed user is `u`, joined on the `listed` column, with his
// newest profile row. An account that no longer exists, or is being deleted,
// still lists (as "(supprimé)", under its id) in the owner's own graph, and
// nowhere else.
std::string follow_list_query(std::string_view join, std::string_view listed, std::string_view subject,
                              std::string_view extra_columns) {
    // The id is read from the follow row, not from users, so it is there even when the join finds
    // no account. The deletion test stands in the ON clause for the same reason: with LEFT JOIN,
    // an account being deleted keeps its line but loses its name, while in WHERE it would drop the
    // line. With JOIN, the same test removes it. The arguments are spliced in as SQL, so they must
    // be fixed text.
    return fmt::format(
        "SELECT uf.{2} AS user_id, COALESCE(NULLIF(TRIM(u.nickname), ''), u.username, '(supprimé)') AS pseudo, "
        "COALESCE(NULLIF(TRIM(u.avatar_url), ''), up.avatar) AS avatar_url, up.username_style{0} FROM user_follows uf "
        "{1} users u ON u.id = uf.{2} AND u.deletion_scheduled_at IS NULL{3} WHERE uf.{4} = ? ORDER BY u.username ASC",
        extra_columns, join, listed, kNewestProfileJoin, subject);
}
// The inner join hides missing accounts and those being deleted from other viewers.
const std::string kFollowersPublic = follow_list_query("JOIN", "follower_id", "followee_id", "");
// The caller is the follower here and the listed user the followee; only this list reads the alert
// setting, which belongs to the caller's own follows.
const std::string kMyFollowing = follow_list_query("LEFT JOIN", "followee_id", "follower_id", ", uf.notify_live");
const std::string kMyFollowers = follow_list_query("LEFT JOIN", "follower_id", "followee_id", "");

// One listed user of a follow list.
struct FollowEntry {
    std::string user_id;
    std::string pseudo;
    std::optional<std::string> avatar_url;
    std::optional<std::string> username_style;
};
constexpr std::string_view record_name(const FollowEntry*) {
    return "FollowEntry";
}
template <typename V, typename R>
requires same_record<R, FollowEntry>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("avatar_url", r.avatar_url);
    v.field("username_style", r.username_style);
}

// One followed user of the own graph, with the follow's live-alert bell
// (null when the column cannot be read).
struct FollowingEntry {
    FollowEntry user;
    std::optional<bool> notify_live;
};
constexpr std::string_view record_name(const FollowingEntry*) {
    return "FollowingEntry";
}
template <typename V, typename R>
requires same_record<R, FollowingEntry>
void visit(V& v, R& r) {
    // Writes the user's fields on the same level as notify_live, so an entry has the shape of a
    // FollowEntry with one field more.
    visit(v, r.user);
    v.field("notify_live", r.notify_live);
}

struct MyFollowGraph {
    std::vector<FollowingEntry> following;
    std::vector<FollowEntry> followers;
};
constexpr std::string_view record_name(const MyFollowGraph*) {
    return "MyFollowGraph";
}
template <typename V, typename R>
requires same_record<R, MyFollowGraph>
void visit(V& v, R& r) {
    v.field("following", r.following);
    v.field("followers", r.followers);
}

// How the viewer relates to the target, for the profile screen's buttons.
struct RelationView {
    // The defaults are only starting values; relation_view sets every field.
    bool is_self = false;
    std::string friend_status;
    bool is_following = false;
    bool is_followed_by = false;
    std::int64_t followers_count = 0;
    std::int64_t following_count = 0;
    std::string profile_visibility;
    bool show_online_status = true;
    bool allow_view_content = false;
};
constexpr std::string_view record_name(const RelationView*) {
    return "RelationView";
}
template <typename V, typename R>
requires same_record<R, RelationView>
void visit(V& v, R& r) {
    v.field("isSelf", r.is_self);
    v.field("friendStatus", r.friend_status);
    v.field("isFollowing", r.is_following);
    v.field("isFollowedBy", r.is_followed_by);
    v.field("followersCount", r.followers_count);
    v.field("followingCount", r.following_count);
    v.field("profileVisibility", r.profile_visibility);
    v.field("showOnlineStatus", r.show_online_status);
    v.field("allowViewContent", r.allow_view_content);
}

struct RelationTargetArgs {
    SessionToken token;
    std::int32_t target_user_id = 0;
};
constexpr std::string_view record_name(const RelationTargetArgs*) {
    return "RelationTargetArgs";
}
template <typename V, typename R>
requires same_record<R, RelationTargetArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("targetUserId", r.target_user_id);
}

struct NotifyLiveArgs {
    SessionToken token;
    std::int32_t target_user_id = 0;
    bool enabled = false;
};
constexpr std::string_view record_name(const NotifyLiveArgs*) {
    return "NotifyLiveArgs";
}
template <typename V, typename R>
requires same_record<R, NotifyLiveArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("targetUserId", r.target_user_id);
    v.field("enabled", r.enabled);
}

// The token is optional: without it (or with a dead one) the list is the
// one an anonymous viewer may see.
struct FollowersArgs {
    std::optional<std::string> token;
    std::int32_t target_user_id = 0;
};
constexpr std::string_view record_name(const FollowersArgs*) {
    return "FollowersArgs";
}
template <typename V, typename R>
requires same_record<R, FollowersArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("targetUserId", r.target_user_id);
}

// Needs the columns that follow_list_query selects. Avatar and style stay optional, as an account
// may have neither.
FollowEntry follow_entry(const db::Row& row) {
    return FollowEntry{std::to_string(i32_or(row, "user_id")), str_or(row, "pseudo"),
                       opt_str_or_none(row, "avatar_url"), opt_str_or_none(row, "username_style")};
}

std::vector<FollowEntry> follow_entries(const db::Rows& rows) {
    std::vector<FollowEntry> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(follow_entry(row));
    return out;
}

// Refuses zero and negative ids before the database is asked anything.
void check_target(std::int32_t target) {
    if (target < 1) fail("target_user_id invalide");
}

// Checks the target and ensures the tables itself, so relations_get can call it directly; after a
// write, those steps are simply repeated. It reads and changes no follow.
RelationView relation_view(Ctx& ctx, std::int32_t viewer, std::int32_t target) {
    check_target(target);
    ctx.require_db();
    ensure_follows_tables(ctx);
    const bool is_self = viewer == target;
    // A user has no friendship with himself, so the lookup is skipped and None stands in; is_self
    // is what tells allow_view_content about this case.
    const auto status = is_self ? FriendStatus::None : lookup_friend_status(ctx, viewer, target);
    auto counts = db_step("relations_get follows", [&] {
        return ctx.db().query_one(kFollowCounts, viewer, target, target, viewer, target, target);
    });
    // Turns the 0 or 1 of EXISTS and the totals into numbers alike, and gives 0 if no row came
    // back.
    const auto count = [&](std::string_view column) { return counts ? i64_or(*counts, column) : 0; };
    const auto privacy = read_privacy(ctx, target, "relations_get privacy");
    return RelationView{
        .is_self = is_self,
        .friend_status = std::string(friend_status_text(status)),
        .is_following = count("is_following") != 0,
        .is_followed_by = count("is_followed_by") != 0,
        .followers_count = count("followers_count"),
        .following_count = count("following_count"),
        .profile_visibility = privacy.profile_visibility,
        .show_online_status = privacy.show_online_status,
        .allow_view_content = allow_view_content(is_self, status, privacy.profile_visibility),
    };
}

RelationView relations_get(Ctx& ctx, const Caller& me, const RelationTargetArgs& r) {
    return relation_view(ctx, me.user_id, r.target_user_id);
}

// The checks run from cheapest to dearest: the id itself, the self-follow, the account, then the
// friendship status. The insert comes only after all have passed, and the answer is read afresh,
// so followers_count already includes the new follow.
RelationView relations_follow(Ctx& ctx, const Caller& me, const RelationTargetArgs& r) {
    const auto caller = me.user_id;
    const auto target = r.target_user_id;
    check_target(target);
    if (target == caller) fail("Impossible de se suivre soi-même");
    ctx.require_db();
    require_target_account(ctx, target);
    ensure_follows_tables(ctx);
    // Blocked is the only status that prevents a follow; users who are not friends may follow each
    // other.
    if (lookup_friend_status(ctx, caller, target) == FriendStatus::Blocked) fail("Relation bloquée");
    db_step("relations_follow insert", [&] { return ctx.db().exec(kFollow, caller, target); });
    return relation_view(ctx, caller, target);
}

// Unlike following, this asks neither for an existing account nor for an unblocked relation, so a
// follow of a deleted user, listed in the caller's graph under its id, can still be removed. With
// no such follow, nothing is deleted and the current view is answered. The row's notify_live goes
// with it, so a later follow starts at the default again.
RelationView relations_unfollow(Ctx& ctx, const Caller& me, const RelationTargetArgs& r) {
    const auto caller = me.user_id;
    const auto target = r.target_user_id;
    check_target(target);
    ctx.require_db();
    ensure_follows_tables(ctx);
    db_step("relations_unfollow", [&] { return ctx.db().exec(kUnfollow, caller, target); });
    return relation_view(ctx, caller, target);
}

// Both lists are the caller's own, so no privacy check is made and accounts shown as "(supprimé)"
// are included.
MyFollowGraph relations_my_graph(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto uid = me.user_id;
    ctx.require_db();
    ensure_follows_tables(ctx);
    // Both queries select up.username_style, so the column must exist before they run.
    ensure_username_style_column(ctx);
    auto following = db_step("relations_my_graph following", [&] { return ctx.db().query(kMyFollowing, uid); });
    auto followers = db_step("relations_my_graph followers", [&] { return ctx.db().query(kMyFollowers, uid); });
    MyFollowGraph graph;
    graph.following.reserve(following.size());
    for (const auto& row : following) {
        // The column is looked up by name first, and its value is read only if found, so an absent
        // one gives null rather than a false "off".
        const auto i = row.find("notify_live");
        graph.following.push_back(FollowingEntry{follow_entry(row), i ? row.opt_bool(*i) : std::nullopt});
    }
    graph.followers = follow_entries(followers);
    return graph;
}

// Changes only a follow that exists: for a user the caller does not follow, no row matches, no
// follow is created and the call still succeeds.
Nothing relations_set_notify_live(Ctx& ctx, const Caller& me, const NotifyLiveArgs& r) {
    const auto uid = me.user_id;
    const auto target = r.target_user_id;
    check_target(target);
    ctx.require_db();
    ensure_follows_tables(ctx);
    db_step("relations_set_notify_live", [&] { return ctx.db().exec(kSetNotifyLive, r.enabled, uid, target); });
    return nullptr;
}

// Answers an empty list both for an invalid target and for a viewer who may not see the content,
// so neither can be told from a user without followers.
std::vector<FollowEntry> relations_followers(Ctx& ctx, const Caller&, const FollowersArgs& r) {
    const auto target = r.target_user_id;
    if (target < 1) return {};
    // The token is trimmed and resolved here because the command accepts anonymous callers; an
    // empty viewer stands for one of them in may_view_content.
    const auto viewer =
        r.token ? session_user(ctx, SessionToken{std::string(trim_ws(*r.token))}) : std::optional<std::int32_t>{};
    ctx.require_db();
    ensure_follows_tables(ctx);
    ensure_username_style_column(ctx);
    // The privacy decision comes before the query, so a refused viewer causes no read of the
    // follow rows.
    if (!may_view_content(ctx, viewer, target)) return {};
    return follow_entries(db_step("relations_followers", [&] { return ctx.db().query(kFollowersPublic, target); }));
}

}  // namespace

// The order matters: create the table if absent, read its real columns, repair the two key
// columns, then add what depends on them. The steps share one connection, and a failure of the
// create, the column read or the log table ends the call.
void ensure_follows_tables(Ctx& ctx) {
    ensure_once(ctx, "user_follows", [&] {
        auto conn = ctx.db().acquire();
        db_step("user_follows create", [&] { return exec_schema_change(*conn, kCreateFollows); });
        // CREATE TABLE IF NOT EXISTS does not alter a table that is already there, so the actual
        // names have to be read. With followed_id and follower_id present, for example, only the
        // first is renamed, to followee_id.
        auto rows = db_step("user_follows SHOW COLUMNS", [&] { return conn->query_text(kShowFollowsColumns); });
        std::vector<std::string> columns;
        for (const auto& row : rows) columns.push_back(str_or(row, "Field"));
        const bool followee = repair_key_column(*conn, columns, "followee_id", kOldFolloweeNames);
        // Works from the columns read before the first rename. That holds because the two lists of
        // older names have none in common, so one repair cannot take the other's column.
        const bool follower = repair_key_column(*conn, columns, "follower_id", kOldFollowerNames);
        // A foreign layout is left alone with its rows: dropping it would
        // lose every follow it holds.
        if (!followee || !follower) fail("user_follows : colonnes clés introuvables");
        // Optional, unlike the key columns: a failure is logged and the remaining setup still
        // runs.
        best_effort(kLog, "user_follows notify_live", [&] { exec_schema_change(*conn, kAddNotifyLive); });
        db_step("stream_live_notify_log create", [&] { return exec_schema_change(*conn, kCreateLiveLog); });
    });
}

const ModuleDescriptor& relations_module() {
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_follows_tables", ensure_follows_tables}};
    // relations_followers names no session need, as it resolves its optional token itself; the
    // others take the caller's id from the session.
    static constexpr CommandBinding kCommands[] = {
        {.name = "relations_get", .fn = bind<relations_get>(), .needs = Needs::Session},
        {.name = "relations_follow", .fn = bind<relations_follow>(), .needs = Needs::Session},
        {.name = "relations_unfollow", .fn = bind<relations_unfollow>(), .needs = Needs::Session},
        {.name = "relations_my_graph", .fn = bind<relations_my_graph>(), .needs = Needs::Session},
        {.name = "relations_set_notify_live", .fn = bind<relations_set_notify_live>(), .needs = Needs::Session},
        {.name = "relations_followers", .fn = bind<relations_followers>()},
    };
    static constexpr ModuleDescriptor kModule{"relations", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
