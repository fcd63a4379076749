#include "social/profile_views.hpp"

#include "accounts/tiers.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/session.hpp"
#include "social/profile_columns.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"views"};

constexpr std::string_view kCreatePostViews =
    "CREATE TABLE IF NOT EXISTS post_views ("
    "post_id BIGINT(20) NOT NULL, "
    "viewer_id INT(11) NOT NULL, "
    "viewed_at TIMESTAMP NULL DEFAULT current_timestamp() ON UPDATE current_timestamp(), "
    "PRIMARY KEY (post_id, viewer_id), KEY idx_post_views_viewer (viewer_id)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
constexpr std::string_view kCreateProfileViews =
    "CREATE TABLE IF NOT EXISTS profile_views ("
    "profile_user_id INT(11) NOT NULL, "
    "viewer_id INT(11) NOT NULL, "
    "viewed_at TIMESTAMP NULL DEFAULT current_timestamp() ON UPDATE current_timestamp(), "
    "PRIMARY KEY (profile_user_id, viewer_id), KEY idx_profile_views_profile (profile_user_id)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kPostAuthor = "SELECT user_id FROM posts WHERE id = ? LIMIT 1";
constexpr std::string_view kRecordPostView =
    "INSERT INTO post_views (post_id, viewer_id) VALUES (?, ?) ON DUPLICATE KEY UPDATE viewed_at = "
    "current_timestamp()";
constexpr std::string_view kRecordProfileView =
    "INSERT INTO profile_views (profile_user_id, viewer_id) VALUES (?, ?) ON DUPLICATE KEY UPDATE viewed_at = "
    "current_timestamp()";
constexpr std::string_view kCountPostViews = "SELECT COUNT(*) FROM post_views WHERE post_id = ?";
constexpr std::string_view kCountProfileViews = "SELECT COUNT(*) FROM profile_views WHERE profile_user_id = ?";

// The viewer lists: the newest 200 viewers that still have an account, each
// with the picture of his newest profile row.
std::string viewers_query(std::string_view table, std::string_view item_column) {
    return fmt::format(
        "SELECT u.id AS user_id, u.username, up.avatar AS avatar_url, {}, DATE_FORMAT(v.viewed_at, "
        "'%Y-%m-%dT%H:%i:%sZ') AS viewed_at FROM {} v JOIN users u ON u.id = v.viewer_id{} WHERE v.{} = ? "
        "ORDER BY v.viewed_at DESC LIMIT 200",
        kShownTier, table, kNewestProfileJoin, item_column);
}
const std::string kPostViewers = viewers_query("post_views", "post_id");
const std::string kProfileViewers = viewers_query("profile_views", "profile_user_id");

void ensure_views_table(Ctx& ctx, std::string_view name, std::string_view statement) {
    // A failed creation is tried again at the next call.
    best_effort(kLog, name, [&] { ensure_once(ctx, name, [&] { ctx.db().acquire()->exec_text(statement); }); });
}

// The viewer, or nothing when the token is not held: a view without a
// session is simply not recorded.
std::optional<std::int32_t> signed_in(Ctx& ctx, const Args& a) {
    return session_user(ctx, read_token(a));
}

// The author of a post, or nothing when the post does not exist.
std::optional<std::int32_t> post_author(Ctx& ctx, std::int64_t post_id, std::string_view label) {
    auto row = db_step(label, [&] { return ctx.db().query_one(kPostAuthor, post_id); });
    if (!row) return std::nullopt;
    return opt_i32_or_none(*row, "user_id");
}

void record_view(Ctx& ctx, std::string_view statement, std::int64_t item, std::int32_t viewer) {
    best_effort(kLog, "record view", [&] { ctx.db().exec(statement, item, viewer); });
}

json posts_view_log(Ctx& ctx, const Args& a) {
    const auto post_id = a.i64("postId");
    const auto viewer = signed_in(ctx, a);
    if (!viewer || post_id <= 0) return nullptr;
    ctx.require_db();
    ensure_post_views_table(ctx);
    const auto author = post_author(ctx, post_id, "DB posts_view_log author");
    if (!author || *author == *viewer) return nullptr;
    record_view(ctx, kRecordPostView, post_id, *viewer);
    return nullptr;
}

json profile_view_log(Ctx& ctx, const Args& a) {
    const auto profile = a.i32("profileUserId");
    const auto viewer = signed_in(ctx, a);
    if (!viewer || profile <= 0 || profile == *viewer) return nullptr;
    ctx.require_db();
    ensure_profile_views_table(ctx);
    record_view(ctx, kRecordProfileView, profile, *viewer);
    return nullptr;
}

json empty_viewer_list() {
    return json{{"count", 0}, {"can_see_viewers", false}, {"viewers", json::array()}};
}

json viewer_row(const db::Row& row) {
    json out = json::object();
    out["user_id"] = i32_or(row, "user_id");
    out["username"] = str_or(row, "username");
    out["avatar_url"] = text_or_null(row, "avatar_url");
    out["tier"] = str_or(row, "tier", "normal");
    out["viewed_at"] = str_or(row, "viewed_at");
    return out;
}

json fetch_viewer_rows(Ctx& ctx, const std::string& selection, std::int64_t id) {
    json out = json::array();
    auto rows = best_effort(kLog, "viewer list", [&] { return ctx.db().query(selection, id); });
    if (!rows) return out;
    for (const auto& row : *rows) out.push_back(viewer_row(row));
    return out;
}

// Counts for every owner; the list only for the tiers that pay for it.
json viewer_list(Ctx& ctx, std::int32_t owner, std::string_view count_sql, const std::string& list_sql,
                 std::int64_t item) {
    const auto count = best_effort(kLog, "viewer count", [&] {
                           auto row = ctx.db().query_one(count_sql, item);
                           return row ? row->opt_i64(0).value_or(0) : 0;
                       }).value_or(0);
    const auto tier = fetch_tier_trust(ctx, owner).tier;
    const bool can_see = tier == "owner" || tier == "official" || tier == "contributor";
    json out = json::object();
    out["count"] = count;
    out["can_see_viewers"] = can_see;
    out["viewers"] = can_see ? fetch_viewer_rows(ctx, list_sql, item) : json::array();
    return out;
}

json profile_viewers(Ctx& ctx, const Args& a) {
    const auto caller = require_session(ctx, a);
    const auto profile = a.i32("profileUserId");
    if (profile != caller) return empty_viewer_list();
    ctx.require_db();
    ensure_profile_views_table(ctx);
    return viewer_list(ctx, caller, kCountProfileViews, kProfileViewers, caller);
}

json post_viewers(Ctx& ctx, const Args& a) {
    const auto caller = require_session(ctx, a);
    const auto post_id = a.i64("postId");
    ctx.require_db();
    ensure_post_views_table(ctx);
    const auto author = post_author(ctx, post_id, "DB post_viewers author");
    if (!author || *author != caller) return empty_viewer_list();
    return viewer_list(ctx, caller, kCountPostViews, kPostViewers, post_id);
}

}  // namespace

void ensure_post_views_table(Ctx& ctx) {
    ensure_views_table(ctx, "post_views", kCreatePostViews);
}

void ensure_profile_views_table(Ctx& ctx) {
    ensure_views_table(ctx, "profile_views", kCreateProfileViews);
}

const ModuleDescriptor& profile_views_module() {
    static constexpr CommandBinding kCommands[] = {
        {"posts_view_log", posts_view_log},
        {"profile_view_log", profile_view_log},
        {"post_viewers", post_viewers},
        {"profile_viewers", profile_viewers},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_post_views_table", ensure_post_views_table},
                                                   {"ensure_profile_views_table", ensure_profile_views_table}};
    static constexpr ModuleDescriptor kModule{"profile_views", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
