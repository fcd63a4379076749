/*
 * Carries out the five commands that change a group's custom roles: assign, unassign, create,
 * update and delete. Commands on an existing role go through check_role_change, which loads the
 * role and works out the caller's RoleReach over its group; creation works out the same reach from
 * the group id it is given. The reach is then compared with the keys involved, and assignments to
 * or from another member also need power over that member. Writes come last, after every check,
 * and create and update answer the role as read back from the database.
 */
#include "groups/custom_role_changes.hpp"

#include <algorithm>

#include "accounts/staff_roles.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "core/texts.hpp"
#include "groups/custom_roles.hpp"
#include "groups/group_authority.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"group-roles"};

constexpr std::string_view kIsMember = "SELECT 1 FROM group_members WHERE group_id = ? AND user_id = ? LIMIT 1";
// The primary key covers group, user and role, so giving a role twice changes nothing and still
// succeeds.
constexpr std::string_view kAssign =
    "INSERT IGNORE INTO group_member_custom_roles (group_id, user_id, role_id) VALUES (?, ?, ?)";
constexpr std::string_view kUnassign =
    "DELETE FROM group_member_custom_roles WHERE role_id = ? AND user_id = ? AND group_id = ?";
constexpr std::string_view kCountRoles = "SELECT COUNT(*) FROM group_custom_roles WHERE group_id = ?";
// New roles go to the end: with no role yet MAX is NULL and the result is 0; with positions 0 to 4
// it is 5.
constexpr std::string_view kNextPosition =
    "SELECT COALESCE(MAX(position), -1) + 1 FROM group_custom_roles WHERE group_id = ?";
constexpr std::string_view kInsertRole =
    "INSERT INTO group_custom_roles (group_id, name, color, permissions_json, position, auto_on_join, emoji) VALUES "
    "(?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kUpdateRole =
    "UPDATE group_custom_roles SET name = ?, color = ?, permissions_json = ?, position = ?, auto_on_join = ?, emoji = "
    "? WHERE id = ?";
// Role ids are unique across groups, so the id alone selects the assignments of this role.
constexpr std::string_view kDeleteAssignments = "DELETE FROM group_member_custom_roles WHERE role_id = ?";
constexpr std::string_view kDeleteRole = "DELETE FROM group_custom_roles WHERE id = ?";

constexpr std::int64_t kRolesPerGroupMax = 50;
constexpr std::size_t kEmojiMax = 4;

// A role's write under `label`, as `db_step` runs it; a name that another
// role of the group holds (the unique key on the group and the name) is said
// in words, not in the server's.
template <typename Fn>
auto role_step(std::string_view label, Fn&& fn) -> decltype(fn()) {
    return db_step(label, [&] {
        try {
            return fn();
        } catch (const db::DbError& e) {
            // Other database errors go on to db_step, which reports them under the label. The
            // duplicate is caught inside the step because the error kind is still known here.
            if (!e.is_duplicate_key()) throw;
            fail("{}: un rôle de ce groupe porte déjà ce nom.", label);
        }
    });
}

// What a caller who passed the manage-roles check may reach. Group owners,
// group admins and platform administrators reach every key; a member who
// manages roles through a custom role reaches only the keys he holds, so he
// cannot hand out more than he has (`manage_guild`, or `manage_roles` on a
// wider role). Only the group's owner and platform administrators give or
// take back the role named "Owner".
struct RoleReach {
    bool every_key = false;
    bool owner_role = false;
    // Filled only when every_key is false; otherwise it stays empty and is not consulted.
    std::vector<std::string> keys;
    // A platform administrator who is not the group's owner, and whether
    // his own group role is admin: what that role does not cover he does
    // through his platform role.
    bool platform_admin = false;
    bool group_admin = false;
};

// A platform administrator outside the group is answered "admin" by the
// manage-roles check: his stored role tells the two apart (a failed read
// counts as no role).
bool holds_group_admin_role(Ctx& ctx, std::string_view group_id, std::int32_t user_id) {
    const auto role =
        check_read(kLog, "caller group role", [&] { return fetch_member_role(ctx.db(), group_id, user_id); });
    // The outer optional is empty after a failed read. A missing or NULL role does not equal
    // "admin" either, so each of these cases gives false.
    return role && *role == std::optional<std::string>("admin");
}

// Turns the answer of the manage-roles check into flags. An owner gets every key and the owner
// role; a group admin gets every key but not the owner role; a platform administrator gets both
// whatever his group role is. A plain member who passed through a custom role gets only the keys
// collected for him.
RoleReach require_role_reach(Ctx& ctx, std::string_view group_id, std::int32_t user_id) {
    const auto role = require_group_manage_roles(ctx, group_id, user_id);
    RoleReach reach;
    // The owner is left out on purpose: he acts through his group role even when he is also a
    // platform administrator, and the second look-up is skipped for him.
    reach.platform_admin = role != "owner" && is_platform_admin(ctx, user_id);
    reach.owner_role = role == "owner" || reach.platform_admin;
    reach.every_key = reach.owner_role || role == "admin";
    // A failed read gives an empty list, so the caller reaches only roles without keys.
    if (!reach.every_key) reach.keys = has_group_permission(ctx, group_id, user_id);
    // For a platform administrator the answer "admin" may stand for no membership at all, so his
    // stored role is read again. For anyone else the answer is the stored role itself.
    reach.group_admin = reach.platform_admin ? holds_group_admin_role(ctx, group_id, user_id) : role == "admin";
    return reach;
}

// Giving or taking back `role`: within the caller's group role, or through
// his platform role (a group admin gives no "Owner" role of his own right).
GroupPower power_over_assignment(const RoleReach& reach, const GroupCustomRole& role) {
    if (!reach.platform_admin) return GroupPower::GroupRole;
    if (reach.group_admin && role.name != kOwnerRoleName) return GroupPower::GroupRole;
    return GroupPower::PlatformRole;
}

// One key out of reach refuses the whole set. A caller holding manage_roles and manage_channels
// passes a role with manage_channels, but not one that adds manage_guild; an empty set passes.
void require_keys_within_reach(const RoleReach& reach, const std::vector<std::string>& keys) {
    if (reach.every_key) return;
    const bool held = std::all_of(keys.begin(), keys.end(),
                                  [&](const std::string& key) { return holds_permission_key(reach.keys, key); });
    if (!held) fail(std::string(kManageRolesRequired));
}

// The name check comes on top of the key check: a group admin reaches every key and is still
// refused the role named "Owner".
void require_assignable(const RoleReach& reach, const GroupCustomRole& role) {
    if (role.name == kOwnerRoleName && !reach.owner_role) fail(std::string(kManageRolesRequired));
    require_keys_within_reach(reach, role.permissions);
}

// An emoji of 1 to 4 characters is kept; anything else stores nothing.
std::optional<std::string> role_emoji(std::string_view input) {
    const auto emoji = trim_ws(input);
    // The length is counted in characters, not bytes, so one emoji of several bytes is not refused
    // for its encoding. Sequences count each of their code points.
    if (emoji.empty() || utf8_length(emoji) > kEmojiMax) return std::nullopt;
    return std::string(emoji);
}

// The role named by `roleId` and the caller's reach over its group.
std::pair<GroupCustomRole, RoleReach> check_role_change(Ctx& ctx, std::int32_t uid, std::int64_t role_id) {
    ctx.require_db();
    // Not fatal: if the tables cannot be prepared, the load that follows reports its own database
    // error.
    best_effort(kLog, "custom roles tables", [&] { ensure_custom_roles_tables(ctx); });
    // The role comes first because its row tells which group to check. The caller sends only the
    // role id, so he cannot name another group in which he has more rights.
    auto role = load_group_custom_role(ctx, role_id);
    auto reach = require_role_reach(ctx, role.group_id, uid);
    return {std::move(role), std::move(reach)};
}

struct RoleTargetArgs {
    std::int32_t target_user_id = 0;
    SessionToken token;
    std::int64_t role_id = 0;
};
constexpr std::string_view record_name(const RoleTargetArgs*) {
    return "RoleTargetArgs";
}
template <typename V, typename R>
requires same_record<R, RoleTargetArgs>
void visit(V& v, R& r) {
    v.field("targetUserId", r.target_user_id);
    v.field("token", r.token);
    v.field("roleId", r.role_id);
}

// Checks run from the caller's rights over the role to his power over the target, then to the
// target's membership. Only when all pass is the assignment written.
Nothing group_custom_role_assign(Ctx& ctx, const Caller& me, const RoleTargetArgs& r) {
    const auto target = r.target_user_id;
    const auto [role, reach] = check_role_change(ctx, me.user_id, r.role_id);
    require_assignable(reach, role);
    // Nobody needs power over himself, so a manager may take a role within his own reach without
    // this check.
    if (target != me.user_id) require_power_over_member(ctx, power_over_assignment(reach, role), me.user_id, target);
    const auto member =
        db_step(texts::kDatabaseErrorLabel, [&] { return ctx.db().query_one(kIsMember, role.group_id, target); });
    // The assignment table does not tie a row to a membership, so the check has to be made here.
    if (!member) fail("Cible non membre du groupe");
    require_target_account(ctx, target);
    db_step("Erreur assignation rôle ", [&] { ctx.db().exec(kAssign, role.group_id, target, role.id); });
    return nullptr;
}

// Unlike the assignment, this asks for no membership: a role left on someone who is no longer in
// the group can still be removed. Removing a role the target does not hold deletes no row and
// succeeds.
Nothing group_custom_role_unassign(Ctx& ctx, const Caller& me, const RoleTargetArgs& r) {
    const auto target = r.target_user_id;
    const auto [role, reach] = check_role_change(ctx, me.user_id, r.role_id);
    require_assignable(reach, role);
    if (target != me.user_id) require_power_over_member(ctx, power_over_assignment(reach, role), me.user_id, target);
    db_step("Erreur retrait rôle ", [&] { ctx.db().exec(kUnassign, role.id, target, role.group_id); });
    return nullptr;
}

struct RoleCreateArgs {
    std::string group_id;
    std::string name;
    std::string color;
    std::vector<std::string> permissions;
    std::optional<bool> auto_on_join;
    std::optional<std::string> emoji;
};
constexpr std::string_view record_name(const RoleCreateArgs*) {
    return "RoleCreateArgs";
}
template <typename V, typename R>
requires same_record<R, RoleCreateArgs>
void visit(V& v, R& r) {
    v.field("groupId", r.group_id);
    v.field("name", r.name);
    v.field("color", r.color);
    v.field("permissions", r.permissions);
    v.field("autoOnJoin", r.auto_on_join);
    v.field("emoji", r.emoji);
}

// Input is cleaned before the database is touched, and the reach is compared with the cleaned
// keys, so an unknown key is dropped rather than refused. The limit and the position are read
// after the rights check.
GroupCustomRole group_custom_role_create(Ctx& ctx, const Caller& me, const RoleCreateArgs& r) {
    const auto uid = me.user_id;
    const auto group_id = std::string(trim_ws(r.group_id));
    if (group_id.empty()) fail("Groupe manquant");
    const auto name = validate_role_name(r.name);
    const auto color = validate_role_color(r.color);
    const auto keys = normalize_permission_keys(r.permissions);
    const bool auto_on_join = r.auto_on_join.value_or(false);
    const auto& emoji_arg = r.emoji;
    ctx.require_db();
    best_effort(kLog, "custom roles tables", [&] { ensure_custom_roles_tables(ctx); });
    require_keys_within_reach(require_role_reach(ctx, group_id, uid), keys);
    // The result is empty when the count fails, and the limit is then not applied; an unreadable
    // count does not block creation.
    const auto count = best_effort(kLog, "role count", [&] {
        auto row = ctx.db().query_one(kCountRoles, group_id);
        return row ? row->i64(0) : std::int64_t{0};
    });
    // With 49 roles one more is accepted and makes 50; with 50 the request is refused.
    if (count && *count >= kRolesPerGroupMax) fail("Limite atteinte ({} rôles par groupe)", kRolesPerGroupMax);
    // Two optionals are unwrapped: the outer one is empty when the query failed, the inner one
    // when it gave no value. Both cases put the role at position 0.
    const auto position = best_effort(kLog, "role position",
                                      [&] {
                                          auto row = ctx.db().query_one(kNextPosition, group_id);
                                          return row ? row->opt_i32(0) : std::nullopt;
                                      })
                              .value_or(std::nullopt)
                              .value_or(0);
    const auto emoji = emoji_arg ? role_emoji(*emoji_arg) : std::nullopt;
    const auto inserted = role_step("Erreur création rôle ", [&] {
        return ctx.db().exec(kInsertRole, group_id, name, color, permission_keys_json(keys), position, auto_on_join,
                             emoji);
    });
    // Reading the row back answers the stored values, including the id the database gave.
    return load_group_custom_role(ctx, static_cast<std::int64_t>(inserted.last_insert_id));
}

// An absent field leaves the stored value as it is; a present one replaces it, after validation
// where there is one.
struct RoleUpdateArgs {
    SessionToken token;
    std::int64_t role_id = 0;
    std::optional<std::string> name;
    std::optional<std::string> color;
    std::optional<std::vector<std::string>> permissions;
    std::optional<std::int32_t> position;
    std::optional<bool> auto_on_join;
    std::optional<std::string> emoji;
};
constexpr std::string_view record_name(const RoleUpdateArgs*) {
    return "RoleUpdateArgs";
}
template <typename V, typename R>
requires same_record<R, RoleUpdateArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("roleId", r.role_id);
    v.field("name", r.name);
    v.field("color", r.color);
    v.field("permissions", r.permissions);
    v.field("position", r.position);
    v.field("autoOnJoin", r.auto_on_join);
    v.field("emoji", r.emoji);
}

// Merges the request into the loaded role and writes all six editable columns at once. Stored
// values that the request leaves out are written back as they were read, without being validated
// again.
GroupCustomRole group_custom_role_update(Ctx& ctx, const Caller& me, const RoleUpdateArgs& r) {
    const auto [role, reach] = check_role_change(ctx, me.user_id, r.role_id);
    const auto& name_arg = r.name;
    const auto& color_arg = r.color;
    const auto& keys_arg = r.permissions;
    const auto name = name_arg ? validate_role_name(*name_arg) : role.name;
    const auto color = color_arg ? validate_role_color(*color_arg) : role.color;
    const auto keys = keys_arg ? normalize_permission_keys(*keys_arg) : role.permissions;
    const auto position = r.position.value_or(role.position);
    const bool auto_on_join = r.auto_on_join.value_or(role.auto_on_join);
    const auto& emoji_arg = r.emoji;
    // An absent emoji keeps the old one, while an empty text or one over 4 characters clears it.
    const auto emoji = emoji_arg ? role_emoji(*emoji_arg) : role.emoji;
    // The role as it stands and as it would become both stay within reach.
    require_keys_within_reach(reach, role.permissions);
    // Checking only the new keys would let a manager strip a role above him. If it carries
    // manage_guild and he does not hold that key, he cannot edit it even to remove the key.
    require_keys_within_reach(reach, keys);
    // The write goes through role_step because a new name may collide with another role of the
    // group.
    role_step("Erreur mise à jour rôle ", [&] {
        ctx.db().exec(kUpdateRole, name, color, permission_keys_json(keys), position, auto_on_join, emoji, role.id);
    });
    return load_group_custom_role(ctx, role.id);
}

struct RoleIdArgs {
    SessionToken token;
    std::int64_t role_id = 0;
};
constexpr std::string_view record_name(const RoleIdArgs*) {
    return "RoleIdArgs";
}
template <typename V, typename R>
requires same_record<R, RoleIdArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("roleId", r.role_id);
}

Nothing group_custom_role_delete(Ctx& ctx, const Caller& me, const RoleIdArgs& r) {
    const auto [role, reach] = check_role_change(ctx, me.user_id, r.role_id);
    require_keys_within_reach(reach, role.permissions);
    // Both deletes share one transaction, so no assignment is left pointing at a removed role and
    // no role survives with its members stripped.
    auto tx = db_step("Erreur transaction ", [&] { return db::Transaction(ctx.db().acquire()); });
    db_step("Erreur suppression assignations ", [&] { tx->exec(kDeleteAssignments, role.id); });
    db_step("Erreur suppression rôle ", [&] { tx->exec(kDeleteRole, role.id); });
    db_step("Erreur commit ", [&] { tx.commit(); });
    return nullptr;
}

}  // namespace

const ModuleDescriptor& custom_role_changes_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_custom_role_assign", .fn = bind<group_custom_role_assign>(), .needs = Needs::Session},
        {.name = "group_custom_role_unassign", .fn = bind<group_custom_role_unassign>(), .needs = Needs::Session},
        {.name = "group_custom_role_create", .fn = bind<group_custom_role_create>(), .needs = Needs::Session},
        {.name = "group_custom_role_update", .fn = bind<group_custom_role_update>(), .needs = Needs::Session},
        {.name = "group_custom_role_delete", .fn = bind<group_custom_role_delete>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"group_custom_role_changes", kCommands};
    return kModule;
}

}  // namespace qzn
