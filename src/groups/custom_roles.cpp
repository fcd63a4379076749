/*
 * Keeps the custom-role tables, their default roles and the look-ups that other group code uses to
 * learn which permission keys a member holds. ensure_custom_roles_tables prepares the schema once,
 * and listing a group's roles also seeds the defaults and restores the "Owner" role before
 * reading. Keys are stored as a JSON array of texts and read back through parse_keys, which takes
 * anything malformed as no key. Permission reads that fail grant nothing, while most of the
 * preparation steps are best effort and let the command go on.
 */
#include "groups/custom_roles.hpp"

#include <algorithm>
#include <span>

#include "accounts/staff_roles.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "groups/group_authority.hpp"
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
// The primary key makes a repeated grant harmless under INSERT IGNORE. role_id has an index but no
// foreign key, so deleting a role does not remove its assignments by itself.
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
// Keeps the oldest of each set of namesakes: among ids 3, 7 and 9 with the same group and name, 7
// and 9 go because a smaller id exists, and 3 stays.
constexpr std::string_view kDeleteNamesakes =
    "DELETE r1 FROM group_custom_roles r1 JOIN group_custom_roles r2 ON r1.group_id = r2.group_id AND r1.name = "
    "r2.name AND r1.id > r2.id";
// Removes assignments whose role is gone, including those that pointed at a namesake just deleted.
constexpr std::string_view kDeleteOrphanAssignments =
    "DELETE a FROM group_member_custom_roles a LEFT JOIN group_custom_roles r ON r.id = a.role_id WHERE r.id IS "
    "NULL";
constexpr std::string_view kAddNameIndex =
    "ALTER TABLE `group_custom_roles` ADD UNIQUE KEY `uniq_gcr_group_name` (`group_id`, `name`)";

constexpr std::string_view kCountGroupRoles = "SELECT COUNT(*) FROM group_custom_roles WHERE group_id = ?";
// IGNORE relies on the unique key on group and name: a role whose name is already taken is left as
// it stands, with its edited colour and keys.
constexpr std::string_view kInsertCustomRole =
    "INSERT IGNORE INTO group_custom_roles (group_id, name, color, permissions_json, position, auto_on_join, emoji) "
    "VALUES (?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kOwnerRoleId =
    "SELECT id FROM group_custom_roles WHERE group_id = ? AND name = 'Owner' LIMIT 1";
constexpr std::string_view kGroupOwner =
    "SELECT user_id FROM group_members WHERE group_id = ? AND role = 'owner' LIMIT 1";
constexpr std::string_view kGrantRole =
    "INSERT IGNORE INTO group_member_custom_roles (group_id, user_id, role_id) VALUES (?, ?, ?)";
// A NULL flag counts as off.
constexpr std::string_view kAutoOnJoinRoles =
    "SELECT id FROM group_custom_roles WHERE group_id = ? AND COALESCE(auto_on_join, 0) = 1";
constexpr std::string_view kDeleteMemberRoles =
    "DELETE FROM group_member_custom_roles WHERE group_id = ? AND user_id = ?";
constexpr std::string_view kHeldRoleKeys =
    "SELECT r.permissions_json FROM group_member_custom_roles a JOIN group_custom_roles r ON r.id = a.role_id "
    "WHERE a.group_id = ? AND a.user_id = ?";
// The id breaks ties, so roles that share a position keep a stable order. The member count is
// taken per role in the same query.
constexpr std::string_view kListRoles =
    "SELECT r.id, r.group_id, r.name, r.color, r.permissions_json, r.position, COALESCE(r.auto_on_join, 0) AS "
    "auto_on_join, r.emoji, (SELECT COUNT(*) FROM group_member_custom_roles a WHERE a.role_id = r.id) AS "
    "member_count FROM group_custom_roles r WHERE r.group_id = ? ORDER BY r.position ASC, r.id ASC";
constexpr std::string_view kSelectMemberGroupRole =
    "SELECT role FROM group_members WHERE group_id = ? AND user_id = ? LIMIT 1";
constexpr std::string_view kHoldsManageRoles =
    "SELECT 1 FROM group_member_custom_roles a JOIN group_custom_roles r ON r.id = a.role_id WHERE a.group_id = ? "
    "AND a.user_id = ? AND JSON_SEARCH(r.permissions_json, 'one', 'manage_roles') IS NOT NULL LIMIT 1";

constexpr std::string_view kLoadRole =
    "SELECT id, group_id, name, color, permissions_json, position, COALESCE(auto_on_join, 0) AS auto_on_join, emoji "
    "FROM group_custom_roles WHERE id = ? LIMIT 1";
constexpr std::string_view kCountRoleMembers = "SELECT COUNT(*) FROM group_member_custom_roles WHERE role_id = ?";

constexpr std::string_view kIsCustomRoleGroupMember =
    "SELECT 1 FROM group_members WHERE group_id = ? AND user_id = ? LIMIT 1";
constexpr std::string_view kMemberRoleIds =
    "SELECT role_id FROM group_member_custom_roles WHERE group_id = ? AND user_id = ?";

constexpr std::string_view kDefaultColor = "#9ca3af";
constexpr std::size_t kRoleNameMax = 60;

// Serves the default roles, whose keys are string views; permission_keys_json does the same for
// owned strings.
std::string keys_json(std::span<const std::string_view> keys) {
    json out = json::array();
    for (auto key : keys) out.push_back(key);
    return out.dump();
}

// The keys of a stored `permissions_json`: texts of a JSON array; anything
// else reads as no key.
std::vector<std::string> parse_keys(std::string_view text) {
    std::vector<std::string> out;
    // With exceptions turned off, text that does not parse gives a discarded value. That value is
    // not an array, so the list stays empty.
    const auto parsed = json::parse(text, nullptr, false);
    if (!parsed.is_array()) return out;
    for (const auto& item : parsed)
        if (item.is_string()) out.push_back(item.get<std::string>());
    return out;
}

// Answers 0 both when the query fails and when it gives no row, so a caller cannot tell a failure
// from an empty group.
std::int64_t count_or_zero(Ctx& ctx, std::string_view label, std::string_view sql, std::string_view arg) {
    return best_effort(kLog, label,
                       [&] {
                           auto row = ctx.db().query_one(sql, arg);
                           return row ? row->i64(0) : std::int64_t{0};
                       })
        .value_or(0);
}

// Gives an older table the unique key on group and name that a newly created one already has.
// Without that key INSERT IGNORE would add a second copy of a role instead of skipping it.
void repair_role_names(Ctx& ctx, db::Connection& conn) {
    const auto indexed = best_effort(kLog, "uniq_gcr_group_name probe", [&] {
                             auto row = conn.query_one(kCountNameIndex);
                             return row ? row->i64(0) : std::int64_t{0};
                         }).value_or(0);
    // The key present means that there can be no namesakes. A failed probe reads as 0 and the
    // repair is attempted.
    if (indexed > 0) return;
    (void)ctx;
    // The order matters: the database refuses a unique key while duplicates remain, and the
    // deletions are what create new orphans. Each step is tried even if the one before it failed.
    best_effort(kLog, "group_custom_roles namesakes", [&] { conn.exec_text(kDeleteNamesakes); });
    best_effort(kLog, "group_member_custom_roles orphans", [&] { conn.exec_text(kDeleteOrphanAssignments); });
    best_effort(kLog, "uniq_gcr_group_name add", [&] { exec_schema_change(conn, kAddNameIndex); });
}

// Gives the group's owner the role named "Owner", when both exist.
void grant_owner_role(Ctx& ctx, std::string_view group_id) {
    // The lambda itself answers an optional, so best_effort wraps it in a second one; value_or
    // folds a failed query and a missing role into the same empty result.
    const auto owner_role = best_effort(kLog, "owner role", [&] {
                                auto row = ctx.db().query_one(kOwnerRoleId, group_id);
                                return row ? row->opt_i64(0) : std::nullopt;
                            }).value_or(std::nullopt);
    if (!owner_role) return;
    const auto owner = best_effort(kLog, "group owner", [&] {
                           auto row = ctx.db().query_one(kGroupOwner, group_id);
                           return row ? row->opt_i32(0) : std::nullopt;
                       }).value_or(std::nullopt);
    if (!owner) return;
    // Granting it again to an owner who already holds it does nothing.
    best_effort(kLog, "owner grant", [&] { ctx.db().exec(kGrantRole, group_id, *owner, *owner_role); });
}

// A group always has a role named "Owner" held by its owner: one renamed or
// deleted comes back, with the 16 keys, at the next listing.
void repair_owner_role(Ctx& ctx, std::string_view group_id) {
    // The first default role must stay the one named "Owner", because grant_owner_role then looks
    // the role up by that name.
    const auto& owner = DEFAULT_CUSTOM_ROLES.front();
    // An existing "Owner" makes this insert do nothing. After a rename the name is free again, so
    // a new role is inserted and the renamed one stays beside it.
    best_effort(kLog, "owner role repair", [&] {
        ctx.db().exec(kInsertCustomRole, group_id, owner.name, owner.color, keys_json(owner.keys), owner.position,
                      owner.auto_on_join, owner.emoji);
    });
    grant_owner_role(ctx, group_id);
}

// What both list commands check first: the tables and the caller's
// membership of the trimmed group id. Answers that id.
std::string check_role_list(Ctx& ctx, std::int32_t uid, std::string_view raw_group_id) {
    auto group_id = std::string(trim_ws(raw_group_id));
    ctx.require_db();
    best_effort(kLog, "custom roles tables", [&] { ensure_custom_roles_tables(ctx); });
    // The query reads only the membership table, so it can answer even if the custom-role tables
    // could not be prepared.
    const auto member = db_step(texts::kDatabaseErrorLabel,
                                [&] { return ctx.db().query_one(kIsCustomRoleGroupMember, group_id, uid); });
    if (!member) fail(std::string(kNotGroupMember));
    return group_id;
}

// A listing that may write first. Membership is checked before anything is seeded, so an outsider
// cannot cause roles to be created in a group.
std::vector<GroupCustomRole> group_custom_role_list(Ctx& ctx, const Caller& me, const TokenGroupArgs& r) {
    const auto group_id = check_role_list(ctx, me.user_id, r.group_id);
    seed_default_custom_roles(ctx, group_id);
    // Still needed after the seeding, which leaves early when the group has at least one role and
    // so would not bring back a lost "Owner".
    repair_owner_role(ctx, group_id);
    return list_group_custom_roles(ctx, group_id);
}

struct MemberRolesArgs {
    std::int32_t target_user_id = 0;
    SessionToken token;
    std::string group_id;
};
constexpr std::string_view record_name(const MemberRolesArgs*) {
    return "MemberRolesArgs";
}
template <typename V, typename R>
requires same_record<R, MemberRolesArgs>
void visit(V& v, R& r) {
    v.field("targetUserId", r.target_user_id);
    v.field("token", r.token);
    v.field("groupId", r.group_id);
}

// Membership is required of the caller only. A target without roles in the group gives an empty
// list, not an error.
std::vector<std::int64_t> group_member_custom_roles_list(Ctx& ctx, const Caller& me, const MemberRolesArgs& r) {
    const auto target = r.target_user_id;
    const auto group_id = check_role_list(ctx, me.user_id, r.group_id);
    const auto rows =
        db_step(texts::kDatabaseErrorLabel, [&] { return ctx.db().query(kMemberRoleIds, group_id, target); });
    std::vector<std::int64_t> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(row.i64(0));
    return out;
}

std::vector<GroupCustomRole> group_custom_role_seed_defaults(Ctx& ctx, const Caller& me, const TokenGroupArgs& r) {
    const auto group_id = std::string(trim_ws(r.group_id));
    const auto uid = me.user_id;
    if (group_id.empty()) fail("Groupe manquant");
    ctx.require_db();
    // Seeding by command needs the right to manage roles, while the plain listing asks only for
    // membership.
    require_group_manage_roles(ctx, group_id, uid);
    // A group that already has roles is left alone, and the command then just answers its current
    // list.
    seed_default_custom_roles(ctx, group_id);
    return list_group_custom_roles(ctx, group_id);
}

}  // namespace

std::string owner_role_permissions_json() {
    return keys_json(DEFAULT_CUSTOM_ROLES.front().keys);
}

// The steps run on one connection, in order. A failed creation or column addition fails the
// caller, while the probes and the name repair are best effort.
void ensure_custom_roles_tables(Ctx& ctx) {
    ensure_once(ctx, "group_custom_roles", [&] {
        auto conn = ctx.db().acquire();
        db_step("group_custom_roles create", [&] { exec_schema_change(*conn, kCreateRoles); });
        for (const auto& [column, add] : {std::pair{"auto_on_join", kAddAutoOnJoin}, std::pair{"emoji", kAddEmoji}}) {
            const auto present = best_effort(kLog, "group_custom_roles probe", [&] {
                                     auto row = conn->query_one(kCountRoleColumn, column);
                                     return row ? row->i64(0) : std::int64_t{0};
                                 }).value_or(0);
            // A probe that failed also reads as 0, so the column addition is attempted and its own
            // error, if any, is the one reported.
            if (present == 0) db_step("ALTER group_custom_roles", [&] { exec_schema_change(*conn, add); });
        }
        // This runs before the assignments table is created. On a new database the roles table was
        // just created with its unique key, so the repair returns at once and does not need the
        // other table.
        repair_role_names(ctx, *conn);
        db_step("group_member_custom_roles create", [&] { exec_schema_change(*conn, kCreateAssignments); });
    });
}

// Seeds only a group with no role at all. If a manager deletes some of the defaults and keeps one
// role, the deleted ones do not come back from here.
void seed_default_custom_roles(Ctx& ctx, std::string_view group_id) {
    if (!best_effort(kLog, "custom roles tables", [&] { ensure_custom_roles_tables(ctx); })) return;
    // A failed count reads as 0 and the seeding goes ahead; roles already there are then skipped
    // by the unique name key.
    if (count_or_zero(ctx, "custom roles count", kCountGroupRoles, group_id) > 0) return;
    for (const auto& role : DEFAULT_CUSTOM_ROLES) {
        // Each role is its own attempt, so one failed insert does not keep the others from being
        // added.
        best_effort(kLog, "seed role", [&] {
            ctx.db().exec(kInsertCustomRole, group_id, role.name, role.color, keys_json(role.keys), role.position,
                          role.auto_on_join, role.emoji);
        });
    }
    // This has to follow the loop, since the "Owner" role is found by its name in the table.
    grant_owner_role(ctx, group_id);
}

// Works on the caller's connection, so the grants belong to whatever transaction it has open.
// Errors are not caught here: they reach the caller, who decides about the join as a whole.
void assign_auto_on_join_roles(db::Connection& conn, std::string_view group_id, std::int32_t user_id) {
    for (const auto& row : conn.query(kAutoOnJoinRoles, group_id)) conn.exec(kGrantRole, group_id, user_id, row.i64(0));
}

// Like the grants on joining, this uses the caller's connection and lets errors through, so that
// roles and membership can be removed together.
void remove_member_custom_roles(db::Connection& conn, std::string_view group_id, std::int32_t user_id) {
    conn.exec(kDeleteMemberRoles, group_id, user_id);
}

// Collects the keys of all custom roles the user holds in the group. Roles may share keys, so the
// list is sorted and made unique: roles with [b, a] and [b] give [a, b]. The result is the list
// itself, not a yes or no, and a failed read gives no key.
std::vector<std::string> has_group_permission(db::Connection& conn, std::string_view group_id, std::int32_t user_id) {
    std::vector<std::string> keys;
    check_read(kLog, "custom role keys", [&] {
        for (const auto& row : conn.query(kHeldRoleKeys, group_id, user_id)) {
            for (auto& key : parse_keys(str_or(row, "permissions_json"))) keys.push_back(std::move(key));
        }
    });
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

// Prepares the tables and borrows a connection for the overload above. Any failure on the way
// answers no key, so it can only narrow what the user may do.
std::vector<std::string> has_group_permission(Ctx& ctx, std::string_view group_id, std::int32_t user_id) {
    if (!check_read(kLog, "custom roles tables", [&] { ensure_custom_roles_tables(ctx); })) return {};
    auto conn = check_read(kLog, "custom role keys", [&] { return ctx.db().acquire(); });
    if (!conn) return {};
    return has_group_permission(**conn, group_id, user_id);
}

std::vector<std::string> role_permission_keys(std::string_view permissions_json) {
    return parse_keys(permissions_json);
}

bool holds_permission_key(const std::vector<std::string>& keys, std::string_view key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

GroupCustomRole read_group_custom_role(const db::Row& row) {
    GroupCustomRole role;
    role.id = i64_or(row, "id");
    role.group_id = str_or(row, "group_id");
    role.name = str_or(row, "name");
    // An unreadable colour falls back to the same default that the table and validate_role_color
    // use.
    role.color = str_or(row, "color", kDefaultColor);
    role.permissions = parse_keys(str_or(row, "permissions_json"));
    role.position = i32_or(row, "position");
    // Only the listing selects this column; load_group_custom_role sets the count with a query of
    // its own.
    role.member_count = i64_or(row, "member_count");
    role.auto_on_join = i64_or(row, "auto_on_join") != 0;
    role.emoji = opt_str_or_none(row, "emoji");
    return role;
}

// Writes the form that parse_keys reads and that the JSON_SEARCH checks look through, for example
// ["manage_roles"]; no keys give [].
std::string permission_keys_json(const std::vector<std::string>& keys) {
    return json(keys).dump();
}

std::vector<GroupCustomRole> list_group_custom_roles(Ctx& ctx, std::string_view group_id) {
    const auto rows = db_step("Erreur lecture rôles ", [&] { return ctx.db().query(kListRoles, group_id); });
    std::vector<GroupCustomRole> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(read_group_custom_role(row));
    return out;
}

// A missing role fails the caller, but a failed member count does not: the role is then answered
// with 0 members.
GroupCustomRole load_group_custom_role(Ctx& ctx, std::int64_t role_id) {
    const auto row = db_step(texts::kDatabaseErrorLabel, [&] { return ctx.db().query_one(kLoadRole, role_id); });
    if (!row) fail("Rôle introuvable");
    auto role = read_group_custom_role(*row);
    role.member_count = best_effort(kLog, "role member count", [&] {
                            auto count = ctx.db().query_one(kCountRoleMembers, role.id);
                            return count ? count->i64(0) : std::int64_t{0};
                        }).value_or(0);
    return role;
}

std::string validate_role_name(std::string_view input) {
    const auto name = trim_ws(input);
    if (name.empty()) fail("Le nom du rôle est obligatoire");
    // Counted in characters like the VARCHAR(60) column, so an accented letter counts once
    // although it takes two bytes.
    if (utf8_length(name) > kRoleNameMax) fail("Le nom du rôle ne peut pas dépasser {} caractères", kRoleNameMax);
    return std::string(name);
}

// Blank input means the default colour, not an error. Accepted colours are stored as typed,
// without changing case or expanding the short form.
std::string validate_role_color(std::string_view input) {
    const auto color = trim_ws(input);
    if (color.empty()) return std::string(kDefaultColor);
    // The sizes include the '#': 4 for #RGB and 7 for #RRGGBB. "#fff" passes, "#ffff" does not.
    if (color.front() != '#' || (color.size() != 4 && color.size() != 7))
        fail("Couleur invalide (format #RGB ou #RRGGBB attendu)");
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    if (!std::all_of(color.begin() + 1, color.end(), hex)) fail("Couleur invalide (caractères hexadécimaux attendus)");
    return std::string(color);
}

// Drops unknown keys without an error, then sorts and removes repeats, so equal sets are stored as
// equal text. If only a and b are known keys, [b, zz, a, b] becomes [a, b].
std::vector<std::string> normalize_permission_keys(const std::vector<std::string>& keys) {
    std::vector<std::string> out;
    for (const auto& key : keys)
        if (std::find(kGroupPermissionKeys.begin(), kGroupPermissionKeys.end(), key) != kGroupPermissionKeys.end())
            out.push_back(key);
    // std::unique removes only neighbouring repeats, so the sort must come first.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Answers the role the caller acts with, and callers rely on its exact values. A platform
// administrator outside the group gets "admin", one inside keeps his stored role, and a plain
// member who passes through a custom role gets that plain role back.
std::string require_group_manage_roles(Ctx& ctx, std::string_view group_id, std::int32_t user_id) {
    const auto row = db_step(texts::kDatabaseErrorLabel,
                             [&] { return ctx.db().query_one(kSelectMemberGroupRole, group_id, user_id); });
    // A NULL role in an existing row reads as "member", while an empty string stands for no row at
    // all.
    auto role = row ? row->opt_str(0).value_or("member") : std::string();
    if (role == "owner" || role == "admin") return role;
    // Asked before the membership refusal, because a platform administrator need not be in the
    // group.
    if (is_platform_admin(ctx, user_id)) return row ? role : std::string("admin");
    if (!row) fail(std::string(kNotGroupMember));
    best_effort(kLog, "custom roles tables", [&] { ensure_custom_roles_tables(ctx); });
    // Reached only by members who are neither owner nor admin nor platform administrator. One
    // custom role in this group with manage_roles is enough.
    const auto grant =
        db_step(texts::kDatabaseErrorLabel, [&] { return ctx.db().query_one(kHoldsManageRoles, group_id, user_id); });
    if (!grant) fail(std::string(kManageRolesRequired));
    return role;
}

const ModuleDescriptor& custom_roles_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_custom_role_seed_defaults",
         .fn = bind<group_custom_role_seed_defaults>(),
         .needs = Needs::Session},
        {.name = "group_custom_role_list", .fn = bind<group_custom_role_list>(), .needs = Needs::Session},
        {.name = "group_member_custom_roles_list",
         .fn = bind<group_member_custom_roles_list>(),
         .needs = Needs::Session},
    };
    // The same table setup is also offered as a schema step; ensure_once keeps it from repeating
    // when commands call it later.
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_custom_roles_tables", ensure_custom_roles_tables}};
    static constexpr ModuleDescriptor kModule{"group_custom_roles", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
