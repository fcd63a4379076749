#include "staff/admin_users.hpp"

#include "core/account_deletion.hpp"
#include "accounts/audit_trail.hpp"
#include "accounts/staff_roles.hpp"
#include "accounts/tiers.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "staff/bans.hpp"
#include "staff/command_args.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"admin_users"};

// Newest logins first; an account that never signed in sorts last (NULL is
// lowest). The 5000 ids are picked on the login index alone, then their rows
// read; every sub-query follows an index on its user column.
constexpr std::string_view kListUsers =
    "SELECT u.id, u.username, u.nickname, u.email, u.tier, u.tier_comped, u.verified, u.staff_role, "
    "u.app_version, NULLIF(TRIM(u.last_city), '') AS last_city, "
    "u.trust_banned, u.trust_score, u.ban_reason, u.ban_is_staff, "
    "DATE_FORMAT(u.ban_until, '%Y-%m-%dT%H:%i:%sZ') AS ban_until, "
    "CAST(UNIX_TIMESTAMP(u.created_at) * 1000 AS SIGNED) AS joined_ms, "
    "CAST(UNIX_TIMESTAMP(u.last_login_at) * 1000 AS SIGNED) AS last_login_ms, "
    "(SELECT up.country FROM user_profiles up WHERE up.user_id = u.id ORDER BY up.id LIMIT 1) AS country, "
    "(SELECT COUNT(*) FROM content_reports cr WHERE cr.target_user_id = u.id AND cr.status = 'open') AS flags_count, "
    "(SELECT COUNT(DISTINCT s.ip_masked) FROM user_ip_seen s WHERE s.user_id = u.id) AS ip_distinct, "
    "(SELECT s2.ip_masked FROM user_ip_seen s2 WHERE s2.user_id = u.id ORDER BY s2.last_seen DESC LIMIT 1) AS "
    "last_ip, "
    "(SELECT COUNT(*) FROM verification_requests vr WHERE vr.user_id = u.id AND vr.status = 'pending') AS "
    "pending_verif "
    "FROM (SELECT id FROM users ORDER BY last_login_at DESC, id DESC LIMIT 5000) newest "
    "JOIN users u ON u.id = newest.id ORDER BY u.last_login_at DESC, u.id DESC";

// The stored text when it holds more than white space, else null.
std::optional<std::string> text_unless_blank(const db::Row& row, std::string_view column) {
    auto text = opt_str_or_none(row, column);
    if (!text || trim_ws(*text).empty()) return std::nullopt;
    return text;
}

// One account as the console's user list shows it.
struct AdminUserRow {
    std::string id;
    std::string pseudo;
    std::string email;
    std::string tier;
    bool comped = false;
    bool verified = false;
    std::optional<std::string> staff_role;
    std::string status;
    bool has_pending_verification = false;
    std::optional<std::string> country;
    std::int64_t joined_at = 0;
    std::int64_t last_seen_at = 0;
    std::int64_t flags_count = 0;
    std::optional<std::string> ban_reason;
    std::int32_t trust_score = 0;
    std::optional<std::string> ban_until;
    bool ban_is_staff = false;
    std::int64_t ip_distinct_count = 0;
    std::optional<std::string> last_ip_masked;
    std::optional<std::string> app_version;
    std::optional<std::string> city;
};
constexpr std::string_view record_name(const AdminUserRow*) {
    return "AdminUserRow";
}
template <typename V, typename R>
requires same_record<R, AdminUserRow>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("pseudo", r.pseudo);
    v.field("email", r.email);
    v.field("tier", r.tier);
    v.field("comped", r.comped);
    v.field("verified", r.verified);
    v.field("staff_role", r.staff_role);
    v.field("status", r.status);
    v.field("has_pending_verification", r.has_pending_verification);
    v.field("country", r.country);
    v.field("joined_at", r.joined_at);
    v.field("last_seen_at", r.last_seen_at);
    v.field("flags_count", r.flags_count);
    v.field("ban_reason", r.ban_reason);
    v.field("trust_score", r.trust_score);
    v.field("ban_until", r.ban_until);
    v.field("ban_is_staff", r.ban_is_staff);
    v.field("ip_distinct_count", r.ip_distinct_count);
    v.field("last_ip_masked", r.last_ip_masked);
    v.field("app_version", r.app_version);
    v.field("city", r.city);
}

AdminUserRow admin_user_row(const db::Row& row) {
    const auto id = i32_or(row, "id");
    const auto nickname = opt_str_or_none(row, "nickname");
    const auto joined = i64_or(row, "joined_ms");
    const auto last_login = i64_or(row, "last_login_ms", joined);
    AdminUserRow out;
    out.id = fmt::format("u-{}", id);
    out.pseudo = nickname && !trim_ws(*nickname).empty() ? *nickname : str_or(row, "username");
    out.email = str_or(row, "email");
    out.tier = str_or(row, "tier", "normal");
    out.comped = i32_or(row, "tier_comped") != 0;
    out.verified = i32_or(row, "verified") != 0;
    out.staff_role = opt_str_or_none(row, "staff_role");
    out.status = i32_or(row, "trust_banned") != 0 ? "banned" : "active";
    out.has_pending_verification = i64_or(row, "pending_verif") > 0;
    out.country = text_unless_blank(row, "country");
    out.joined_at = joined;
    out.last_seen_at = last_login >= 1 ? last_login : joined;
    out.flags_count = i64_or(row, "flags_count");
    out.ban_reason = text_unless_blank(row, "ban_reason");
    out.trust_score = i32_or(row, "trust_score", 50);
    out.ban_until = opt_str_or_none(row, "ban_until");
    out.ban_is_staff = i32_or(row, "ban_is_staff") != 0;
    out.ip_distinct_count = i64_or(row, "ip_distinct");
    out.last_ip_masked = text_unless_blank(row, "last_ip");
    out.app_version = text_unless_blank(row, "app_version");
    out.city = text_unless_blank(row, "last_city");
    return out;
}

std::vector<AdminUserRow> admin_list_users(Ctx& ctx, const Caller&, const StaffTokenArgs& r) {
    ctx.require_db();
    require_staff_member(ctx, r.token);
    // The list reads the ban, trust and tier columns; when a step fails the
    // query still runs and names what is missing.
    best_effort(kLog, "admin_list_users trust_ban schema", [&] { ensure_trust_ban_schema(ctx); });
    best_effort(kLog, "admin_list_users tier columns", [&] { ensure_tier_columns(ctx); });
    auto rows = db_step("admin_list_users SELECT", [&] { return ctx.db().query(kListUsers); });
    std::vector<AdminUserRow> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(admin_user_row(row));
    return out;
}

// --- Deletion ------------------------------------------------------------------

// The target's row, held until the first step commits: two staff deleting
// the same account are served one after the other, and the second finds the
// removal under way.
constexpr std::string_view kLockTarget = "SELECT staff_role FROM users WHERE id = ? LIMIT 1 FOR UPDATE";

constexpr std::string_view kNoAuthority = "Autorité insuffisante pour supprimer ce compte staff.";

// The call does the first step: the account is refused at sign-in, hidden
// and signed out at once, and the journal row is written, all in one
// transaction; its rows in the dependent tables (profiles, privacy, social
// links, known devices, action log, seen addresses, group memberships,
// verification requests), then the account itself, go in the background,
// in batches, however long its history.
Nothing admin_delete_user(Ctx& ctx, const Caller&, const StaffTargetUserArgs& r) {
    const auto target_id = r.target_user_id;
    ctx.require_db();
    const auto caller = require_staff_member(ctx, r.token);
    if (target_id == caller.user_id) fail("Tu ne peux pas supprimer ton propre compte ici.");
    ensure_admin_audit_table(ctx);
    ensure_account_deletion_tables(ctx);

    db_transaction_step("admin_delete_user", [&] {
        auto tx = db_step("admin_delete_user", [&] { return ctx.db().begin(); });
        std::optional<db::Row> target;
        try {
            target = tx->query_one(kLockTarget, target_id);
        } catch (const db::DbError& e) {
            kLog.warn("admin_delete_user: target role: {}", e.what());
            if (e.is_conflict()) throw;
            pass_on_lost_server(e);
            fail(std::string(kNoAuthority));
        }
        if (!target) fail("Utilisateur introuvable.");
        require_outranks_target(*tx, ctx.settings().owner_email, caller.user_id, target_id, kNoAuthority);
        if (account_removal_pending(*tx, target_id, "admin_delete_user")) fail("Utilisateur introuvable.");
        start_account_deletion(ctx, *tx, target_id, DeletionEnd::Remove, "admin_delete_user");
        write_audit_log(*tx,
                        {caller.user_id, target_id, "account_delete", std::nullopt, "compte supprimé", std::nullopt});
        tx_step("admin_delete_user", [&] { tx.commit(); });
    });
    account_deletion_started(ctx, target_id);
    return nullptr;
}

}  // namespace

const ModuleDescriptor& admin_users_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "admin_list_users", .fn = bind<admin_list_users>(), .needs = Needs::None},
        {.name = "admin_delete_user", .fn = bind<admin_delete_user>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"admin_users", kCommands};
    return kModule;
}

}  // namespace qzn
