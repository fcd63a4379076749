#include "parties/party_roles.hpp"

#include <vector>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/sql_text.hpp"
#include "core/text.hpp"
#include "groups/group_identity.hpp"
#include "parties/party_access.hpp"
#include "parties/party_records.hpp"
#include "parties/party_tables.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"party-roles"};

constexpr std::string_view kCreateRoles =
    "CREATE TABLE IF NOT EXISTS `party_roles` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`party_id` BIGINT NOT NULL, "
    "`name` VARCHAR(60) NOT NULL, "
    "`color` VARCHAR(7) NOT NULL DEFAULT '', "
    "`permissions` BIGINT NOT NULL DEFAULT 0, "
    "`position` INT NOT NULL DEFAULT 0, "
    "`is_default` TINYINT(1) NOT NULL DEFAULT 0, "
    "`emoji` VARCHAR(16) NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "INDEX `idx_party_roles_party` (`party_id`, `position`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
constexpr std::string_view kCountEmoji =
    "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'party_roles' "
    "AND COLUMN_NAME = 'emoji'";
constexpr std::string_view kAddEmoji = "ALTER TABLE `party_roles` ADD COLUMN `emoji` VARCHAR(16) NULL";
constexpr std::string_view kCreateRoleMembers =
    "CREATE TABLE IF NOT EXISTS `party_role_members` ("
    "`party_id` BIGINT NOT NULL, "
    "`user_id` INT(11) NOT NULL, "
    "`role_id` BIGINT NOT NULL, "
    "`assigned_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`party_id`, `user_id`, `role_id`), "
    "INDEX `idx_prm_user` (`user_id`), "
    "INDEX `idx_prm_role` (`role_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// The host and the bits of the roles: every member speaks and writes unless
// the party's base role says otherwise.
constexpr std::string_view kSelectHostColumn = "SELECT p.host_user_id, ";
constexpr std::string_view kFromPartyById = " FROM group_parties p WHERE p.id = ? LIMIT 1";
constexpr std::string_view kSelectPermissions = sql_join<kSelectHostColumn, kPartyBitsColumns, kFromPartyById>;
constexpr std::string_view kCountPartyMember =
    "SELECT COUNT(*) FROM group_party_members WHERE party_id = ? AND user_id = ?";

constexpr std::string_view kCountRoles = "SELECT COUNT(*) FROM party_roles WHERE party_id = ?";
constexpr std::string_view kInsertDefaultRoles =
    "INSERT INTO party_roles (party_id, name, color, permissions, position, is_default) VALUES "
    "(?, 'owner', '#f59e0b', ?, 0, 0), (?, 'admin', '#ef4444', ?, 1, 0), (?, 'modérateur', '#3b82f6', ?, 2, 0), "
    "(?, 'membre', '', ?, 3, 1)";
constexpr std::string_view kSelectOwnerRole =
    "SELECT id FROM party_roles WHERE party_id = ? AND name = 'owner' LIMIT 1";
constexpr std::string_view kGiveRole =
    "INSERT IGNORE INTO party_role_members (party_id, user_id, role_id) VALUES (?, ?, ?)";
constexpr std::string_view kCountOwnerAndMember =
    "SELECT COUNT(*) FROM party_roles WHERE party_id = ? AND name IN ('owner', 'membre')";
constexpr std::string_view kInsertMiddleRoles =
    "INSERT INTO party_roles (party_id, name, color, permissions, position, is_default) VALUES "
    "(?, 'admin', '#ef4444', ?, 1, 0), (?, 'modérateur', '#3b82f6', ?, 2, 0)";
constexpr std::string_view kMemberRoleLast =
    "UPDATE party_roles SET position = 3 WHERE party_id = ? AND name = 'membre'";

constexpr std::string_view kRenameHostRole =
    "UPDATE party_roles SET name = 'owner' WHERE party_id = ? AND name = 'host' AND NOT EXISTS (SELECT 1 FROM "
    "(SELECT id FROM party_roles WHERE party_id = ? AND name = 'owner') AS o)";
constexpr std::string_view kDeleteHostRole = "DELETE FROM party_roles WHERE party_id = ? AND name = 'host'";
constexpr std::string_view kDeleteDuplicateRoles =
    "DELETE FROM party_roles WHERE party_id = ? AND id NOT IN (SELECT keep.id FROM (SELECT MIN(id) AS id FROM "
    "party_roles WHERE party_id = ? GROUP BY name) AS keep)";
constexpr std::string_view kSelectHost = "SELECT host_user_id FROM group_parties WHERE id = ? LIMIT 1";
constexpr std::string_view kSelectRoleHead =
    "SELECT party_id, name, permissions, is_default FROM party_roles WHERE id = ? LIMIT 1";

// The roles and, per row, how many rows of the party share its name (as
// the database compares names): a repair is due only when the read shows it.
constexpr std::string_view kSelectRoles =
    "SELECT id, party_id, name, color, permissions, position, is_default, emoji, COUNT(*) OVER (PARTITION BY name) "
    "AS same_name, name = 'host' AS is_host_name FROM party_roles WHERE party_id = ? ORDER BY position ASC, id ASC";

// The same read with the caller's access facts of the party in front, for
// the listing: no row when the party does not exist, one row without role
// when it has none.
constexpr std::string_view kRolesHead = "SELECT ";
constexpr std::string_view kSelectRolesTail =
    ", r.id, r.party_id, r.name, r.color, r.permissions, r.position, r.is_default, r.emoji, COUNT(*) OVER "
    "(PARTITION BY r.name) AS same_name, r.name = 'host' AS is_host_name FROM group_parties p LEFT JOIN party_roles r "
    "ON r.party_id = p.id WHERE p.id = ? ORDER BY r.position ASC, r.id ASC";
constexpr std::string_view kSelectRolesWithFacts = sql_join<kRolesHead, kPartyAccessColumns, kSelectRolesTail>;

constexpr std::int64_t kAdminBits = 31;
constexpr std::int64_t kModeratorBits = 19;
constexpr std::int64_t kMemberBits = 3;

// A count that may fail; a failure reads as nothing found, except a lost
// server or a conflict, which pass on (a party whose roles could not be
// counted is never given its default roles twice).
std::int64_t count_or_zero(db::Connection& conn, std::string_view label, std::string_view sql, std::int64_t party_id) {
    return check_read(kLog, label,
                      [&] {
                          auto row = conn.query_one(sql, party_id);
                          return row ? row->i64(0) : std::int64_t{0};
                      })
        .value_or(0);
}

std::int64_t party_my_permissions(Ctx& ctx, const Caller& me, const PartyIdArgs& r) {
    const auto party_id = r.party_id;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_roles_tables(ctx);
    auto conn = ctx.db().acquire();
    require_party_access(*conn, party_id, caller);
    return party_permissions(*conn, party_id, caller);
}

struct RoleListing {
    std::vector<db::Row> rows;
    bool host_named = false;
    bool duplicates = false;
    std::int64_t owner_or_member = 0;
};

RoleListing role_listing(std::vector<db::Row> rows) {
    RoleListing out;
    for (auto& row : rows) {
        if (row.is_null("id")) continue;
        if (bool_or(row, "is_host_name")) out.host_named = true;
        if (i64_or(row, "same_name") > 1) out.duplicates = true;
        const auto name = str_or(row, "name");
        if (name == kPartyOwnerRoleName || name == kPartyMemberRoleName) ++out.owner_or_member;
        out.rows.push_back(std::move(row));
    }
    return out;
}

RoleListing read_roles(db::Connection& conn, std::int64_t party_id) {
    return role_listing(db_step("SELECT party_roles", [&] { return conn.query(kSelectRoles, party_id); }));
}

// The access check and the roles in one read; the refusals of
// `require_party_access`.
RoleListing read_roles_of_caller(db::Connection& conn, std::int64_t party_id, std::int32_t caller) {
    auto rows = db_step("SELECT party visibility",
                        [&] { return conn.query(kSelectRolesWithFacts, caller, caller, caller, caller, party_id); });
    require_party_access(rows.empty() ? PartyAccessFacts{} : party_access_from_row(rows.front()), caller);
    return role_listing(std::move(rows));
}

bool seeding_due(const RoleListing& roles) {
    return roles.rows.empty() || (roles.rows.size() == 2 && roles.owner_or_member == 2);
}

// Repairs and seeds the party's roles when the read shows one is due; the
// listing polled every few seconds then costs one read.
std::vector<PartyRole> party_roles_list(Ctx& ctx, const Caller& me, const PartyIdArgs& r) {
    const auto party_id = r.party_id;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_roles_tables(ctx);
    auto conn = ctx.db().acquire();
    auto roles = read_roles_of_caller(*conn, party_id, caller);
    if (roles.host_named || roles.duplicates || seeding_due(roles)) {
        if (roles.host_named) {
            best_effort(kLog, "rename host role", [&] { conn->exec(kRenameHostRole, party_id, party_id); });
            best_effort(kLog, "delete host role", [&] { conn->exec(kDeleteHostRole, party_id); });
        }
        if (roles.duplicates || roles.host_named)
            best_effort(kLog, "delete duplicate roles", [&] { conn->exec(kDeleteDuplicateRoles, party_id, party_id); });
        const auto host = best_effort(kLog, "party host", [&] {
            auto row = conn->query_one(kSelectHost, party_id);
            return row ? row->opt_i32(0) : std::optional<std::int32_t>();
        });
        if (host && *host && **host > 0)
            best_effort(kLog, "seed default roles", [&] { seed_default_party_roles(*conn, party_id, **host); });
        roles = read_roles(*conn, party_id);
    }
    std::vector<PartyRole> out;
    out.reserve(roles.rows.size());
    for (const auto& row : roles.rows) out.push_back(party_role_from_row(row));
    return out;
}

void ensure_party_roles_step(Ctx& ctx) {
    ensure_party_roles_tables(ctx);
}

}  // namespace

void ensure_party_roles_tables(Ctx& ctx) {
    ensure_once(ctx, "party_roles", [&] {
        auto conn = ctx.db().acquire();
        db_step("party_roles create", [&] { exec_schema_change(*conn, kCreateRoles); });
        const auto emoji = db_step("party_roles.emoji introspect", [&] {
            auto row = conn->query_one(kCountEmoji);
            return row ? row->i64(0) : std::int64_t{0};
        });
        if (emoji == 0) db_step("ALTER party_roles add emoji", [&] { exec_schema_change(*conn, kAddEmoji); });
        db_step("party_role_members create", [&] { exec_schema_change(*conn, kCreateRoleMembers); });
    });
}

std::int64_t party_permission_bits(const db::Row& row, std::int32_t user_id) {
    const auto host = opt_i32_or_none(row, "host_user_id");
    if (host && *host == user_id) return party_permission::kAll;
    const auto bits = i64_or(row, "held") | i64_or(row, "base");
    if (bits & party_permission::kAdmin) return party_permission::kAll;
    return bits;
}

std::int64_t party_permissions(db::Connection& conn, std::int64_t party_id, std::int32_t user_id) {
    const auto row = check_read(kLog, "party permissions",
                                [&] { return conn.query_one(kSelectPermissions, user_id, user_id, party_id); });
    if (!row || !*row) return 0;
    return party_permission_bits(**row, user_id);
}

std::int64_t party_permissions(Ctx& ctx, std::int64_t party_id, std::int32_t user_id) {
    return party_permissions(*ctx.db().acquire(), party_id, user_id);
}

void require_party_permission(Ctx& ctx, std::int64_t party_id, std::int32_t user_id, std::int64_t mask) {
    if ((party_permissions(ctx, party_id, user_id) & mask) == 0) fail(kPermissionRefused);
}

bool has_party_membership(Ctx& ctx, std::int64_t party_id, std::int32_t user_id) {
    auto conn = ctx.db().acquire();
    const auto count = check_read(kLog, "party membership", [&] {
        auto row = conn->query_one(kCountPartyMember, party_id, user_id);
        return row ? row->i64(0) : std::int64_t{0};
    });
    return count.value_or(0) > 0;
}

void require_party_member(Ctx& ctx, std::int64_t party_id, std::int32_t user_id) {
    if (!has_party_membership(ctx, party_id, user_id)) fail(kNotPartyMember);
}

std::string validate_party_role_name(std::string_view text, std::size_t max_chars) {
    const auto name = trim_ws(text);
    if (name.empty()) fail("Nom obligatoire.");
    if (utf8_length(name) > max_chars) fail("Nom trop long ({} caractères max).", max_chars);
    return strip_controls_truncate(name, name.size());
}

std::string validate_party_role_color(std::string_view text) {
    const auto color = trim_ws(text);
    if (color.empty()) return {};
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    bool valid = color.size() == 7 && color[0] == '#';
    for (std::size_t i = 1; valid && i < color.size(); ++i) valid = hex(color[i]);
    if (!valid) fail("Couleur invalide (format #RRGGBB).");
    return std::string(color);
}

PartyRole party_role_from_row(const db::Row& row) {
    PartyRole role;
    role.id = i64_or(row, "id");
    role.party_id = i64_or(row, "party_id");
    role.name = str_or(row, "name");
    role.color = str_or(row, "color");
    role.permissions = i64_or(row, "permissions");
    role.position = i32_or(row, "position");
    role.is_default = bool_or(row, "is_default");
    role.emoji = opt_str_or_none(row, "emoji");
    return role;
}

PartyRoleHead read_party_role_head(Ctx& ctx, std::int64_t role_id) {
    std::optional<db::Row> row;
    try {
        row = ctx.db().query_one(kSelectRoleHead, role_id);
    } catch (const db::DbError& e) {
        pass_on_lost_server(e);
        fail("Rôle introuvable.");
    }
    if (!row) fail("Rôle introuvable.");
    return {i64_or(*row, "party_id"), str_or(*row, "name"), i64_or(*row, "permissions"), bool_or(*row, "is_default")};
}

void seed_default_party_roles(db::Connection& conn, std::int64_t party_id, std::int32_t host_user_id) {
    const auto count = count_or_zero(conn, "count party_roles", kCountRoles, party_id);
    if (count == 0) {
        db_step("seed default roles", [&] {
            conn.exec(kInsertDefaultRoles, party_id, party_permission::kAll, party_id, kAdminBits, party_id,
                      kModeratorBits, party_id, kMemberBits);
        });
        const auto owner = best_effort(kLog, "owner role", [&] {
            auto row = conn.query_one(kSelectOwnerRole, party_id);
            return row ? row->opt_i64(0) : std::optional<std::int64_t>();
        });
        if (owner && *owner)
            best_effort(kLog, "give owner role", [&] { conn.exec(kGiveRole, party_id, host_user_id, **owner); });
        return;
    }
    const auto named = best_effort(kLog, "count owner and membre", [&] {
        auto row = conn.query_one(kCountOwnerAndMember, party_id);
        return row ? row->i64(0) : std::int64_t{0};
    });
    if (!named || *named != 2 || count != 2) return;
    best_effort(kLog, "middle roles",
                [&] { conn.exec(kInsertMiddleRoles, party_id, kAdminBits, party_id, kModeratorBits); });
    best_effort(kLog, "membre position", [&] { conn.exec(kMemberRoleLast, party_id); });
}

void seed_default_party_roles(Ctx& ctx, std::int64_t party_id, std::int32_t host_user_id) {
    ensure_party_roles_tables(ctx);
    seed_default_party_roles(*ctx.db().acquire(), party_id, host_user_id);
}

const ModuleDescriptor& party_roles_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "party_my_permissions", .fn = bind<party_my_permissions>(), .needs = Needs::Session},
        {.name = "party_roles_list", .fn = bind<party_roles_list>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {
        {"ensure_party_roles_tables", ensure_party_roles_step},
    };
    static constexpr ModuleDescriptor kModule{"party_roles", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
