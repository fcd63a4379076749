#include "groups/custom_roles.hpp"

#include <algorithm>

#include "accounts/staff_roles.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "core/texts.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"group-roles"};

// The emoji column comes last: older tables got it from a later change.
constexpr std::string_view kCreateRoles =
    "CREATE TABLE IF NOT EXISTS `group_custom_roles` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`group_id` VARCHAR(100) NOT NULL, "
    "`name` VARCHAR(60) NOT NULL, "
    "`color` VARCHAR(20) NOT NULL DEFAULT '#9ca3af', "
    "`permissions_json` TEXT NOT NULL, "
    "`position` INT NOT NULL DEFAULT 0, "
    "`auto_on_join` TINYINT(1) NOT NULL DEFAULT 0, "
    "`created_at` TIMESTAMP NULL DEFAULT CURRENT_TIMESTAMP, "
    "`emoji` VARCHAR(16) NULL, "
    "PRIMARY KEY (`id`), "
    "UNIQUE KEY `uniq_gcr_group_name` (`group_id`, `name`), "
    "KEY `idx_gcr_group` (`group_id`), "
    "KEY `idx_gcr_auto` (`group_id`, `auto_on_join`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";
constexpr std::string_view kCreateAssignments =
    "CREATE TABLE IF NOT EXISTS `group_member_custom_roles` ("
    "`group_id` VARCHAR(100) NOT NULL, "
    "`user_id` INT NOT NULL, "
    "`role_id` BIGINT NOT NULL, "
    "`assigned_at` TIMESTAMP NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`group_id`, `user_id`, `role_id`), "
    "KEY `idx_gmcr_role` (`role_id`), "
    "KEY `idx_gmcr_member` (`group_id`, `user_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";
constexpr std::string_view kCountRoleColumn =
    "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
    "'group_custom_roles' AND COLUMN_NAME = ?";
constexpr std::string_view kAddAutoOnJoin =
    "ALTER TABLE `group_custom_roles` ADD COLUMN `auto_on_join` TINYINT(1) NOT NULL DEFAULT 0";
constexpr std::string_view kAddEmoji = "ALTER TABLE `group_custom_roles` ADD COLUMN `emoji` VARCHAR(16) NULL";
constexpr std::string_view kCountNameIndex =
    "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
    "'group_custom_roles' AND INDEX_NAME = 'uniq_gcr_group_name'";
constexpr std::string_view kDeleteNamesakes =
    "DELETE r1 FROM group_custom_roles r1 JOIN group_custom_roles r2 ON r1.group_id = r2.group_id AND r1.name = "
    "r2.name AND r1.id > r2.id";
constexpr std::string_view kDeleteOrphanAssignments =
    "DELETE a FROM group_member_custom_roles a LEFT JOIN group_custom_roles r ON r.id = a.role_id WHERE r.id IS "
    "NULL";
constexpr std::string_view kAddNameIndex =
    "ALTER TABLE `group_custom_roles` ADD UNIQUE KEY `uniq_gcr_group_name` (`group_id`, `name`)";

constexpr std::string_view kCountGroupRoles = "SELECT COUNT(*) FROM group_custom_roles WHERE group_id = ?";
constexpr std::string_view kInsertRole =
    "INSERT IGNORE INTO group_custom_roles (group_id, name, color, permissions_json, position, auto_on_join, emoji) "
    "VALUES (?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kOwnerRoleId =
    "SELECT id FROM group_custom_roles WHERE group_id = ? AND name = 'Owner' LIMIT 1";
constexpr std::string_view kGroupOwner =
    "SELECT user_id FROM group_members WHERE group_id = ? AND role = 'owner' LIMIT 1";
constexpr std::string_view kGrantRole =
    "INSERT IGNORE INTO group_member_custom_roles (group_id, user_id, role_id) VALUES (?, ?, ?)";
constexpr std::string_view kAutoOnJoinRoles =
    "SELECT id FROM group_custom_roles WHERE group_id = ? AND COALESCE(auto_on_join, 0) = 1";
constexpr std::string_view kDeleteMemberRoles =
    "DELETE FROM group_member_custom_roles WHERE group_id = ? AND user_id = ?";
constexpr std::string_view kMemberRoleKeys =
    "SELECT r.permissions_json FROM group_member_custom_roles a JOIN group_custom_roles r ON r.id = a.role_id "
    "WHERE a.group_id = ? AND a.user_id = ?";
constexpr std::string_view kListRoles =
    "SELECT r.id, r.group_id, r.name, r.color, r.permissions_json, r.position, COALESCE(r.auto_on_join, 0) AS "
    "auto_on_join, r.emoji, (SELECT COUNT(*) FROM group_member_custom_roles a WHERE a.role_id = r.id) AS "
    "member_count FROM group_custom_roles r WHERE r.group_id = ? ORDER BY r.position ASC, r.id ASC";
constexpr std::string_view kMemberRole = "SELECT role FROM group_members WHERE group_id = ? AND user_id = ? LIMIT 1";
constexpr std::string_view kHoldsManageRoles =
    "SELECT 1 FROM group_member_custom_roles a JOIN group_custom_roles r ON r.id = a.role_id WHERE a.group_id = ? "
    "AND a.user_id = ? AND JSON_SEARCH(r.permissions_json, 'one', 'manage_roles') IS NOT NULL LIMIT 1";

constexpr std::string_view kDefaultColor = "#9ca3af";
constexpr std::size_t kRoleNameMax = 60;

struct DefaultRole {
    std::string_view name;
    std::string_view emoji;
    std::string_view color;
    std::int32_t position;
    bool auto_on_join;
    std::vector<std::string_view> keys;
};

const std::vector<DefaultRole>& default_custom_roles() {
    static const std::vector<DefaultRole> roles = {
        {"Owner", "\U0001F451", "#f59e0b", 0, false, {kGroupPermissionKeys.begin(), kGroupPermissionKeys.begin() + 16}},
        {"Admin",
         "\U0001F6E1\uFE0F",
         "#ef4444",
         10,
         false,
         {kGroupPermissionKeys.begin(), kGroupPermissionKeys.begin() + 15}},
        {"Modérateur",
         "\u2696\uFE0F",
         "#22c55e",
         20,
         false,
         {"manage_messages", "kick_members", "invite_create", "send_messages", "connect_voice", "speak_voice",
          "use_emoji", "pin_messages", "read_message_history"}},
        {"Membre",
         "\U0001F464",
         "#9ca3af",
         30,
         false,
         {"invite_create", "send_messages", "connect_voice", "speak_voice", "use_emoji", "read_message_history"}},
        {"Nouvel arrivant",
         "\U0001F331",
         "#38bdf8",
         40,
         true,
         {"send_messages", "connect_voice", "read_message_history"}},
    };
    return roles;
}

std::string keys_json(const std::vector<std::string_view>& keys) {
    json out = json::array();
    for (auto key : keys) out.push_back(key);
    return out.dump();
}

// The keys of a stored `permissions_json`: texts of a JSON array; anything
// else reads as no key.
std::vector<std::string> parse_keys(std::string_view text) {
    std::vector<std::string> out;
    const auto parsed = json::parse(text, nullptr, false);
    if (!parsed.is_array()) return out;
    for (const auto& item : parsed)
        if (item.is_string()) out.push_back(item.get<std::string>());
    return out;
}

std::int64_t count_or_zero(Ctx& ctx, std::string_view label, std::string_view sql, std::string_view arg) {
    return best_effort(kLog, label,
                       [&] {
                           auto row = ctx.db().query_one(sql, arg);
                           return row ? row->i64(0) : std::int64_t{0};
                       })
        .value_or(0);
}

void repair_role_names(Ctx& ctx, db::Connection& conn) {
    const auto indexed = best_effort(kLog, "uniq_gcr_group_name probe", [&] {
                             auto row = conn.query_one(kCountNameIndex);
                             return row ? row->i64(0) : std::int64_t{0};
                         }).value_or(0);
    if (indexed > 0) return;
    (void)ctx;
    best_effort(kLog, "group_custom_roles namesakes", [&] { conn.exec_text(kDeleteNamesakes); });
    best_effort(kLog, "group_member_custom_roles orphans", [&] { conn.exec_text(kDeleteOrphanAssignments); });
    best_effort(kLog, "uniq_gcr_group_name add", [&] { exec_schema_change(conn, kAddNameIndex); });
}

json group_custom_role_seed_defaults(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto group_id = std::string(trim_ws(a.str("groupId")));
    const auto uid = require_session(ctx, token);
    if (group_id.empty()) fail("Groupe manquant");
    ctx.require_db();
    require_group_manage_roles(ctx, group_id, uid);
    seed_default_custom_roles(ctx, group_id);
    return list_group_custom_roles(ctx, group_id);
}

}  // namespace

std::string owner_role_permissions_json() {
    return keys_json(default_custom_roles().front().keys);
}

void ensure_custom_roles_tables(Ctx& ctx) {
    ensure_once(ctx, "group_custom_roles", [&] {
        auto conn = ctx.db().acquire();
        db_step("group_custom_roles create", [&] { conn->exec_text(kCreateRoles); });
        for (const auto& [column, add] : {std::pair{"auto_on_join", kAddAutoOnJoin}, std::pair{"emoji", kAddEmoji}}) {
            const auto present = best_effort(kLog, "group_custom_roles probe", [&] {
                                     auto row = conn->query_one(kCountRoleColumn, column);
                                     return row ? row->i64(0) : std::int64_t{0};
                                 }).value_or(0);
            if (present == 0) db_step("ALTER group_custom_roles", [&] { exec_schema_change(*conn, add); });
        }
        repair_role_names(ctx, *conn);
        db_step("group_member_custom_roles create", [&] { conn->exec_text(kCreateAssignments); });
    });
}

void seed_default_custom_roles(Ctx& ctx, std::string_view group_id) {
    if (!best_effort(kLog, "custom roles tables", [&] { ensure_custom_roles_tables(ctx); })) return;
    if (count_or_zero(ctx, "custom roles count", kCountGroupRoles, group_id) > 0) return;
    for (const auto& role : default_custom_roles()) {
        best_effort(kLog, "seed role", [&] {
            ctx.db().exec(kInsertRole, group_id, role.name, role.color, keys_json(role.keys), role.position,
                          role.auto_on_join, role.emoji);
        });
    }
    const auto owner_role = best_effort(kLog, "seed owner role", [&] {
                                auto row = ctx.db().query_one(kOwnerRoleId, group_id);
                                return row ? row->opt_i64(0) : std::nullopt;
                            }).value_or(std::nullopt);
    if (!owner_role) return;
    const auto owner = best_effort(kLog, "seed group owner", [&] {
                           auto row = ctx.db().query_one(kGroupOwner, group_id);
                           return row ? row->opt_i32(0) : std::nullopt;
                       }).value_or(std::nullopt);
    if (!owner) return;
    best_effort(kLog, "seed owner grant", [&] { ctx.db().exec(kGrantRole, group_id, *owner, *owner_role); });
}

void assign_auto_on_join_roles(db::Connection& conn, std::string_view group_id, std::int32_t user_id) {
    for (const auto& row : conn.query(kAutoOnJoinRoles, group_id)) conn.exec(kGrantRole, group_id, user_id, row.i64(0));
}

void remove_member_custom_roles(db::Connection& conn, std::string_view group_id, std::int32_t user_id) {
    conn.exec(kDeleteMemberRoles, group_id, user_id);
}

std::vector<std::string> custom_role_permission_keys(Ctx& ctx, std::string_view group_id, std::int32_t user_id) {
    std::vector<std::string> keys;
    best_effort(kLog, "custom role keys", [&] {
        ensure_custom_roles_tables(ctx);
        for (const auto& row : ctx.db().query(kMemberRoleKeys, group_id, user_id)) {
            for (auto& key : parse_keys(row.str(0))) keys.push_back(std::move(key));
        }
    });
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

json custom_role_json(const db::Row& row) {
    json out = json::object();
    out["id"] = i64_or(row, "id");
    out["groupId"] = str_or(row, "group_id");
    out["name"] = str_or(row, "name");
    out["color"] = str_or(row, "color", kDefaultColor);
    out["permissions"] = parse_keys(str_or(row, "permissions_json"));
    out["position"] = i32_or(row, "position");
    out["memberCount"] = i64_or(row, "member_count");
    out["autoOnJoin"] = i64_or(row, "auto_on_join") != 0;
    out["emoji"] = text_or_null(row, "emoji");
    return out;
}

json list_group_custom_roles(Ctx& ctx, std::string_view group_id) {
    const auto rows = db_step("Erreur lecture rôles ", [&] { return ctx.db().query(kListRoles, group_id); });
    json out = json::array();
    for (const auto& row : rows) out.push_back(custom_role_json(row));
    return out;
}

std::string validate_role_name(std::string_view input) {
    const auto name = trim_ws(input);
    if (name.empty()) fail("Le nom du rôle est obligatoire");
    if (utf8_length(name) > kRoleNameMax) fail("Le nom du rôle ne peut pas dépasser {} caractères", kRoleNameMax);
    return std::string(name);
}

std::string validate_role_color(std::string_view input) {
    const auto color = trim_ws(input);
    if (color.empty()) return std::string(kDefaultColor);
    if (color.front() != '#' || (color.size() != 4 && color.size() != 7))
        fail("Couleur invalide (format #RGB ou #RRGGBB attendu)");
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    if (!std::all_of(color.begin() + 1, color.end(), hex)) fail("Couleur invalide (caractères hexadécimaux attendus)");
    return std::string(color);
}

std::vector<std::string> normalize_permission_keys(const std::vector<std::string>& keys) {
    std::vector<std::string> out;
    for (const auto& key : keys)
        if (std::find(kGroupPermissionKeys.begin(), kGroupPermissionKeys.end(), key) != kGroupPermissionKeys.end())
            out.push_back(key);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void require_group_manage_roles(Ctx& ctx, std::string_view group_id, std::int32_t user_id) {
    const auto row =
        db_step(texts::kDatabaseErrorLabel, [&] { return ctx.db().query_one(kMemberRole, group_id, user_id); });
    const auto role = row ? row->opt_str(0).value_or("member") : std::string();
    if (role == "owner" || role == "admin") return;
    if (is_platform_admin(ctx, user_id)) return;
    if (!row) fail("Tu n'es pas membre de ce groupe");
    best_effort(kLog, "custom roles tables", [&] { ensure_custom_roles_tables(ctx); });
    const auto grant =
        db_step(texts::kDatabaseErrorLabel, [&] { return ctx.db().query_one(kHoldsManageRoles, group_id, user_id); });
    if (!grant) fail("Permission insuffisante (manage_roles requis)");
}

const ModuleDescriptor& custom_roles_module() {
    static constexpr CommandBinding kCommands[] = {
        {"group_custom_role_seed_defaults", group_custom_role_seed_defaults},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_custom_roles_tables", ensure_custom_roles_tables}};
    static constexpr ModuleDescriptor kModule{"group_custom_roles", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
