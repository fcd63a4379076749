#include "parties/party_role_management.hpp"

#include <optional>
#include <string>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"
#include "groups/group_identity.hpp"
#include "parties/party_channel_perms.hpp"
#include "parties/party_roles.hpp"

namespace qzn {

namespace {

constexpr const char* kNameTaken = "Ce nom est déjà pris dans cette partie.";
constexpr const char* kProtectedRole = "Impossible de supprimer un rôle par défaut (host / membre).";
constexpr const char* kOwnerKeepsAdmin = "Impossible de retirer ADMIN au rôle host.";
constexpr std::size_t kMaxRoleName = 60;
constexpr std::size_t kMaxEmoji = 8;

// Every role write of a party locks the party row first, so two managers
// naming roles at once see each other's names.
constexpr std::string_view kLockParty = "SELECT id FROM group_parties WHERE id = ? FOR UPDATE";
// A name is taken when another role of the party bears it as the database
// compares names (the listing's repair keeps one row per such name), or when
// it is the host's role name or its legacy form.
constexpr std::string_view kSelectNameTaken =
    "SELECT EXISTS(SELECT 1 FROM party_roles WHERE party_id = ? AND name = ? AND id <> ?) OR ? IN ('owner', "
    "'host') AS taken";
constexpr std::string_view kNextPosition =
    "SELECT COALESCE(MAX(position), -1) + 1 AS next FROM party_roles WHERE party_id = ?";
constexpr std::string_view kInsertRole =
    "INSERT INTO party_roles (party_id, name, color, permissions, position, is_default, emoji) VALUES (?, ?, ?, ?, ?, "
    "0, ?)";
constexpr std::string_view kUpdateName = "UPDATE party_roles SET name = ? WHERE id = ?";
constexpr std::string_view kUpdateColor = "UPDATE party_roles SET color = ? WHERE id = ?";
constexpr std::string_view kUpdatePermissions = "UPDATE party_roles SET permissions = ? WHERE id = ?";
constexpr std::string_view kUpdateEmoji = "UPDATE party_roles SET emoji = ? WHERE id = ?";
constexpr std::string_view kDeleteRoleMembers = "DELETE FROM party_role_members WHERE role_id = ?";
constexpr std::string_view kDeleteRole = "DELETE FROM party_roles WHERE id = ?";

// Membership and MANAGE_ROLES; answers the caller's bits.
std::int64_t require_role_manager(Ctx& ctx, std::int64_t party_id, std::int32_t caller) {
    require_party_member(ctx, party_id, caller);
    require_party_permission(ctx, party_id, caller, party_permission::kManageRoles);
    return party_permissions(ctx, party_id, caller);
}

// A role carrying a bit the caller lacks would hand him (or those he gives
// it to) more than he holds; the host and ADMIN holders hold every bit.
void require_bits_held(std::int64_t held, std::int64_t bits) {
    if ((bits & ~held & party_permission::kAll) != 0) fail(kPermissionRefused);
}

// Absent stays absent; blank becomes NULL; otherwise the first eight
// characters with control characters removed.
std::optional<std::string> clean_emoji(const std::optional<std::string>& emoji) {
    if (!emoji) return std::nullopt;
    const auto cleaned = strip_controls_truncate(trim_ws(*emoji), kMaxEmoji);
    const auto trimmed = trim_ws(cleaned);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// Inside the party's transaction: refuses a name another role bears.
void require_name_free(db::Connection& conn, std::int64_t party_id, const std::string& name, std::int64_t own_id = 0) {
    const auto row =
        db_step("SELECT role name", [&] { return conn.query_one(kSelectNameTaken, party_id, name, own_id, name); });
    if (row && bool_or(*row, "taken")) fail(kNameTaken);
}

struct RoleCreateArgs {
    SessionToken token;
    std::int64_t party_id = 0;
    std::string name;
    std::string color;
    std::int64_t permissions = 0;
    std::optional<std::string> emoji;
};
constexpr std::string_view record_name(const RoleCreateArgs*) {
    return "RoleCreateArgs";
}
template <typename V, typename R>
requires same_record<R, RoleCreateArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("partyId", r.party_id);
    v.field("name", r.name);
    v.field("color", r.color);
    v.field("permissions", r.permissions);
    v.field("emoji", r.emoji);
}

PartyRole party_role_create(Ctx& ctx, const Caller& me, const RoleCreateArgs& r) {
    const auto party_id = r.party_id;
    const auto& name_arg = r.name;
    const auto& color_arg = r.color;
    const auto permissions_arg = r.permissions;
    const auto& emoji_arg = r.emoji;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_roles_tables(ctx);
    const auto held = require_role_manager(ctx, party_id, caller);
    PartyRole role;
    role.party_id = party_id;
    role.name = validate_party_role_name(name_arg, kMaxRoleName);
    role.color = validate_party_role_color(color_arg);
    role.emoji = clean_emoji(emoji_arg);
    role.permissions = permissions_arg & party_permission::kAll;
    require_bits_held(held, role.permissions);
    db_transaction_step("INSERT party_role", [&] {
        auto tx = ctx.db().begin();
        tx->query(kLockParty, party_id);
        require_name_free(*tx, party_id, role.name);
        role.position = best_effort(kDbLog, "next role position", [&] {
                            auto row = tx->query_one(kNextPosition, party_id);
                            return row ? i32_or(*row, "next") : 0;
                        }).value_or(0);
        role.id = static_cast<std::int64_t>(db_step("INSERT party_role", [&] {
                                                return tx->exec(kInsertRole, party_id, role.name, role.color,
                                                                role.permissions, role.position, role.emoji);
                                            }).last_insert_id);
        tx.commit();
    });
    return role;
}

// The fields an update changes, validated before anything is written.
struct RoleChanges {
    std::optional<std::string> name;
    std::optional<std::string> color;
    std::optional<std::int64_t> permissions;
    bool emoji_given = false;
    std::optional<std::string> emoji;
};

struct RoleUpdateArgs {
    SessionToken token;
    std::int64_t role_id = 0;
    std::optional<std::string> name;
    std::optional<std::string> color;
    std::optional<std::int64_t> permissions;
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
    v.field("emoji", r.emoji);
}

RoleChanges validate_changes(const RoleUpdateArgs& r, const PartyRoleHead& role) {
    RoleChanges out;
    if (const auto& name = r.name) out.name = validate_party_role_name(*name, kMaxRoleName);
    if (const auto& color = r.color) out.color = validate_party_role_color(*color);
    if (const auto& bits = r.permissions) {
        out.permissions = *bits & party_permission::kAll;
        if (role.name == kPartyOwnerRoleName && (*out.permissions & party_permission::kAdmin) == 0)
            fail(kOwnerKeepsAdmin);
    }
    if (const auto& emoji = r.emoji) {
        out.emoji_given = true;
        out.emoji = clean_emoji(emoji);
    }
    return out;
}

// Every field is checked first and the changes are written together: a
// refused field leaves the role as it was.
Nothing party_role_update(Ctx& ctx, const Caller& me, const RoleUpdateArgs& r) {
    const auto role_id = r.role_id;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_roles_tables(ctx);
    const auto role = read_party_role_head(ctx, role_id);
    const auto held = require_role_manager(ctx, role.party_id, caller);
    const auto changes = validate_changes(r, role);
    require_bits_held(held, role.permissions);
    if (changes.permissions) require_bits_held(held, *changes.permissions);
    if (!changes.name && !changes.color && !changes.permissions && !changes.emoji_given) return nullptr;
    db_transaction_step("UPDATE party_role", [&] {
        auto tx = ctx.db().begin();
        tx->query(kLockParty, role.party_id);
        if (changes.name) {
            // The host's role may keep its own name; no other role takes it.
            const bool keeps_owner = role.name == kPartyOwnerRoleName && *changes.name == kPartyOwnerRoleName;
            if (!keeps_owner) require_name_free(*tx, role.party_id, *changes.name, role_id);
            db_step("UPDATE role name", [&] { tx->exec(kUpdateName, *changes.name, role_id); });
        }
        if (changes.color) db_step("UPDATE role color", [&] { tx->exec(kUpdateColor, *changes.color, role_id); });
        if (changes.permissions)
            db_step("UPDATE role perms", [&] { tx->exec(kUpdatePermissions, *changes.permissions, role_id); });
        if (changes.emoji_given) db_step("UPDATE role emoji", [&] { tx->exec(kUpdateEmoji, changes.emoji, role_id); });
        tx.commit();
    });
    return nullptr;
}

// The role goes with its assignments and its channel capability rows, in
// one transaction: a leftover capability row would keep a restriction that
// no command can clear.
struct RoleDeleteArgs {
    SessionToken token;
    std::int64_t role_id = 0;
};
constexpr std::string_view record_name(const RoleDeleteArgs*) {
    return "RoleDeleteArgs";
}
template <typename V, typename R>
requires same_record<R, RoleDeleteArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("roleId", r.role_id);
}

Nothing party_role_delete(Ctx& ctx, const Caller& me, const RoleDeleteArgs& r) {
    const auto role_id = r.role_id;
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_roles_tables(ctx);
    ensure_party_channel_perms_table(ctx);
    const auto role = read_party_role_head(ctx, role_id);
    if (role.is_default || role.name == kPartyOwnerRoleName) fail(kProtectedRole);
    require_role_manager(ctx, role.party_id, caller);
    db_transaction_step("DELETE role", [&] {
        auto tx = ctx.db().begin();
        tx->query(kLockParty, role.party_id);
        db_step("DELETE role members", [&] { tx->exec(kDeleteRoleMembers, role_id); });
        delete_channel_perms_of_role(*tx, role_id);
        db_step("DELETE role", [&] { tx->exec(kDeleteRole, role_id); });
        tx.commit();
    });
    return nullptr;
}

}  // namespace

const ModuleDescriptor& party_role_management_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "party_role_create", .fn = bind<party_role_create>(), .needs = Needs::Session},
        {.name = "party_role_update", .fn = bind<party_role_update>(), .needs = Needs::Session},
        {.name = "party_role_delete", .fn = bind<party_role_delete>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"party_role_management", kCommands};
    return kModule;
}

}  // namespace qzn
