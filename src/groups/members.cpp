/*
 * Answers who belongs to a group and what the caller may do there. Both list commands pass through
 * check_member_list, which validates the id, opens the session and demands membership before a
 * list is read. The richer list joins profile, presence and game role in one query, then attaches
 * custom roles from a second query through a map keyed by user id. The permission command combines
 * the defaults of the caller's role with further granted keys. Groups of kind "game" are treated
 * apart, since site staff rank counts there.
 */
#include "groups/members.hpp"

#include <algorithm>
#include <map>

#include "accounts/staff_roles.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/sql_text.hpp"
#include "core/text.hpp"
#include "core/texts.hpp"
#include "groups/custom_roles.hpp"
#include "groups/group_authority.hpp"
#include "groups/group_records.hpp"
#include "groups/membership.hpp"
#include "social/presence.hpp"
#include "social/profile_columns.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"groups"};

constexpr std::string_view kNotMember = "Permission insuffisante (tu n'es pas membre de ce groupe)";
// Stands in when a custom role's row gives no colour, so the field sent out has a value.
constexpr std::string_view kDefaultRoleColor = "#9ca3af";

// Both member lists start from the group's membership rows on their key,
// then each member's account by its id: a planner that counts few accounts
// (a fresh table's statistics) would otherwise walk every account and look
// each one up in the group. An account being deleted leaves the lists from
// the deletion's first step, while its memberships are still being removed.
constexpr std::string_view kMembersFrom =
    " FROM group_members gm FORCE INDEX (PRIMARY) STRAIGHT_JOIN users u FORCE INDEX (PRIMARY) ON u.id = gm.user_id "
    "AND u.deletion_scheduled_at IS NULL";

// A nickname that is NULL or only spaces falls back to the username: TRIM makes it empty, NULLIF
// makes that NULL, and COALESCE moves on. The style comes from the newest profile row, the id
// breaking ties; LIMIT 1 is required because a scalar subquery may not return several rows.
constexpr std::string_view kMembersHead =
    "SELECT gm.user_id, u.username, COALESCE(NULLIF(TRIM(u.nickname), ''), u.username) AS nickname, gm.role, "
    "COALESCE(u.tier, 'normal') AS tier, (SELECT p.username_style FROM user_profiles p FORCE INDEX "
    "(idx_user_profiles_user) WHERE p.user_id = "
    "gm.user_id ORDER BY p.updated_at DESC, p.id DESC LIMIT 1) AS username_style";
// Members with the trust ban flag set keep their row but are left out of the list. There is no
// ORDER BY, so callers cannot count on an order.
constexpr std::string_view kMembersTail = " WHERE gm.group_id = ? AND gm.group_trust_banned = 0";
constexpr std::string_view kMembersList = sql_join<kMembersHead, kMembersFrom, kMembersTail>;

// The profile row that shows a member: one with a banner first, then one
// with an avatar, then the newest.
constexpr std::string_view kShowcaseProfileJoin =
    " LEFT JOIN user_profiles pp ON pp.id = (SELECT np.id FROM user_profiles np FORCE INDEX (idx_user_profiles_user) "
    "WHERE np.user_id = u.id ORDER BY "
    "(np.wallpaper IS NOT NULL AND np.wallpaper <> '') DESC, (np.avatar IS NOT NULL AND np.avatar <> '') DESC, "
    "np.updated_at DESC, np.id DESC LIMIT 1)";
// The member's own rows of the game: on the (group, game) index a planner
// would read, for each member, the rows of everyone holding a role in it.
constexpr std::string_view kGameRoleJoin =
    " LEFT JOIN group_member_roles gmr FORCE INDEX (uniq_group_member_game_role) ON gmr.group_id = gm.group_id AND "
    "gmr.user_id = gm.user_id AND gmr.game = ?";

// Owners, admins, moderators, members, each by display name; a role
// outside the four comes first.
std::string members_with_roles_sql(bool with_game) {
    // Without a game, the column `game_role` still exists as NULL, so the row reader needs no
    // second form. The game's placeholder stands in the last join, after the two for the viewer's
    // id and before the group id; moving a fragment changes the order in which values must be
    // bound. FIELD yields 1 for owner up to 4 for member and 0 for a role not named, which is why
    // such a role sorts first.
    return fmt::format(
        "SELECT gm.user_id, u.username, COALESCE(NULLIF(u.nickname, ''), u.username) AS nickname, "
        "COALESCE(u.trust_score, 50) AS trust_score, {}, CAST(u.last_login_at AS CHAR) AS last_login_at, gm.role AS "
        "base_role, u.staff_role, pp.avatar AS avatar_url, pp.wallpaper AS banner_url, pp.username_style, {}, {} AS "
        "game_role{}{}{}{} WHERE gm.group_id = ? AND gm.group_trust_banned = 0 ORDER BY FIELD(gm.role, 'owner', "
        "'admin', 'moderator', 'member'), nickname",
        kShownTier, shown_status_column(), with_game ? "gmr.role" : "NULL", kMembersFrom, kShowcaseProfileJoin,
        kNewestProfileJoin, with_game ? kGameRoleJoin : "");
}

// The group's assignments on their key, then each one's role by its id:
// never every group's roles first, which a planner that counts few of them
// would walk whole.
constexpr std::string_view kGroupAssignments =
    "SELECT a.user_id, r.id, r.name, r.color, r.emoji, r.position FROM group_member_custom_roles a FORCE INDEX "
    "(PRIMARY) STRAIGHT_JOIN group_custom_roles r FORCE INDEX (PRIMARY) ON r.id = a.role_id WHERE a.group_id = ? "
    "ORDER BY r.position ASC, r.id ASC";
constexpr std::string_view kGroupKind = "SELECT kind FROM `groups` WHERE id = ? LIMIT 1";
constexpr std::string_view kMemberRole = "SELECT role FROM group_members WHERE group_id = ? AND user_id = ? LIMIT 1";

// Staff of admin level or above (not the owner account by its tier).
bool has_admin_staff_role(Ctx& ctx, std::int32_t user_id) {
    // A user without a staff role and one whose stored role does not parse both end up with no
    // level, and so do not pass.
    const auto role = fetch_staff_role(ctx, user_id);
    const auto level = role ? parse_staff_role(*role) : std::nullopt;
    // The comparison needs the StaffRole values to rise with rank; a new rank must be placed
    // accordingly.
    return level && *level >= StaffRole::Admin;
}

// What both lists check first: the group, the session and the membership.
std::pair<std::string, std::int32_t> check_member_list(Ctx& ctx, const SessionToken& token, std::string_view raw_id) {
    // Kept as an owned string because it is handed back to the caller along with the user id, so
    // neither list validates the id or opens the session twice.
    auto group_id = checked_group_id(raw_id);
    const auto uid = require_session(ctx, token);
    ctx.require_db();
    // Runs before either list query, as both select `username_style`.
    ensure_username_style_column(ctx);
    if (!is_group_member(ctx, group_id, uid)) fail(std::string(kNotMember));
    return {std::move(group_id), uid};
}

std::vector<GroupMemberRow> group_members_list(Ctx& ctx, const Caller&, const TokenGroupArgs& r) {
    const auto opened = check_member_list(ctx, r.token, r.group_id);
    // Refers into `opened`, which therefore has to live as long as the id is used.
    const auto& group_id = opened.first;
    const auto rows = db_step("Erreur lecture membres ", [&] { return ctx.db().query(kMembersList, group_id); });
    std::vector<GroupMemberRow> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(group_member_row(row));
    return out;
}

// A custom role a member holds, as the member list shows it.
struct MemberCustomRole {
    std::int64_t id = 0;
    std::string name;
    std::string color;
    std::optional<std::string> emoji;
    std::int32_t position = 0;
};
constexpr std::string_view record_name(const MemberCustomRole*) {
    return "MemberCustomRole";
}
template <typename V, typename R>
requires same_record<R, MemberCustomRole>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("name", r.name);
    v.field("color", r.color);
    v.field("emoji", r.emoji);
    v.field("position", r.position);
}

// A member with his ranks, presence and roles.
struct MemberWithRoles {
    // Sent as text, although custom roles are matched to members by the numeric id.
    std::string user_id;
    std::string pseudo;
    std::string nickname;
    std::optional<std::string> avatar_url;
    std::optional<std::string> banner_url;
    // The same 50 is used by the query's COALESCE and by the row reader, so an account without a
    // score shows one value whichever default applies.
    std::int32_t trust_score = 50;
    std::string status;
    std::optional<std::string> last_login_at;
    std::string base_role;
    // Nothing when no game was asked for, or when the member holds no role in that game.
    std::optional<std::string> game_role;
    std::string tier;
    std::optional<std::string> username_style;
    // Stays empty for a member without custom roles, and for everyone when the roles could not be
    // read.
    std::vector<MemberCustomRole> custom_roles;
};
constexpr std::string_view record_name(const MemberWithRoles*) {
    return "MemberWithRoles";
}
template <typename V, typename R>
requires same_record<R, MemberWithRoles>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("nickname", r.nickname);
    v.field("avatar_url", r.avatar_url);
    v.field("banner_url", r.banner_url);
    v.field("trust_score", r.trust_score);
    v.field("status", r.status);
    v.field("last_login_at", r.last_login_at);
    v.field("base_role", r.base_role);
    v.field("game_role", r.game_role);
    v.field("tier", r.tier);
    v.field("username_style", r.username_style);
    v.field("custom_roles", r.custom_roles);
}

struct MembersWithRolesArgs {
    SessionToken token;
    std::string group_id;
    std::optional<std::string> game;
};
constexpr std::string_view record_name(const MembersWithRolesArgs*) {
    return "MembersWithRolesArgs";
}
template <typename V, typename R>
requires same_record<R, MembersWithRolesArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("groupId", r.group_id);
    v.field("game", r.game);
}

// Every custom role held in the group, by member.
std::map<std::int64_t, std::vector<MemberCustomRole>> custom_roles_by_member(Ctx& ctx, std::string_view group_id) {
    std::map<std::int64_t, std::vector<MemberCustomRole>> out;
    // Custom roles are an extra: if the tables or the query fail, the member list is still
    // returned, just without them.
    best_effort(kLog, "member custom roles", [&] {
        ensure_custom_roles_tables(ctx);
        for (const auto& row : ctx.db().query(kGroupAssignments, group_id)) {
            // The rows arrive sorted by position, then id, and are appended in that order, so each
            // member's roles are already sorted and need no further step.
            out[i64_or(row, "user_id")].push_back(
                MemberCustomRole{i64_or(row, "id"), str_or(row, "name"), str_or(row, "color", kDefaultRoleColor),
                                 opt_str_or_none(row, "emoji"), i32_or(row, "position")});
        }
    });
    return out;
}

std::vector<MemberWithRoles> group_members_with_roles(Ctx& ctx, const Caller&, const MembersWithRolesArgs& r) {
    const auto opened = check_member_list(ctx, r.token, r.group_id);
    const auto& group_id = opened.first;
    const auto uid = opened.second;
    // A missing game and a blank one both become the empty string, meaning no game; " chess " is
    // looked up as "chess".
    const auto game = std::string(trim_ws(r.game.value_or("")));
    // The column step also pins the owner account: once per process is enough here.
    best_effort(kLog, "staff role column",
                [&] { ensure_once(ctx, "users.staff_role", [&] { ensure_staff_role_column(ctx); }); });
    ensure_presence_rule_tables(ctx);
    // Read once for the whole list. If the kind cannot be read this is false, and the roles are
    // shown as stored.
    const bool game_group = fetch_group_kind(ctx, group_id) == "game";
    const auto rows = db_step("DB group_members_with_roles", [&] {
        const auto sql = members_with_roles_sql(!game.empty());
        // Values are bound in the order of the placeholders: the viewer's id twice, then the game
        // if there is one, then the group. The choice here must use the same test as the one
        // passed to members_with_roles_sql, or the number of values no longer fits the text.
        return game.empty() ? ctx.db().query(sql, uid, uid, group_id) : ctx.db().query(sql, uid, uid, game, group_id);
    });
    // One query for the whole group instead of one for each member.
    auto custom_roles = custom_roles_by_member(ctx, group_id);
    std::vector<MemberWithRoles> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        // The numeric form is the key into the custom role map; the text form for the answer is
        // read separately below.
        const auto user_id = i64_or(row, "user_id");
        const auto username = str_or(row, "username");
        auto base_role = str_or(row, "base_role", "member");
        // Only in a game group does the account's staff role influence the listed role; elsewhere
        // the membership role stands unchanged.
        if (game_group) base_role = listed_member_base_role(base_role, opt_str_or_none(row, "staff_role"));
        MemberWithRoles member;
        member.user_id = id_text(row, "user_id");
        member.pseudo = username;
        member.nickname = str_or(row, "nickname", username);
        member.avatar_url = opt_str_or_none(row, "avatar_url");
        member.banner_url = opt_str_or_none(row, "banner_url");
        member.trust_score = i32_or(row, "trust_score", 50);
        member.status = str_or(row, "shown_status", "offline");
        member.last_login_at = opt_str_or_none(row, "last_login_at");
        member.base_role = std::move(base_role);
        member.game_role = opt_str_or_none(row, "game_role");
        member.tier = str_or(row, "tier", "normal");
        member.username_style = opt_str_or_none(row, "username_style");
        // find is used rather than operator[], which would add an empty entry for each member
        // without custom roles.
        const auto held = custom_roles.find(user_id);
        if (held != custom_roles.end()) member.custom_roles = held->second;
        out.push_back(std::move(member));
    }
    return out;
}

// Works out the role first, then its keys. A caller who is not a member is refused, except
// admin-level staff in a game group.
std::vector<std::string> group_permissions(Ctx& ctx, const Caller&, const TokenGroupArgs& r) {
    const auto group_id = checked_group_id(r.group_id);
    const auto uid = require_session(ctx, r.token);
    ctx.require_db();
    // A missing row is not refused yet, because the staff rule below may still let the caller
    // through.
    const auto row =
        db_step(texts::kDatabaseErrorLabel, [&] { return ctx.db().query_one(kMemberRole, group_id, uid); });
    // The staff lookup is skipped for other kinds of group. When the kind cannot be read, staff
    // lose this path too and depend on their own membership.
    const bool staff = fetch_group_kind(ctx, group_id) == "game" && has_admin_staff_role(ctx, uid);
    std::string role;
    if (staff) {
        // Replaces whatever membership role is stored. An owner who is also staff loses nothing,
        // since default_role_permissions gives owner and admin the same keys.
        role = "admin";
    } else if (row) {
        // A membership row whose role is NULL counts as a plain member.
        role = row->opt_str(0).value_or("member");
    } else {
        fail(std::string(kGroupNotFoundOrNotMember));
    }
    auto keys = default_role_permissions(role);
    // Despite its name, this returns a list of permission keys, which are added to the defaults;
    // nothing here takes a default away.
    for (auto& key : has_group_permission(ctx, group_id, uid)) keys.push_back(std::move(key));
    // Sorting has to come first, because std::unique only drops equal neighbours. A member's
    // defaults plus a granted invite_create and kick_members become invite_create, kick_members,
    // read_messages, send_messages, with invite_create listed once.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

}  // namespace

// The built-in keys of a membership role, before any custom grants. The order within a list does
// not matter to group_permissions, which sorts the result.
std::vector<std::string> default_role_permissions(std::string_view role) {
    if (role == "owner" || role == "admin")
        return {"manage_guild",    "kick_members", "ban_members",   "invite_create",
                "manage_channels", "manage_roles", "send_messages", "read_messages"};
    if (role == "moderator")
        return {"manage_messages", "kick_members", "invite_create", "send_messages", "read_messages"};
    // Also reached by a role text that is none of the known ones, so an unexpected value gets a
    // plain member's keys rather than an error.
    return {"send_messages", "read_messages", "invite_create"};
}

// A failed read, an unknown group and a NULL kind all come back as nothing. Callers comparing the
// result with "game" therefore fall back to the rules of an ordinary group instead of failing.
std::optional<std::string> fetch_group_kind(Ctx& ctx, std::string_view group_id) {
    return check_read(kLog, "group kind",
                      [&] {
                          auto row = ctx.db().query_one(kGroupKind, group_id);
                          // The column is read as optional so that a NULL kind is not an error;
                          // value_or then flattens the two layers of optional into one.
                          return row ? row->opt_str(0) : std::nullopt;
                      })
        .value_or(std::nullopt);
}

const ModuleDescriptor& members_module() {
    // No session need is declared, as each handler calls require_session on its own token after
    // the group id has been checked.
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_members_list", .fn = bind<group_members_list>(), .needs = Needs::None},
        {.name = "group_members_with_roles", .fn = bind<group_members_with_roles>(), .needs = Needs::None},
        {.name = "group_permissions", .fn = bind<group_permissions>(), .needs = Needs::None},
    };
    // Static storage keeps the returned reference valid after the function ends.
    static constexpr ModuleDescriptor kModule{"group_members", kCommands};
    return kModule;
}

}  // namespace qzn
