/*
 * Records who looked at a post or a profile and answers the owner with a count and, for some
 * tiers, the list of viewers. Logging is forgiving: a missing session, an unknown post, a view of
 * one's own item or a failed insert all end quietly. Reading is restricted to the owner, and
 * anyone else gets the same empty answer as for a post that does not exist. Posts and profiles
 * have twin tables, so both run through the same helpers with different SQL. Each command makes
 * sure its table exists before querying it.
 */
#include "social/profile_views.hpp"

#include "accounts/tiers.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/session.hpp"
#include "social/profile_columns.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"views"};

// The primary key over post and viewer allows one row per pair, which the insert below relies on
// to turn a repeated view into an update.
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
// The time is set by hand on a repeat: the column's ON UPDATE clause acts only when another column
// changes, and here none does.
constexpr std::string_view kRecordPostView =
    "INSERT INTO post_views (post_id, viewer_id) VALUES (?, ?) ON DUPLICATE KEY UPDATE viewed_at = "
    "current_timestamp()";
constexpr std::string_view kRecordProfileView =
    "INSERT INTO profile_views (profile_user_id, viewer_id) VALUES (?, ?) ON DUPLICATE KEY UPDATE viewed_at = "
    "current_timestamp()";
// Counts each stored viewer, while the list joins users and stops at 200. With 250 viewers the
// count says 250 and the list holds at most 200, so the two need not agree.
constexpr std::string_view kCountPostViews = "SELECT COUNT(*) FROM post_views WHERE post_id = ?";
constexpr std::string_view kCountProfileViews = "SELECT COUNT(*) FROM profile_views WHERE profile_user_id = ?";

// The viewer lists: the newest 200 viewers that still have an account, each
// with the picture of his newest profile row.
std::string viewers_query(std::string_view table, std::string_view item_column) {
    // Table and column names cannot be bound as parameters, so they are formatted in; they come
    // from the two literal calls below, while the item id stays a bound "?". The aliases u and up
    // are required by the shared tier and join fragments. Sorting uses v.viewed_at, the timestamp
    // itself, not the formatted text of the same name.
    return fmt::format(
        "SELECT u.id AS user_id, u.username, up.avatar AS avatar_url, {}, DATE_FORMAT(v.viewed_at, "
        "'%Y-%m-%dT%H:%i:%sZ') AS viewed_at FROM {} v JOIN users u ON u.id = v.viewer_id{} WHERE v.{} = ? "
        "ORDER BY v.viewed_at DESC LIMIT 200",
        kShownTier, table, kNewestProfileJoin, item_column);
}
// Built once at program start from compile-time constants, so the order in which source files are
// initialised does not matter.
const std::string kPostViewers = viewers_query("post_views", "post_id");
const std::string kProfileViewers = viewers_query("profile_views", "profile_user_id");

// The name serves as log label and as the key of ensure_once, so each table needs its own. The
// nesting matters: the error has to leave ensure_once before best_effort swallows it, or a failed
// creation would count as done.
void ensure_views_table(Ctx& ctx, std::string_view name, std::string_view statement) {
    // A failed creation is tried again at the next call.
    best_effort(kLog, name,
                [&] { ensure_once(ctx, name, [&] { exec_schema_change(*ctx.db().acquire(), statement); }); });
}

// The viewed item is read before the token: a view without a session is
// simply not recorded.
struct PostViewLogArgs {
    // 64 bits to match the BIGINT post id; user ids are INT and travel in 32 bits.
    std::int64_t post_id = 0;
    SessionToken token;
};
constexpr std::string_view record_name(const PostViewLogArgs*) {
    return "PostViewLogArgs";
}
template <typename V, typename R>
requires same_record<R, PostViewLogArgs>
void visit(V& v, R& r) {
    v.field("postId", r.post_id);
    v.field("token", r.token);
}

// Like the post form, but the viewed item is itself a user, so its owner is known without a query.
struct ProfileViewLogArgs {
    std::int32_t profile_user_id = 0;
    SessionToken token;
};
constexpr std::string_view record_name(const ProfileViewLogArgs*) {
    return "ProfileViewLogArgs";
}
template <typename V, typename R>
requires same_record<R, ProfileViewLogArgs>
void visit(V& v, R& r) {
    v.field("profileUserId", r.profile_user_id);
    v.field("token", r.token);
}

struct PostViewersArgs {
    std::int64_t post_id = 0;
};
constexpr std::string_view record_name(const PostViewersArgs*) {
    return "PostViewersArgs";
}
template <typename V, typename R>
requires same_record<R, PostViewersArgs>
void visit(V& v, R& r) {
    v.field("postId", r.post_id);
}

struct ProfileViewersArgs {
    std::int32_t profile_user_id = 0;
};
constexpr std::string_view record_name(const ProfileViewersArgs*) {
    return "ProfileViewersArgs";
}
template <typename V, typename R>
requires same_record<R, ProfileViewersArgs>
void visit(V& v, R& r) {
    v.field("profileUserId", r.profile_user_id);
}

struct Viewer {
    std::int32_t user_id = 0;
    std::string username;
    // Absent when the viewer has no profile row or no picture; the join keeps such viewers in the
    // list.
    std::optional<std::string> avatar_url;
    std::string tier;
    std::string viewed_at;
};
constexpr std::string_view record_name(const Viewer*) {
    return "Viewer";
}
template <typename V, typename R>
requires same_record<R, Viewer>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("username", r.username);
    v.field("avatar_url", r.avatar_url);
    v.field("tier", r.tier);
    v.field("viewed_at", r.viewed_at);
}

// The viewers of a post or a profile: the count for every owner, the list
// only for the tiers that pay for it.
struct ViewerList {
    // These defaults are also the whole answer to a caller who does not own the item: count 0, no
    // right, no names.
    std::int64_t count = 0;
    bool can_see_viewers = false;
    std::vector<Viewer> viewers;
};
constexpr std::string_view record_name(const ViewerList*) {
    return "ViewerList";
}
template <typename V, typename R>
requires same_record<R, ViewerList>
void visit(V& v, R& r) {
    v.field("count", r.count);
    v.field("can_see_viewers", r.can_see_viewers);
    v.field("viewers", r.viewers);
}

// The author of a post, or nothing when the post does not exist.
std::optional<std::int32_t> post_author(Ctx& ctx, std::int64_t post_id, std::string_view label) {
    auto row = db_step(label, [&] { return ctx.db().query_one(kPostAuthor, post_id); });
    if (!row) return std::nullopt;
    // A post whose user_id is NULL also gives nothing, so callers treat it like a missing post.
    return opt_i32_or_none(*row, "user_id");
}

// Works for both insert statements because each binds the item first and the viewer second. A
// failure is logged and dropped, so opening a post or profile does not break over its statistics.
void record_view(Ctx& ctx, std::string_view statement, std::int64_t item, std::int32_t viewer) {
    best_effort(kLog, "record view", [&] { ctx.db().exec(statement, item, viewer); });
}

Nothing posts_view_log(Ctx& ctx, const Caller&, const PostViewLogArgs& r) {
    const auto post_id = r.post_id;
    // The command is open to callers without a session, so the viewer is worked out here from the
    // token.
    const auto viewer = session_user(ctx, r.token);
    if (!viewer || post_id <= 0) return nullptr;
    ctx.require_db();
    ensure_post_views_table(ctx);
    const auto author = post_author(ctx, post_id, "DB posts_view_log author");
    // The lookup keeps rows for posts that do not exist out of the table and leaves an author's
    // own visits uncounted.
    if (!author || *author == *viewer) return nullptr;
    record_view(ctx, kRecordPostView, post_id, *viewer);
    return nullptr;
}

Nothing profile_view_log(Ctx& ctx, const Caller&, const ProfileViewLogArgs& r) {
    const auto profile = r.profile_user_id;
    const auto viewer = session_user(ctx, r.token);
    // The profile id is the owner's user id, so one's own visit is ruled out before any table is
    // touched.
    if (!viewer || profile <= 0 || profile == *viewer) return nullptr;
    ctx.require_db();
    ensure_profile_views_table(ctx);
    record_view(ctx, kRecordProfileView, profile, *viewer);
    return nullptr;
}

Viewer viewer_of(const db::Row& row) {
    // The values follow the member order of Viewer. The tier comes from the shared fragment, so an
    // owner account arrives here as "normal".
    return Viewer{i32_or(row, "user_id"), str_or(row, "username"), opt_str_or_none(row, "avatar_url"),
                  str_or(row, "tier", "normal"), str_or(row, "viewed_at")};
}

std::vector<Viewer> fetch_viewer_rows(Ctx& ctx, const std::string& selection, std::int64_t id) {
    std::vector<Viewer> out;
    auto rows = check_read(kLog, "viewer list", [&] { return ctx.db().query(selection, id); });
    // Without rows to read the list is empty, while can_see_viewers, set by the caller, stays
    // true.
    if (!rows) return out;
    for (const auto& row : *rows) out.push_back(viewer_of(row));
    return out;
}

ViewerList viewer_list(Ctx& ctx, std::int32_t owner, std::string_view count_sql, const std::string& list_sql,
                       std::int64_t item) {
    const auto count = check_read(kLog, "viewer count", [&] {
                           auto row = ctx.db().query_one(count_sql, item);
                           // Two fallbacks to 0: this one for a missing row or NULL, the outer one
                           // for a read that gave no result.
                           return row ? row->opt_i64(0).value_or(0) : 0;
                       }).value_or(0);
    // Reads the owner's real tier. The shown tier would not do, since it turns "owner" into
    // "normal" and would take the list away from that account.
    const auto tier = fetch_tier_trust(ctx, owner).tier;
    const bool can_see = tier == "owner" || tier == "official" || tier == "contributor";
    ViewerList out;
    out.count = count;
    out.can_see_viewers = can_see;
    // For other tiers the query is not run at all, so the names never reach the client; it gets
    // the count and the flag only.
    if (can_see) out.viewers = fetch_viewer_rows(ctx, list_sql, item);
    return out;
}

ViewerList profile_viewers(Ctx& ctx, const Caller& me, const ProfileViewersArgs& r) {
    const auto caller = me.user_id;
    // Another user's profile is no error: the answer is empty and comes before the database is
    // used.
    if (r.profile_user_id != caller) return ViewerList{};
    ctx.require_db();
    ensure_profile_views_table(ctx);
    // The caller is passed twice, as the owner whose tier decides and as the item whose views are
    // read.
    return viewer_list(ctx, caller, kCountProfileViews, kProfileViewers, caller);
}

ViewerList post_viewers(Ctx& ctx, const Caller& me, const PostViewersArgs& r) {
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_post_views_table(ctx);
    const auto author = post_author(ctx, r.post_id, "DB post_viewers author");
    // A missing post and someone else's post get the same answer, so a caller cannot tell them
    // apart.
    if (!author || *author != caller) return ViewerList{};
    return viewer_list(ctx, caller, kCountPostViews, kPostViewers, r.post_id);
}

}  // namespace

// The public wrappers take only the context, the form in which the schema steps below list them.
void ensure_post_views_table(Ctx& ctx) {
    ensure_views_table(ctx, "post_views", kCreatePostViews);
}

void ensure_profile_views_table(Ctx& ctx) {
    ensure_views_table(ctx, "profile_views", kCreateProfileViews);
}

const ModuleDescriptor& profile_views_module() {
    // The log commands ask for no session because a visitor without one is an ordinary case they
    // end quietly. The lists need one, since they compare the owner with the caller.
    static constexpr CommandBinding kCommands[] = {
        {.name = "posts_view_log", .fn = bind<posts_view_log>(), .needs = Needs::None},
        {.name = "profile_view_log", .fn = bind<profile_view_log>(), .needs = Needs::None},
        {.name = "post_viewers", .fn = bind<post_viewers>(), .needs = Needs::Session},
        {.name = "profile_viewers", .fn = bind<profile_viewers>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_post_views_table", ensure_post_views_table},
                                                   {"ensure_profile_views_table", ensure_profile_views_table}};
    static constexpr ModuleDescriptor kModule{"profile_views", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
