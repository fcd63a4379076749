#include "groups/group_details.hpp"

#include <string>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/group_member_counts.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"
#include "core/texts.hpp"
#include "groups/group_authority.hpp"
#include "groups/group_records.hpp"
#include "groups/group_schema.hpp"
#include "social/post_records.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"groups"};

constexpr std::string_view kCountMembership = "SELECT COUNT(*) FROM group_members WHERE group_id = ? AND user_id = ?";
constexpr std::string_view kGroupExists = "SELECT 1 FROM `groups` WHERE id = ?";
constexpr std::string_view kChannelCountSql = "(SELECT COUNT(*) FROM group_text_channels tc WHERE tc.group_id = g.id)";
constexpr std::string_view kCreatedAtSql = "DATE_FORMAT(g.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at";

// The member count as kept on write once every group's is there
// (`group_member_counts_kept`), else counted at the call: a group of a
// hundred thousand members costs one row, not a walk of its members.
std::string about_sql(std::string_view count) {
    return fmt::format(
        "SELECT g.id, g.name, g.icon, g.description, g.group_type, g.kind, g.privacy, {}, g.created_by, "
        "u.username AS owner_pseudo, {} AS member_count, (SELECT COUNT(*) FROM group_members ma WHERE ma.group_id = "
        "g.id AND ma.group_trust_banned = 0 AND ma.role IN ('owner', 'admin')) AS admin_count, {} AS channels_count, "
        "COALESCE(g.is_official, 0) AS is_official, g.country, g.city FROM `groups` g LEFT JOIN users u ON u.id = "
        "g.created_by WHERE g.id = ? LIMIT 1",
        kCreatedAtSql, count, kChannelCountSql);
}
const std::string kAbout = about_sql(kMemberCountSql);
const std::string kKeptAbout = about_sql(QZN_KEPT_MEMBER_COUNT("g"));
constexpr std::string_view kCountForumTopics = "SELECT COUNT(*) FROM forum_topics WHERE group_id = ?";

std::string preview_sql(std::string_view count) {
    return fmt::format(
        "SELECT g.id, g.name, g.icon, g.description, g.group_type, g.kind, {} AS member_count, {} AS channels_count, "
        "{}, EXISTS(SELECT 1 FROM group_members mm WHERE mm.group_id = g.id AND mm.user_id = ?) AS is_member "
        "FROM `groups` g WHERE g.id = ? AND g.privacy = 'public' LIMIT 1",
        count, kChannelCountSql, kCreatedAtSql);
}
const std::string kPreview = preview_sql(kMemberCountSql);
const std::string kKeptPreview = preview_sql(QZN_KEPT_MEMBER_COUNT("g"));
// Distinct writers of the last 7 days in the group's text channels, by chat
// message or channel post. Messages name their channel as text: the channel
// id is compared as text, so "010" or "1e1" never names channel 10.
constexpr std::string_view kRecentWriters =
    "SELECT COUNT(DISTINCT w.user_id) FROM ("
    "SELECT cm.user_id FROM group_text_channels c JOIN channel_messages cm ON cm.channel_id = "
    "CAST(c.id AS CHAR CHARACTER SET utf8mb4) COLLATE utf8mb4_unicode_ci WHERE c.group_id = ? AND cm.created_at >= "
    "NOW() - INTERVAL 7 DAY "
    "UNION ALL SELECT p.user_id FROM group_text_channels c JOIN posts p ON p.channel_id = c.id WHERE c.group_id = ? "
    "AND p.created_at >= NOW() - INTERVAL 7 DAY) w";
constexpr std::string_view kPreviewGames =
    "SELECT game, MIN(display_name) AS display_name FROM group_games WHERE group_id = ? GROUP BY game "
    "ORDER BY MIN(id) ASC LIMIT 20";

// The forum comes with a later module: until its table exists the group has
// no topic. Any other failure is the command's.
std::uint32_t count_forum_topics(Ctx& ctx, const std::string& group_id) {
    try {
        auto row = ctx.db().query_one(kCountForumTopics, group_id);
        return row ? count_u32(*row, row->names().front()) : 0;
    } catch (const db::DbError& e) {
        if (e.code() == kNoSuchTable) return 0;
        kLog.warn("group_about: {}", e.what());
        fail("group_about: {}", e.what());
    }
}

std::uint32_t count_recent_writers(Ctx& ctx, const std::string& group_id) {
    best_effort(kLog, "post tables", [&] { ensure_post_tables(ctx); });
    return best_effort(kLog, "recent writers",
                       [&] {
                           auto row = ctx.db().query_one(kRecentWriters, group_id, group_id);
                           return row ? count_u32(*row, row->names().front()) : std::uint32_t{0};
                       })
        .value_or(0);
}

std::vector<PreviewGame> preview_games(Ctx& ctx, const std::string& group_id) {
    return best_effort(kLog, "preview games",
                       [&] {
                           std::vector<PreviewGame> games;
                           for (const auto& row : ctx.db().query(kPreviewGames, group_id))
                               games.push_back(preview_game(row));
                           return games;
                       })
        .value_or(std::vector<PreviewGame>{});
}

GroupAbout group_about(Ctx& ctx, const Caller&, const GroupArgs& r) {
    const auto group_id = checked_group_id(r.group_id);
    const auto uid = require_session(ctx, r.token);
    ctx.require_db();
    ensure_groups_schema(ctx);
    const auto memberships = check_read(kLog, "about membership", [&] {
        auto row = ctx.db().query_one(kCountMembership, group_id, uid);
        return row ? row->i64(0) : std::int64_t{0};
    });
    if (memberships.value_or(0) == 0) {
        // A group deleted since (its members gone with its job) answers as
        // deleted to its former members too, not as a group they left.
        const auto exists = check_read(kLog, "about group", [&] { return ctx.db().query_one(kGroupExists, group_id); });
        if (exists && !*exists) fail(std::string(texts::kGroupNotFound));
        fail("Permission insuffisante (tu n'es pas membre de ce groupe)");
    }
    const bool kept = group_member_counts_kept(ctx);
    auto row = db_step("group_about", [&] { return ctx.db().query_one(kept ? kKeptAbout : kAbout, group_id); });
    if (!row) fail("Groupe introuvable.");
    return group_about_record(*row, count_forum_topics(ctx, group_id));
}

GroupPreview group_public_preview(Ctx& ctx, const Caller& me, const GroupIdArgs& r) {
    const auto uid = me.user_id;
    // Looked up exactly as given: a preview link carries the id verbatim.
    const auto& group_id = r.group_id;
    ctx.require_db();
    ensure_groups_schema(ctx);
    const bool kept = group_member_counts_kept(ctx);
    auto row = db_step("group_public_preview",
                       [&] { return ctx.db().query_one(kept ? kKeptPreview : kPreview, uid, group_id); });
    if (!row) fail("Groupe public introuvable.");
    return group_preview_record(*row, count_recent_writers(ctx, group_id), preview_games(ctx, group_id));
}

}  // namespace

const ModuleDescriptor& group_details_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_about", .fn = bind<group_about>(), .needs = Needs::None},
        {.name = "group_public_preview", .fn = bind<group_public_preview>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"group_details", kCommands};
    return kModule;
}

}  // namespace qzn
