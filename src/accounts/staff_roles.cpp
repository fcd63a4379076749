#include "accounts/staff_roles.hpp"

#include "core/guards.hpp"

#include <array>
#include <cstdio>

#include "core/db_steps.hpp"
#include "core/session.hpp"
#include "core/text.hpp"
#include "staff/audit_log.hpp"

namespace qzn {

namespace {

constexpr std::array<std::string_view, 4> kRoleTexts = {"moderation", "admin", "super_admin", "owner"};

constexpr const char* kProbeStaffRole =
    "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'users' "
    "AND COLUMN_NAME = 'staff_role'";
constexpr const char* kAddStaffRole =
    "ALTER TABLE users ADD COLUMN staff_role ENUM('moderation','admin','super_admin','owner') NULL DEFAULT NULL";
constexpr const char* kPinOwnerRole =
    "UPDATE users SET staff_role='owner' WHERE LOWER(email) = ? AND (staff_role IS NULL OR staff_role <> 'owner')";
constexpr const char* kPinOwnerTier =
    "UPDATE users SET tier='official' WHERE LOWER(email) = ? AND tier IN ('normal','contributor')";
constexpr const char* kSelectStaffRole = "SELECT staff_role FROM users WHERE id = ? LIMIT 1";
constexpr const char* kSelectAdminFacts = "SELECT staff_role, tier FROM users WHERE id = ? LIMIT 1";
constexpr const char* kUpdateStaffRole = "UPDATE users SET staff_role = ? WHERE id = ?";

constexpr const char* kSessionInvalid = "Session invalide.";

// Decides whether `actor` may ask for `requested` (nothing = removal) on
// `target_id`; answers the refusal text, or nothing when allowed.
std::optional<std::string> staff_change_refusal(StaffRole actor, std::int32_t actor_id,
                                                std::optional<StaffRole> requested, std::int32_t target_id) {
    if (actor == StaffRole::Owner) {
        if (target_id == actor_id) return "Impossible de modifier son propre statut Owner.";
        return std::nullopt;
    }
    if (!requested || *requested == StaffRole::Moderation || *requested == StaffRole::Admin) {
        if (actor == StaffRole::SuperAdmin) return std::nullopt;
        return requested ? "Super Admin requis pour gérer Modération/Admin."
                         : "Super Admin requis pour retirer un staff.";
    }
    return "Seul l'Owner peut promouvoir Super Admin ou Owner.";
}

}  // namespace

std::optional<StaffRole> parse_staff_role(std::string_view text) {
    for (std::size_t i = 0; i < kRoleTexts.size(); ++i) {
        if (kRoleTexts[i] == text) return static_cast<StaffRole>(i);
    }
    return std::nullopt;
}

std::string_view staff_role_text(StaffRole role) {
    return kRoleTexts[static_cast<std::size_t>(role)];
}

void ensure_staff_role_column(Ctx& ctx) {
    auto conn = ctx.db().acquire();
    const auto count = db_step("staff_role introspect", [&] {
        auto row = conn->query_one(kProbeStaffRole);
        return row ? row->i64(0) : 0;
    });
    if (count == 0) db_step("ALTER users add staff_role", [&] { return conn->exec_text(kAddStaffRole); });
    const auto owner = db::owner_email();
    // Without a configured owner address there is no owner account to pin: an
    // empty address must not promote accounts whose e-mail is blank.
    if (owner.empty()) return;
    db_step("owner staff bootstrap", [&] { return conn->exec(kPinOwnerRole, owner); });
    db_step("owner tier bootstrap", [&] { return conn->exec(kPinOwnerTier, owner); });
}

std::optional<std::string> fetch_staff_role(Ctx& ctx, std::int32_t user_id) {
    try {
        auto row = ctx.db().query_one(kSelectStaffRole, user_id);
        if (!row) return std::nullopt;
        return row->opt_str(0);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::int32_t require_staff_role(Ctx& ctx, const SessionToken& token, StaffRole minimum) {
    const auto entry = require_session_entry(ctx, token, SessionRefusal::Invalid);
    auto text = fetch_staff_role(ctx, entry.user_id);
    auto role = text ? parse_staff_role(*text) : std::nullopt;
    if (!role) fail("Accès refusé : rôle staff requis.");
    if (*role < minimum) fail("Accès refusé : rôle staff '{}' minimum requis.", staff_role_text(minimum));
    return entry.user_id;
}

std::int32_t require_staff_role(Ctx& ctx, const Args& a, StaffRole minimum) {
    return require_staff_role(ctx, read_token(a, TokenForm::Trimmed), minimum);
}

bool is_platform_admin(Ctx& ctx, std::int32_t user_id) {
    try {
        auto row = ctx.db().query_one(kSelectAdminFacts, user_id);
        if (!row) return false;
        if (row->opt_str(1) == std::optional<std::string>("owner")) return true;
        auto role = row->opt_str(0);
        auto level = role ? parse_staff_role(*role) : std::nullopt;
        return level && *level >= StaffRole::Admin;
    } catch (const std::exception&) {
        return false;
    }
}

std::string listed_member_base_role(std::string_view base_role, const std::optional<std::string>& staff_role) {
    auto level = staff_role ? parse_staff_role(*staff_role) : std::nullopt;
    if (level && *level >= StaffRole::Admin && base_role != "owner") return "admin";
    return std::string(base_role);
}

namespace {

// An unknown token is not an error here: the page simply has no staff menu.
json me_staff_role(Ctx& ctx, const Args& a) {
    auto entry = session_lookup(ctx.sessions(), trim_ws(a.str("token")));
    if (!entry) return nullptr;
    ctx.db();
    try {
        ensure_staff_role_column(ctx);
    } catch (const CommandError& e) {
        std::fprintf(stderr, "[staff] %s\n", e.what());
    }
    auto role = fetch_staff_role(ctx, entry->user_id);
    return role ? json(*role) : json(nullptr);
}

json admin_set_staff_role(Ctx& ctx, const Args& a) {
    const auto token = a.str("token");
    const auto target_id = a.i32("targetUserId");
    const auto new_role_text = a.opt_str("newRole");
    ensure_staff_role_column(ctx);
    auto entry = session_lookup(ctx.sessions(), trim_ws(token));
    if (!entry) fail(kSessionInvalid);
    auto actor_text = fetch_staff_role(ctx, entry->user_id);
    auto actor = actor_text ? parse_staff_role(*actor_text) : std::nullopt;
    if (!actor) fail("Accès refusé : staff requis.");

    std::optional<StaffRole> requested;
    if (new_role_text && !new_role_text->empty()) {
        requested = parse_staff_role(*new_role_text);
        if (!requested) fail("Rôle invalide : moderation | admin | super_admin | owner.");
    }
    if (auto refusal = staff_change_refusal(*actor, entry->user_id, requested, target_id)) fail(*refusal);

    auto before = fetch_staff_role(ctx, target_id);
    std::optional<std::string> after;
    if (requested) after = std::string(staff_role_text(*requested));
    db_step("UPDATE staff_role", [&] { return ctx.db().exec(kUpdateStaffRole, after, target_id); });
    write_audit_log(ctx, {entry->user_id, target_id, "set_staff_role", before, after, std::nullopt});

    auto now = fetch_staff_role(ctx, target_id);
    return json{{"user_id", target_id}, {"staff_role", now ? json(*now) : json(nullptr)}};
}

}  // namespace

const ModuleDescriptor& staff_roles_module() {
    static constexpr CommandBinding kCommands[] = {
        {"me_staff_role", me_staff_role},
        {"admin_set_staff_role", admin_set_staff_role},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_staff_role_column", ensure_staff_role_column}};
    static constexpr ModuleDescriptor kModule{"staff_roles", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
