#pragma once
// Group custom roles: named, coloured roles with permission keys that sit
// beside the fixed group role of a membership. This module owns their two
// tables, the permission-key vocabulary, the five default roles and their
// seeding, the auto-on-join grant, the validators, the role record and the
// manage-roles check.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

// Every permission key a custom role may hold. The first 16 are the keys of
// the default Owner role, in its stored order.
inline constexpr std::array<std::string_view, 18> kGroupPermissionKeys = {
    "manage_channels", "manage_messages",  "manage_roles",         "kick_members",          "ban_members",
    "invite_create",   "send_messages",    "connect_voice",        "speak_voice",           "stream_voice",
    "use_emoji",       "pin_messages",     "read_message_history", "create_forum_category", "create_channel_category",
    "manage_guild",    "mention_everyone", "use_external_emoji",
};

inline constexpr std::string_view kNotGroupMember = "Tu n'es pas membre de ce groupe";
inline constexpr std::string_view kManageRolesRequired = "Permission insuffisante (manage_roles requis)";

// One of the five roles a group receives when it has none.
struct DefaultCustomRole {
    std::string_view name;
    std::string_view emoji;
    std::string_view color;
    std::int32_t position;
    bool auto_on_join;
    std::span<const std::string_view> keys;  // in stored order
};

inline constexpr std::array<std::string_view, 9> kModeratorRoleKeys = {
    "manage_messages", "kick_members", "invite_create", "send_messages",        "connect_voice",
    "speak_voice",     "use_emoji",    "pin_messages",  "read_message_history",
};
inline constexpr std::array<std::string_view, 6> kMemberRoleKeys = {
    "invite_create", "send_messages", "connect_voice", "speak_voice", "use_emoji", "read_message_history",
};
inline constexpr std::array<std::string_view, 3> kNewcomerRoleKeys = {
    "send_messages",
    "connect_voice",
    "read_message_history",
};

inline constexpr std::string_view kOwnerRoleName = "Owner";

// The default roles, in insertion order. Owner holds the first 16 keys,
// Admin the first 15 (all but `manage_guild`).
inline constexpr std::array<DefaultCustomRole, 5> DEFAULT_CUSTOM_ROLES = {{
    {kOwnerRoleName, "\U0001F451", "#f59e0b", 0, false, std::span(kGroupPermissionKeys).first(16)},
    {"Admin", "\U0001F6E1\uFE0F", "#ef4444", 10, false, std::span(kGroupPermissionKeys).first(15)},
    {"Modérateur", "\u2696\uFE0F", "#22c55e", 20, false, kModeratorRoleKeys},
    {"Membre", "\U0001F464", "#9ca3af", 30, false, kMemberRoleKeys},
    {"Nouvel arrivant", "\U0001F331", "#38bdf8", 40, true, kNewcomerRoleKeys},
}};

// One custom role as the front end sees it: exactly these nine keys, in
// this order, in camelCase.
struct GroupCustomRole {
    std::int64_t id = 0;
    std::string group_id;
    std::string name;
    std::string color;
    std::vector<std::string> permissions;  // as stored, neither filtered nor sorted
    std::int32_t position = 0;
    std::int64_t member_count = 0;
    bool auto_on_join = false;
    std::optional<std::string> emoji;
};
constexpr std::string_view record_name(const GroupCustomRole*) {
    return "GroupCustomRole";
}
template <typename V, typename R>
requires same_record<R, GroupCustomRole>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("groupId", r.group_id);
    v.field("name", r.name);
    v.field("color", r.color);
    v.field("permissions", r.permissions);
    v.field("position", r.position);
    v.field("memberCount", r.member_count);
    v.field("autoOnJoin", r.auto_on_join);
    v.field("emoji", r.emoji);
}

// A role read from a row (id, group_id, name, color, permissions_json,
// position, auto_on_join, emoji, member_count), each unreadable column
// giving its fall-back value.
GroupCustomRole read_group_custom_role(const db::Row& row);

// The keys of the default Owner role as stored (a compact JSON array).
std::string owner_role_permissions_json();
// A key list as stored: a compact JSON array in the given order.
std::string permission_keys_json(const std::vector<std::string>& keys);

// Creates `group_custom_roles` and `group_member_custom_roles` and repairs an
// older role table (missing columns, duplicate names), once per process.
// Throws CommandError when a table cannot be created; callers that only need
// the tables when they exist run it through best_effort.
void ensure_custom_roles_tables(Ctx& ctx);

// Gives a group without any custom role the five default roles and gives the
// Owner role to the group's owner. Never fails (failures are logged).
void seed_default_custom_roles(Ctx& ctx, std::string_view group_id);

// Gives a member every auto-on-join role of the group, on the caller's
// connection (inside its transaction). Throws the database error.
void assign_auto_on_join_roles(db::Connection& conn, std::string_view group_id, std::int32_t user_id);

// Removes every custom role a member holds in the group (kick, ban).
void remove_member_custom_roles(db::Connection& conn, std::string_view group_id, std::int32_t user_id);

// The sorted, duplicate-free keys the user's custom roles grant in the
// group; the fixed group role plays no part. A failed read answers an empty
// list; a database server that is down or silent passes on. Callers test
// for the key they need.
std::vector<std::string> has_group_permission(Ctx& ctx, std::string_view group_id, std::int32_t user_id);
std::vector<std::string> has_group_permission(db::Connection& conn, std::string_view group_id, std::int32_t user_id);
// The keys a role's stored `permissions_json` grants (the strings of its
// JSON array; anything else grants nothing).
std::vector<std::string> role_permission_keys(std::string_view permissions_json);
// Whether `key` is in a list answered by has_group_permission.
bool holds_permission_key(const std::vector<std::string>& keys, std::string_view key);

// The group's roles with their member counts, by position then id; fails
// with "Erreur lecture rôles : {e}".
std::vector<GroupCustomRole> list_group_custom_roles(Ctx& ctx, std::string_view group_id);

// One role by id with its member count; fails with "Rôle introuvable" or
// the database error.
GroupCustomRole load_group_custom_role(Ctx& ctx, std::int64_t role_id);

// Validators of a role's name, colour and key list. The first two answer
// the value to store or fail with the French sentence; the third keeps the
// known keys (exact case), sorted, without duplicates.
std::string validate_role_name(std::string_view input);
std::string validate_role_color(std::string_view input);
std::vector<std::string> normalize_permission_keys(const std::vector<std::string>& keys);

// Passes a group owner or admin, a platform administrator, or a member whose
// custom role grants `manage_roles`, answering the caller's group role
// ("admin" for a platform administrator outside the group); otherwise fails
// with the French refusal. Callers make sure the tables exist first.
std::string require_group_manage_roles(Ctx& ctx, std::string_view group_id, std::int32_t user_id);

const ModuleDescriptor& custom_roles_module();

}  // namespace qzn
