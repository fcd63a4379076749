#include "staff/verifications.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "accounts/access.hpp"
#include "accounts/audit_trail.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "social/notifications.hpp"

namespace qzn {

namespace {

constexpr std::string_view kCreateVerificationRequests =
    "CREATE TABLE IF NOT EXISTS `verification_requests` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`user_id` INT NOT NULL, "
    "`pseudo` VARCHAR(64) NOT NULL, "
    "`reason` TEXT NOT NULL, "
    "`social_link` VARCHAR(512) NOT NULL, "
    "`category` VARCHAR(24) NOT NULL, "
    "`status` ENUM('pending','approved','rejected') NOT NULL DEFAULT 'pending', "
    "`created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(), "
    "`decided_at` TIMESTAMP NULL DEFAULT NULL, "
    "`decided_by` INT NULL DEFAULT NULL, "
    "`rejection_reason` TEXT NULL DEFAULT NULL, "
    "PRIMARY KEY (`id`), "
    "KEY `idx_vr_user_created` (`user_id`, `created_at`), "
    "KEY `idx_vr_status_created` (`status`, `created_at`), "
    "KEY `idx_vr_created` (`created_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

constexpr std::string_view kRequestColumns =
    "SELECT v.id, v.user_id, v.pseudo, v.reason, v.social_link, v.category, v.status, "
    "DATE_FORMAT(v.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at, "
    "DATE_FORMAT(v.decided_at, '%Y-%m-%dT%H:%i:%sZ') AS decided_at, v.decided_by, "
    "u.username AS decided_by_pseudo, v.rejection_reason FROM verification_requests v "
    "LEFT JOIN users u ON u.id = v.decided_by ";
constexpr std::string_view kRequestById = "WHERE v.id = ?";
constexpr std::string_view kLatestOfUser = "WHERE v.user_id = ? ORDER BY v.created_at DESC, v.id DESC LIMIT 1";
// Pending requests first, newest first in each group. Each half reads its
// newest rows through an index and stops at the limit; only those rows are
// sorted.
constexpr std::string_view kListPending = "WHERE v.status = 'pending' ORDER BY v.created_at DESC, v.id DESC LIMIT ?";
constexpr std::string_view kListDecided = "WHERE v.status <> 'pending' ORDER BY v.created_at DESC, v.id DESC LIMIT ?";

constexpr std::string_view kLockRequester = "SELECT tier, username FROM users WHERE id = ? FOR UPDATE";
constexpr std::string_view kCountPendingOfUser =
    "SELECT COUNT(*) FROM verification_requests WHERE user_id = ? AND status = 'pending'";
constexpr std::string_view kInsertRequest =
    "INSERT INTO verification_requests (user_id, pseudo, reason, social_link, category, status) "
    "VALUES (?, ?, ?, ?, ?, 'pending')";
// One notice to every official or owner-tier account, in one statement.
constexpr std::string_view kNotifyOfficials =
    "INSERT INTO notifications (user_id, kind, title, body, created_at) "
    "SELECT id, 'verification_submitted', ?, ?, NOW() FROM users WHERE tier IN ('official','owner')";
constexpr std::string_view kNotifyRequester =
    "INSERT INTO notifications (user_id, kind, title, body, created_at) VALUES (?, ?, ?, ?, NOW())";
constexpr std::string_view kCancelMine =
    "DELETE FROM verification_requests WHERE id = ? AND user_id = ? AND status = 'pending'";
constexpr std::string_view kPendingCount = "SELECT COUNT(*) FROM verification_requests WHERE status = 'pending'";
constexpr std::string_view kApprove =
    "UPDATE verification_requests SET status = 'approved', decided_at = NOW(), decided_by = ?, "
    "rejection_reason = NULL WHERE id = ? AND status = 'pending'";
constexpr std::string_view kPromote =
    "UPDATE users SET tier = 'official' WHERE id = ? AND tier IN ('normal','contributor')";
constexpr std::string_view kReject =
    "UPDATE verification_requests SET status = 'rejected', decided_at = NOW(), decided_by = ?, "
    "rejection_reason = ? WHERE id = ? AND status = 'pending'";

constexpr std::string_view kVerificationCategories[] = {"creator", "pro-player", "community", "org", "other"};
constexpr std::uint32_t kDefaultListRows = 200;
constexpr std::uint32_t kMaxListRows = 500;
constexpr std::size_t kMaxReasonChars = 280;

json verification_request_from_row(const db::Row& row) {
    return json{
        {"id", i64_or(row, "id")},
        {"user_id", i32_or(row, "user_id")},
        {"pseudo", str_or(row, "pseudo")},
        {"reason", str_or(row, "reason")},
        {"social_link", str_or(row, "social_link")},
        {"category", str_or(row, "category", "other")},
        {"status", str_or(row, "status", "pending")},
        {"created_at", str_or(row, "created_at")},
        {"decided_at", text_or_null(row, "decided_at")},
        {"decided_by", i32_or_null(row, "decided_by")},
        {"decided_by_pseudo", text_or_null(row, "decided_by_pseudo")},
        {"rejection_reason", text_or_null(row, "rejection_reason")},
    };
}

std::string request_query(std::string_view tail) {
    return fmt::format("{}{}", kRequestColumns, tail);
}

// The request, or nothing when no row has this id.
std::optional<json> load_verification_request(Ctx& ctx, std::int64_t id) {
    auto row = db_step("verification fetch_by_id", [&] { return ctx.db().query_one(request_query(kRequestById), id); });
    if (!row) return std::nullopt;
    return verification_request_from_row(*row);
}

void validate_reason(std::string_view reason) {
    const auto length = utf8_length(reason);
    if (length < 30 || length > kMaxReasonChars) fail("Raison hors bornes (30–280 caractères).");
}

void validate_public_link(std::string_view link) {
    if (!link.starts_with("http://") && !link.starts_with("https://"))
        fail("Lien public invalide (http(s)://… requis).");
    const auto length = utf8_length(link);
    if (length < 10 || length > 512) fail("Lien public hors bornes (10–512 caractères).");
}

std::string parse_verification_category(std::string_view input) {
    const auto category = to_lower_unicode(trim_ws(input));
    for (const auto known : kVerificationCategories)
        if (known == category) return category;
    fail("Catégorie inconnue : {}", input);
}

// The staff member deciding, after the table step; fails closed.
std::int32_t require_reviewer(Ctx& ctx, const SessionToken& token, Capability capability) {
    ctx.require_db();
    ensure_verification_requests_table(ctx);
    return require_capability(ctx, token, capability);
}

// A pending request that someone other than its requester decides.
json decidable_request(Ctx& ctx, std::int64_t id, std::int32_t reviewer) {
    auto request = load_verification_request(ctx, id);
    if (!request) fail("Demande introuvable.");
    if ((*request)["status"] != "pending") fail("Demande déjà décidée.");
    if ((*request)["user_id"] == reviewer) fail("Tu ne peux pas décider de ta propre demande.");
    return std::move(*request);
}

json verification_submit(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto reason_arg = a.str("reason");
    const auto link_arg = a.str("socialLink");
    const auto category_arg = a.str("category");
    const auto uid = require_session(ctx, token);
    ctx.require_db();
    ensure_verification_requests_table(ctx);
    const auto reason = std::string(trim_ws(reason_arg));
    const auto link = std::string(trim_ws(link_arg));
    validate_reason(reason);
    validate_public_link(link);
    const auto category = parse_verification_category(category_arg);
    ensure_notifications_tables(ctx);
    const auto id = db_transaction_step("verification insert", [&] {
        auto tx = ctx.db().begin();
        // The requester's row lock makes the one-pending rule hold when two
        // clients submit at once.
        const auto requester = tx->query_one(kLockRequester, uid);
        if (tx->query_one(kCountPendingOfUser, uid)->i64(0) > 0)
            fail("Une demande est déjà en attente — annule-la d'abord.");
        const auto tier = requester ? str_or(*requester, "tier") : std::string();
        if (tier == "official" || tier == "owner") fail("Compte déjà vérifié.");
        const auto pseudo = requester ? opt_str_or_none(*requester, "username") : std::nullopt;
        if (!pseudo) fail("user pseudo: utilisateur introuvable");
        const auto inserted = tx->exec(kInsertRequest, uid, *pseudo, reason, link, category);
        tx->exec(kNotifyOfficials, fmt::format("Demande de vérification — {}", *pseudo),
                 fmt::format("Catégorie : {}. {} caractères.", category, utf8_length(reason)));
        tx.commit();
        return static_cast<std::int64_t>(inserted.last_insert_id);
    });
    auto request = load_verification_request(ctx, id);
    if (!request) fail("Demande insérée mais introuvable.");
    return std::move(*request);
}

json verification_my_latest(Ctx& ctx, const Args& a) {
    const auto uid = require_session(ctx, a);
    ctx.require_db();
    ensure_verification_requests_table(ctx);
    auto row = db_step("verification my_latest", [&] { return ctx.db().query_one(request_query(kLatestOfUser), uid); });
    return row ? verification_request_from_row(*row) : json(nullptr);
}

json verification_cancel_mine(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto id = a.i64("id");
    const auto uid = require_session(ctx, token);
    ctx.require_db();
    ensure_verification_requests_table(ctx);
    const auto deleted = db_step("verification cancel", [&] { return ctx.db().exec(kCancelMine, id, uid); });
    if (deleted.affected_rows == 0) fail("Demande introuvable ou déjà décidée.");
    return nullptr;
}

json verification_list_admin(Ctx& ctx, const Args& a) {
    const auto token = read_token(a, TokenForm::AsGiven);
    const bool only_pending = a.opt_bool("onlyPending").value_or(false);
    const auto limit = std::clamp(a.opt_u32("limit").value_or(kDefaultListRows), 1U, kMaxListRows);
    require_reviewer(ctx, token, Capability::ViewModerationLogs);
    auto rows = db_step("verification list_admin", [&] {
        auto conn = ctx.db().acquire();
        auto pending = conn->query(request_query(kListPending), limit);
        if (only_pending || pending.size() >= limit) return pending;
        auto decided = conn->query(request_query(kListDecided), limit - static_cast<std::uint32_t>(pending.size()));
        for (auto& row : decided) pending.push_back(std::move(row));
        return pending;
    });
    json out = json::array();
    for (const auto& row : rows) out.push_back(verification_request_from_row(row));
    return out;
}

json verification_pending_count(Ctx& ctx, const Args& a) {
    const auto token = read_token(a, TokenForm::AsGiven);
    require_reviewer(ctx, token, Capability::ViewModerationLogs);
    return db_step("verification pending_count", [&] { return ctx.db().query_one(kPendingCount)->i64(0); });
}

// The decision, its notice and its audit row commit together; a request
// decided meanwhile by another reviewer is left as that reviewer set it.
json verification_approve(Ctx& ctx, const Args& a) {
    const auto token = read_token(a, TokenForm::AsGiven);
    const auto id = a.i64("id");
    // Approving changes a tier, so it needs the tier right, not only the
    // reading one.
    const auto reviewer = require_reviewer(ctx, token, Capability::SetUserTier);
    const auto request = decidable_request(ctx, id, reviewer);
    const auto requester = request["user_id"].get<std::int32_t>();
    ensure_notifications_tables(ctx);
    ensure_admin_audit_table(ctx);
    db_transaction_step("verification approve", [&] {
        auto tx = ctx.db().begin();
        if (tx->exec(kApprove, reviewer, id).affected_rows == 0) fail("Demande déjà décidée.");
        tx->exec(kPromote, requester);
        tx->exec(kNotifyRequester, requester, "verification_approved", "Vérification approuvée",
                 "Bienvenue dans le tier Officiel.");
        write_audit_log(*tx, {reviewer, requester, "verification_approve", std::string("pending"),
                              std::string("approved"), fmt::format("vr#{}", id)});
        tx.commit();
    });
    auto stored = load_verification_request(ctx, id);
    if (!stored) fail("Demande approuvée mais introuvable.");
    return std::move(*stored);
}

json verification_reject(Ctx& ctx, const Args& a) {
    const auto token = read_token(a, TokenForm::AsGiven);
    const auto id = a.i64("id");
    const auto reason_arg = a.str("rejectionReason");
    const auto reviewer = require_reviewer(ctx, token, Capability::ViewModerationLogs);
    const auto request = decidable_request(ctx, id, reviewer);
    const auto requester = request["user_id"].get<std::int32_t>();
    auto reason = std::string(trim_ws(reason_arg));
    if (reason.empty()) reason = "Non précisé";
    if (utf8_length(reason) > kMaxReasonChars) fail("Motif trop long (280 caractères max).");
    ensure_notifications_tables(ctx);
    ensure_admin_audit_table(ctx);
    db_transaction_step("verification reject", [&] {
        auto tx = ctx.db().begin();
        if (tx->exec(kReject, reviewer, reason, id).affected_rows == 0) fail("Demande déjà décidée.");
        tx->exec(kNotifyRequester, requester, "verification_rejected", "Vérification refusée", reason);
        write_audit_log(*tx, {reviewer, requester, "verification_reject", std::string("pending"),
                              std::string("rejected"), fmt::format("vr#{}: {}", id, reason)});
        tx.commit();
    });
    auto stored = load_verification_request(ctx, id);
    if (!stored) fail("Demande refusée mais introuvable.");
    return std::move(*stored);
}

}  // namespace

void ensure_verification_requests_table(Ctx& ctx) {
    ensure_once(ctx, "verification_requests", [&] {
        db_step("verification_requests create",
                [&] { return ctx.db().acquire()->exec_text(kCreateVerificationRequests); });
    });
}

const ModuleDescriptor& verifications_module() {
    static constexpr CommandBinding kCommands[] = {
        {"verification_submit", verification_submit},
        {"verification_my_latest", verification_my_latest},
        {"verification_cancel_mine", verification_cancel_mine},
        {"verification_list_admin", verification_list_admin},
        {"verification_pending_count", verification_pending_count},
        {"verification_approve", verification_approve},
        {"verification_reject", verification_reject},
    };
    static constexpr SchemaStepBinding kSteps[] = {
        {"ensure_verification_requests_table", ensure_verification_requests_table}};
    static constexpr ModuleDescriptor kModule{"verifications", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
