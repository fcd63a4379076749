#pragma once
// Group custom roles: named, coloured roles with permission keys that sit
// beside the fixed group role of a membership. This module owns their two
// tables, the permission-key vocabulary, the five default roles and their
// seeding, the auto-on-join grant, the validators, the role record and the
// manage-roles check.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"

namespace qzn {

// Every permission key a custom role may hold. The first 16 are the keys of
// the default Owner role, in its stored order.
inline constexpr std::array<std::string_view, 18> kGroupPermissionKeys = {
    "manage_channels", "manage_messages",  "manage_roles",         "kick_members",          "ban_members",
    "invite_create",   "send_messages",    "connect_voice",        "speak_voice",           "stream_voice",
    "use_emoji",       "pin_messages",     "read_message_history", "create_forum_category", "create_channel_category",
    "manage_guild",    "mention_everyone", "use_external_emoji",
};

// The keys of the default Owner role as stored (a compact JSON array).
std::string owner_role_permissions_json();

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
// group; empty when they cannot be read.
std::vector<std::string> custom_role_permission_keys(Ctx& ctx, std::string_view group_id, std::int32_t user_id);

// The group's roles as `GroupCustomRole` records, by position then id; fails
// with "Erreur lecture rôles : {e}".
json list_group_custom_roles(Ctx& ctx, std::string_view group_id);
json custom_role_json(const db::Row& row);

// Validators of a role's name, colour and key list. The first two answer
// the value to store or fail with the French sentence.
std::string validate_role_name(std::string_view input);
std::string validate_role_color(std::string_view input);
std::vector<std::string> normalize_permission_keys(const std::vector<std::string>& keys);

// Passes a group owner or admin, a platform administrator, or a member whose
// custom role grants `manage_roles`; fails with the French refusal.
void require_group_manage_roles(Ctx& ctx, std::string_view group_id, std::int32_t user_id);

const ModuleDescriptor& custom_roles_module();

}  // namespace qzn
