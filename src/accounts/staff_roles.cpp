#include "accounts/staff_roles.hpp"

#include <algorithm>
#include <array>

#include "accounts/audit_trail.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/sql_text.hpp"
#include "core/text.hpp"
#include "core/texts.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"staff"};

constexpr std::array<std::string_view, 4> kRoleTexts = {"moderation", "admin", "super_admin", "owner"};
constexpr int kNoRank = -1;
constexpr int kOwnerRank = static_cast<int>(StaffRole::Owner);

constexpr std::string_view kProbeStaffRole =
    "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'users' "
    "AND COLUMN_NAME = 'staff_role'";
constexpr std::string_view kAddStaffRole =
    "ALTER TABLE users ADD COLUMN staff_role ENUM('moderation','admin','super_admin','owner') NULL DEFAULT NULL";
constexpr std::string_view kPinOwnerRoleHead = "UPDATE users SET staff_role='owner' WHERE ";
constexpr std::string_view kPinOwnerRoleTail = " AND (staff_role IS NULL OR staff_role <> 'owner')";
constexpr std::string_view kPinOwnerRole = sql_join<kPinOwnerRoleHead, kSameOwnerCandidateSql, kPinOwnerRoleTail>;
constexpr std::string_view kPinOwnerTierHead = "UPDATE users SET tier='official' WHERE ";
constexpr std::string_view kPinOwnerTierTail = " AND tier IN ('normal','contributor')";
constexpr std::string_view kPinOwnerTier = sql_join<kPinOwnerTierHead, kSameOwnerCandidateSql, kPinOwnerTierTail>;
// An account whose address only looks like the owner's may hold the owner
// role from the pins of older clients, which compared addresses under the
// column's collation. The role it holds by an owner's audited change stays;
// otherwise it gets back the role its last audited change gave it, if any.
constexpr std::string_view kLastAuditedRole =
    "SELECT after_value FROM admin_audit_log WHERE target_user = ? AND action = 'set_staff_role' ORDER BY id DESC "
    "LIMIT 1";
constexpr std::string_view kTakeBackOwnerRoleHead = "UPDATE users SET staff_role = ? WHERE ";
constexpr std::string_view kTakeBackOwnerRoleTail = " AND staff_role = 'owner'";
constexpr std::string_view kTakeBackOwnerRole =
    sql_join<kTakeBackOwnerRoleHead, kSameOwnerCandidateSql, kTakeBackOwnerRoleTail>;
constexpr std::string_view kOwnerAddressCandidates = "SELECT id, email FROM users WHERE email = ?";
// Every holder of the owner role, and the author of the audited change that
// gave an account its role last.
constexpr std::string_view kOwnerRoleHolders = "SELECT id, email FROM users WHERE staff_role = 'owner'";
constexpr std::string_view kLastAuditedRoleChange =
    "SELECT a.after_value, u.email FROM admin_audit_log a LEFT JOIN users u ON u.id = a.actor_id WHERE "
    "a.target_user = ? AND a.action = 'set_staff_role' ORDER BY a.id DESC LIMIT 1";
// The two texts compared under the collation of `users`.`email`: the empty
// text cut from the column carries it, also when no row is joined.
constexpr std::string_view kSameUnderAddressCollation =
    "SELECT CONCAT(t.none, ?) = ? FROM (SELECT IFNULL(LEFT(u.email, 0), '') AS none "
    "FROM (SELECT 1) AS one LEFT JOIN users u ON u.id = 0 LIMIT 1) AS t";
constexpr std::string_view kSelectStaffRole = "SELECT staff_role FROM users WHERE id = ? LIMIT 1";
// The target's role before a change, its row held until the change commits.
constexpr std::string_view kLockStaffRole = "SELECT staff_role FROM users WHERE id = ? LIMIT 1 FOR UPDATE";
constexpr std::string_view kSelectAdminFacts = "SELECT staff_role, tier FROM users WHERE id = ? LIMIT 1";
constexpr std::string_view kUpdateStaffRole = "UPDATE users SET staff_role = ? WHERE id = ?";
// The configured owner address marks the owner account even before a pin
// has written its role: an owner who registers after the process pinned
// the accounts it knew is still out of every staff member's reach. The
// addresses are compared here, not under the column's collation.
constexpr std::string_view kSelectRanks = "SELECT id, staff_role, tier, email FROM users WHERE id IN (?, ?)";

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

// A user's place in the staff hierarchy: nothing below moderation, and the
// owner account at the top whatever its stored role.
int staff_rank_of(const db::Row& row, std::string_view owner_email) {
    if (const auto email = opt_str_or_none(row, "email"); email && is_owner_address(*email, owner_email))
        return kOwnerRank;
    if (opt_str_or_none(row, "tier") == std::optional<std::string>("owner")) return kOwnerRank;
    const auto text = opt_str_or_none(row, "staff_role");
    const auto role = text ? parse_staff_role(*text) : std::nullopt;
    return role ? static_cast<int>(*role) : kNoRank;
}

// The role an account gets back when it holds the owner role only by the
// address it shares with the owner under the column's collation: the one
// its last audited change gave it (nothing without one). An account made
// owner by an audited change keeps it. The audit table is made by the
// caller, before it holds `conn`.
void take_back_owner_role(db::Connection& conn, const OwnerAddressCandidate& account) {
    const auto role = db_step("owner staff bootstrap", [&] {
        const auto row = conn.query_one(kLastAuditedRole, account.user_id);
        return row ? opt_str_or_none(*row, "after_value") : std::nullopt;
    });
    if (role == std::optional<std::string>("owner")) return;
    const auto taken_back = db_step("owner staff bootstrap", [&] {
        return conn.exec(kTakeBackOwnerRole, role, account.user_id, account.email).affected_rows;
    });
    if (taken_back > 0)
        kLog.warn("owner role taken back from account {}: its address only looks like the owner's", account.user_id);
}

// The owner is the account holding the owner's address. Any other holder of
// the owner role got it from an address it held for a while (an older
// client lets an account change to it, and pins it), or from a statement
// around the client: it gets back the role its last audited change gave it.
// The owner's own audited promotion of another account stays. The audit
// table is made by the caller, before it holds `conn`.
void take_back_owner_roles_of_others(db::Connection& conn, std::string_view owner) {
    const auto holders = db_step("owner staff bootstrap", [&] { return conn.query(kOwnerRoleHolders); });
    for (const auto& holder : holders) {
        const OwnerAddressCandidate account{holder.i32(0), holder.is_null(1) ? std::string() : holder.str(1), false};
        if (is_owner_address(account.email, owner)) continue;
        const auto change =
            db_step("owner staff bootstrap", [&] { return conn.query_one(kLastAuditedRoleChange, account.user_id); });
        const auto role = change ? opt_str_or_none(*change, "after_value") : std::nullopt;
        const auto author = change ? opt_str_or_none(*change, "email") : std::nullopt;
        if (role == std::optional<std::string>("owner") && author && is_owner_address(*author, owner)) continue;
        const auto restored = role == std::optional<std::string>("owner") ? std::nullopt : role;
        const auto taken_back = db_step("owner staff bootstrap", [&] {
            return conn.exec(kTakeBackOwnerRole, restored, account.user_id, account.email).affected_rows;
        });
        if (taken_back > 0)
            kLog.warn("owner role taken back from account {}: it does not hold the owner's address", account.user_id);
    }
}

}  // namespace

void require_outranks_target(db::Connection& conn, std::string_view owner_email, std::int32_t actor_id,
                             std::int32_t target_id, std::string_view refusal) {
    std::optional<db::Rows> rows;
    try {
        rows = conn.query(kSelectRanks, actor_id, target_id);
    } catch (const db::DbError& e) {
        kLog.warn("staff rank read: {}", e.what());
        pass_on_lost_server(e);
        fail(std::string(refusal));
    }
    int actor = kNoRank;
    int target = kNoRank;
    for (const auto& row : *rows) {
        const auto id = i32_or(row, "id");
        // Without a configured owner address no e-mail marks the owner, not
        // even a blank one.
        if (id == actor_id) actor = staff_rank_of(row, owner_email);
        if (id == target_id) target = staff_rank_of(row, owner_email);
    }
    if (target == kOwnerRank || target >= actor) fail(std::string(refusal));
}

void require_outranks_target(Ctx& ctx, std::int32_t actor_id, std::int32_t target_id, std::string_view refusal) {
    try {
        auto conn = ctx.db().acquire();
        require_outranks_target(*conn, ctx.settings().owner_email, actor_id, target_id, refusal);
    } catch (const db::DbError& e) {
        kLog.warn("staff rank read: {}", e.what());
        pass_on_lost_server(e);
        fail(std::string(refusal));
    }
}

bool is_owner_address(std::string_view stored, std::string_view configured) {
    if (configured.empty()) return false;
    return identity_key(stored) == identity_key(configured);
}

bool is_owner_look_alike(Ctx& ctx, std::string_view email) {
    const auto& owner = ctx.settings().owner_email;
    if (owner.empty() || is_owner_address(email, owner)) return false;
    const auto row = db_step(texts::kDatabaseErrorLabel,
                             [&] { return ctx.db().query_one(kSameUnderAddressCollation, email, owner); });
    return row && !row->is_null(0) && row->i64(0) == 1;
}

std::vector<OwnerAddressCandidate> owner_address_candidates(db::Connection& conn, std::string_view configured) {
    std::vector<OwnerAddressCandidate> out;
    if (configured.empty()) return out;
    for (const auto& row : conn.query(kOwnerAddressCandidates, configured)) {
        OwnerAddressCandidate candidate{row.i32(0), row.is_null(1) ? std::string() : row.str(1), false};
        candidate.is_owner = is_owner_address(candidate.email, configured);
        out.push_back(std::move(candidate));
    }
    return out;
}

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
    ensure_once(ctx, "staff_role_column", [&] {
        auto conn = ctx.db().acquire();
        const auto count = db_step("staff_role introspect", [&] {
            auto row = conn->query_one(kProbeStaffRole);
            return row ? row->i64(0) : 0;
        });
        if (count == 0) db_step("ALTER users add staff_role", [&] { exec_schema_change(*conn, kAddStaffRole); });
    });
    const auto& owner = ctx.settings().owner_email;
    // Without a configured owner address there is no owner account to pin: an
    // empty address must not promote accounts whose e-mail is blank.
    if (owner.empty()) return;
    const auto candidates = db_step("owner staff bootstrap", [&] {
        auto conn = ctx.db().acquire();
        return owner_address_candidates(*conn, owner);
    });
    // The audit table only for a look-alike's take-back, and made before a
    // connection is held: a client running one command at a time holds one.
    if (std::any_of(candidates.begin(), candidates.end(), [](const auto& account) { return !account.is_owner; }))
        ensure_admin_audit_table(ctx);
    auto conn = ctx.db().acquire();
    for (const auto& account : candidates) {
        if (account.is_owner) {
            db_step("owner staff bootstrap", [&] { return conn->exec(kPinOwnerRole, account.user_id, account.email); });
            db_step("owner tier bootstrap", [&] { return conn->exec(kPinOwnerTier, account.user_id, account.email); });
        } else {
            take_back_owner_role(*conn, account);
        }
    }
}

void take_back_stray_owner_roles(Ctx& ctx) {
    const auto& owner = ctx.settings().owner_email;
    if (owner.empty()) return;
    // Once per start, so that one account is the owner.
    ensure_once(ctx, "stray_owner_roles", [&] {
        ensure_admin_audit_table(ctx);
        auto conn = ctx.db().acquire();
        take_back_owner_roles_of_others(*conn, owner);
    });
}

std::optional<std::string> fetch_staff_role(Ctx& ctx, std::int32_t user_id) {
    return check_read(kLog, "staff_role read",
                      [&] {
                          auto row = ctx.db().query_one(kSelectStaffRole, user_id);
                          return row ? opt_str_or_none(*row, "staff_role") : std::nullopt;
                      })
        .value_or(std::nullopt);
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

StaffCaller require_staff_member(Ctx& ctx, const SessionToken& token) {
    const auto entry = require_session_entry(ctx, token, SessionRefusal::Invalid);
    auto text = fetch_staff_role(ctx, entry.user_id);
    auto role = text ? parse_staff_role(*text) : std::nullopt;
    if (!role) fail("Accès refusé : staff Qu3nzo requis.");
    return {entry.user_id, *role};
}

StaffCaller require_staff_member(Ctx& ctx, const Args& a) {
    return require_staff_member(ctx, read_token(a, TokenForm::Trimmed));
}

bool is_platform_admin(Ctx& ctx, std::int32_t user_id) {
    return check_read(kLog, "platform admin read",
                      [&] {
                          auto row = ctx.db().query_one(kSelectAdminFacts, user_id);
                          if (!row) return false;
                          if (opt_str_or_none(*row, "tier") == std::optional<std::string>("owner")) return true;
                          auto role = opt_str_or_none(*row, "staff_role");
                          auto level = role ? parse_staff_role(*role) : std::nullopt;
                          return level && *level >= StaffRole::Admin;
                      })
        .value_or(false);
}

std::string listed_member_base_role(std::string_view base_role, const std::optional<std::string>& staff_role) {
    auto level = staff_role ? parse_staff_role(*staff_role) : std::nullopt;
    if (level && *level >= StaffRole::Admin && base_role != "owner") return "admin";
    return std::string(base_role);
}

namespace {

struct StaffRoleOfMeArgs {
    SessionToken token;
};
constexpr std::string_view record_name(const StaffRoleOfMeArgs*) {
    return "StaffRoleOfMeArgs";
}
template <typename V, typename R>
requires same_record<R, StaffRoleOfMeArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
}

struct SetStaffRoleArgs {
    SessionToken token;
    std::int32_t target_user_id = 0;
    std::optional<std::string> new_role;
};
constexpr std::string_view record_name(const SetStaffRoleArgs*) {
    return "SetStaffRoleArgs";
}
template <typename V, typename R>
requires same_record<R, SetStaffRoleArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("targetUserId", r.target_user_id);
    v.field("newRole", r.new_role);
}

struct StaffRoleChange {
    std::int32_t user_id = 0;
    std::optional<std::string> staff_role;
};
constexpr std::string_view record_name(const StaffRoleChange*) {
    return "StaffRoleChange";
}
template <typename V, typename R>
requires same_record<R, StaffRoleChange>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("staff_role", r.staff_role);
}

// An unknown token is not an error here: the page simply has no staff menu.
std::optional<std::string> me_staff_role(Ctx& ctx, const Caller&, const StaffRoleOfMeArgs& r) {
    const auto user_id = session_user(ctx, r.token);
    if (!user_id) return std::nullopt;
    ctx.require_db();
    best_effort(kLog, "", [&] { ensure_staff_role_column(ctx); });
    return fetch_staff_role(ctx, *user_id);
}

// The change and its audit row commit together: a change whose audit row
// cannot be written is not made.
void change_staff_role(Ctx& ctx, std::int32_t actor_id, std::int32_t target_id,
                       const std::optional<std::string>& after) {
    ensure_admin_audit_table(ctx);
    auto tx = db_step("UPDATE staff_role", [&] { return ctx.db().begin(); });
    const auto before = db_step("UPDATE staff_role", [&] {
        auto row = tx->query_one(kLockStaffRole, target_id);
        return row ? opt_str_or_none(*row, "staff_role") : std::nullopt;
    });
    db_step("UPDATE staff_role", [&] { return tx->exec(kUpdateStaffRole, after, target_id); });
    write_audit_log(*tx, {actor_id, target_id, "set_staff_role", before, after, std::nullopt});
    db_step("UPDATE staff_role", [&] { tx.commit(); });
}

StaffRoleChange admin_set_staff_role(Ctx& ctx, const Caller&, const SetStaffRoleArgs& r) {
    const auto& token = r.token;
    const auto target_id = r.target_user_id;
    const auto& new_role_text = r.new_role;
    ensure_staff_role_column(ctx);
    const auto actor_id = require_session(ctx, token, SessionRefusal::Invalid);
    auto actor_text = fetch_staff_role(ctx, actor_id);
    auto actor = actor_text ? parse_staff_role(*actor_text) : std::nullopt;
    if (!actor) fail("Accès refusé : staff requis.");

    std::optional<StaffRole> requested;
    if (new_role_text && !new_role_text->empty()) {
        requested = parse_staff_role(*new_role_text);
        if (!requested) fail("Rôle invalide : moderation | admin | super_admin | owner.");
    }
    if (auto refusal = staff_change_refusal(*actor, actor_id, requested, target_id)) fail(*refusal);
    // Lowering one's own role is always allowed; anyone else must rank below.
    if (target_id != actor_id) require_outranks_target(ctx, actor_id, target_id);

    std::optional<std::string> after;
    if (requested) after = std::string(staff_role_text(*requested));
    change_staff_role(ctx, actor_id, target_id, after);

    return StaffRoleChange{target_id, fetch_staff_role(ctx, target_id)};
}

}  // namespace

const ModuleDescriptor& staff_roles_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "me_staff_role", .fn = bind<me_staff_role>()},
        {.name = "admin_set_staff_role", .fn = bind<admin_set_staff_role>()},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_staff_role_column", ensure_staff_role_column},
                                                   {"take_back_stray_owner_roles", take_back_stray_owner_roles}};
    static constexpr ModuleDescriptor kModule{"staff_roles", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
