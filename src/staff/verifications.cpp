/*
 * Stores and decides account verification requests, and binds the commands that submit, read,
 * cancel, list, count, approve and reject them. A request starts as pending and leaves that state
 * through one guarded statement: a decision updates the row, a cancel deletes it, and each matches
 * only while the status is still pending. Submitting and deciding run in a transaction together
 * with their notifications, and a decision also writes its audit row there. Handlers create the
 * tables they need before they query them, and the submit and decision handlers read the row back
 * after the commit to build their reply.
 */
#include "staff/verifications.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "accounts/access.hpp"
#include "accounts/audit_trail.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "social/notifications.hpp"

namespace qzn {

namespace {

// The status values are compared as literal text in the queries and handlers below, so a renamed
// value has to change there too. IF NOT EXISTS leaves a table that is already there untouched:
// editing this text does not alter an existing database.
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

// Shared head of the queries that return whole requests; the trailing space lets a WHERE tail
// follow directly. The LEFT JOIN keeps requests without a reviewer, whose decided_by is NULL; an
// inner join would drop the pending ones. The Z is literal text in the format, so the times are
// UTC only as far as the session time zone is.
constexpr std::string_view kRequestColumns =
    "SELECT v.id, v.user_id, v.pseudo, v.reason, v.social_link, v.category, v.status, "
    "DATE_FORMAT(v.created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at, "
    "DATE_FORMAT(v.decided_at, '%Y-%m-%dT%H:%i:%sZ') AS decided_at, v.decided_by, "
    "u.username AS decided_by_pseudo, v.rejection_reason FROM verification_requests v "
    "LEFT JOIN users u ON u.id = v.decided_by ";
constexpr std::string_view kRequestById = "WHERE v.id = ?";
// created_at holds whole seconds, so the id breaks ties between two requests stored in the same
// second.
constexpr std::string_view kLatestOfUser = "WHERE v.user_id = ? ORDER BY v.created_at DESC, v.id DESC LIMIT 1";
// Pending requests first, newest first in each group. Each half reads its
// newest rows through an index and stops at the limit; only those rows are
// sorted.
constexpr std::string_view kListPending = "WHERE v.status = 'pending' ORDER BY v.created_at DESC, v.id DESC LIMIT ?";
// The limit bound here is what the pending half left over, not the caller's full limit.
constexpr std::string_view kListDecided = "WHERE v.status <> 'pending' ORDER BY v.created_at DESC, v.id DESC LIMIT ?";

// FOR UPDATE holds the user's row until the transaction ends, so a second submit by the same user
// waits at this query.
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
// The kind is a parameter, so approval and rejection share this statement.
constexpr std::string_view kNotifyRequester =
    "INSERT INTO notifications (user_id, kind, title, body, created_at) VALUES (?, ?, ?, ?, NOW())";
// Owner and status are part of the match: another user's id, an unknown id and a decided request
// all delete zero rows and get the same answer.
constexpr std::string_view kCancelMine =
    "DELETE FROM verification_requests WHERE id = ? AND user_id = ? AND status = 'pending'";
constexpr std::string_view kPendingCount = "SELECT COUNT(*) FROM verification_requests WHERE status = 'pending'";
// The status condition makes the first decision win. A later one changes zero rows, which the
// caller reads as already decided. Parameters are bound as reviewer, then id.
constexpr std::string_view kApprove =
    "UPDATE verification_requests SET status = 'approved', decided_at = NOW(), decided_by = ?, "
    "rejection_reason = NULL WHERE id = ? AND status = 'pending'";
// The tier list keeps an owner from being lowered to official. For such an account this changes
// zero rows, and the approval still goes through.
constexpr std::string_view kPromote =
    "UPDATE users SET tier = 'official' WHERE id = ? AND tier IN ('normal','contributor')";
// Parameters are bound as reviewer, reason, then id, so the id is last here as in the approval.
constexpr std::string_view kReject =
    "UPDATE verification_requests SET status = 'rejected', decided_at = NOW(), decided_by = ?, "
    "rejection_reason = ? WHERE id = ? AND status = 'pending'";

// Input is lower-cased before it is compared, so entries must be lower case, and they must fit the
// 24 characters of the category column.
constexpr std::string_view kVerificationCategories[] = {"creator", "pro-player", "community", "org", "other"};
constexpr std::uint32_t kDefaultListRows = 200;
constexpr std::uint32_t kMaxListRows = 500;
// Limits both the requester's reason and the reviewer's rejection reason. The error texts spell
// out 280 themselves, so they must change along with this value.
constexpr std::size_t kMaxReasonChars = 280;

// Member order matters: verification_request_from_row fills this struct by position. The optional
// members stay empty while a request is pending, and rejection_reason also stays empty on an
// approved one. decided_by_pseudo comes from the join, so it is empty too when the reviewer's user
// row no longer exists.
struct VerificationRequest {
    std::int64_t id = 0;
    std::int32_t user_id = 0;
    std::string pseudo;
    std::string reason;
    std::string social_link;
    std::string category;
    std::string status;
    std::string created_at;
    std::optional<std::string> decided_at;
    std::optional<std::int32_t> decided_by;
    std::optional<std::string> decided_by_pseudo;
    std::optional<std::string> rejection_reason;
};
constexpr std::string_view record_name(const VerificationRequest*) {
    return "VerificationRequest";
}
// Replies use snake_case keys such as social_link, while the argument records below use camelCase
// ones such as socialLink.
template <typename V, typename R>
requires same_record<R, VerificationRequest>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("reason", r.reason);
    v.field("social_link", r.social_link);
    v.field("category", r.category);
    v.field("status", r.status);
    v.field("created_at", r.created_at);
    v.field("decided_at", r.decided_at);
    v.field("decided_by", r.decided_by);
    v.field("decided_by_pseudo", r.decided_by_pseudo);
    v.field("rejection_reason", r.rejection_reason);
}

// The texts are kept as sent; verification_submit trims and checks them before anything is stored.
struct VerificationSubmitArgs {
    SessionToken token;
    std::string reason;
    std::string social_link;
    std::string category;
};
constexpr std::string_view record_name(const VerificationSubmitArgs*) {
    return "VerificationSubmitArgs";
}
template <typename V, typename R>
requires same_record<R, VerificationSubmitArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("reason", r.reason);
    v.field("socialLink", r.social_link);
    v.field("category", r.category);
}

struct VerificationCancelArgs {
    SessionToken token;
    // An id left at 0 matches no request, since AUTO_INCREMENT numbers start at 1.
    std::int64_t id = 0;
};
constexpr std::string_view record_name(const VerificationCancelArgs*) {
    return "VerificationCancelArgs";
}
template <typename V, typename R>
requires same_record<R, VerificationCancelArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("id", r.id);
}

// The reviewers' commands look the token up as sent.
struct VerificationListArgs {
    AsGivenToken token;
    // Without a value, decided requests are listed as well.
    std::optional<bool> only_pending;
    // Without a value, kDefaultListRows applies; a given value is clamped to 1 through
    // kMaxListRows.
    std::optional<std::uint32_t> limit;
};
constexpr std::string_view record_name(const VerificationListArgs*) {
    return "VerificationListArgs";
}
template <typename V, typename R>
requires same_record<R, VerificationListArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("onlyPending", r.only_pending);
    v.field("limit", r.limit);
}

struct ReviewerArgs {
    AsGivenToken token;
};
constexpr std::string_view record_name(const ReviewerArgs*) {
    return "ReviewerArgs";
}
template <typename V, typename R>
requires same_record<R, ReviewerArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
}

struct VerificationDecisionArgs {
    AsGivenToken token;
    std::int64_t id = 0;
};
constexpr std::string_view record_name(const VerificationDecisionArgs*) {
    return "VerificationDecisionArgs";
}
template <typename V, typename R>
requires same_record<R, VerificationDecisionArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("id", r.id);
}

struct VerificationRejectArgs {
    AsGivenToken token;
    std::int64_t id = 0;
    std::string rejection_reason;
};
constexpr std::string_view record_name(const VerificationRejectArgs*) {
    return "VerificationRejectArgs";
}
template <typename V, typename R>
requires same_record<R, VerificationRejectArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("id", r.id);
    v.field("rejectionReason", r.rejection_reason);
}

// The initializers follow the member order of VerificationRequest. Several neighbours share a
// type, so two swapped lines would still compile and put values under the wrong names.
VerificationRequest verification_request_from_row(const db::Row& row) {
    return VerificationRequest{
        i64_or(row, "id"),
        i32_or(row, "user_id"),
        str_or(row, "pseudo"),
        str_or(row, "reason"),
        str_or(row, "social_link"),
        str_or(row, "category", "other"),
        str_or(row, "status", "pending"),
        str_or(row, "created_at"),
        opt_str_or_none(row, "decided_at"),
        opt_i32_or_none(row, "decided_by"),
        opt_str_or_none(row, "decided_by_pseudo"),
        opt_str_or_none(row, "rejection_reason"),
    };
}

// The tail must start at its WHERE clause and qualify columns with v, because users is joined and
// has an id of its own.
std::string request_query(std::string_view tail) {
    return fmt::format("{}{}", kRequestColumns, tail);
}

// The request, or nothing when no row has this id.
std::optional<VerificationRequest> load_verification_request(Ctx& ctx, std::int64_t id) {
    auto row = db_step("verification fetch_by_id", [&] { return ctx.db().query_one(request_query(kRequestById), id); });
    if (!row) return std::nullopt;
    return verification_request_from_row(*row);
}

// Expects text that is already trimmed, otherwise padding would count towards the minimum of 30.
// The length comes from utf8_length and not from the byte size, so accented letters do not use up
// the limit faster.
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

// Returns the normalised spelling, which is what gets stored: " Creator " becomes "creator". The
// error quotes the input as it was sent.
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
VerificationRequest decidable_request(Ctx& ctx, std::int64_t id, std::int32_t reviewer) {
    // This read happens outside the deciding transaction, so its status check gives an early,
    // precise message but settles nothing. The guarded UPDATE repeats the check at the moment of
    // the change.
    auto request = load_verification_request(ctx, id);
    if (!request) fail("Demande introuvable.");
    if (request->status != "pending") fail("Demande déjà décidée.");
    if (request->user_id == reviewer) fail("Tu ne peux pas décider de ta propre demande.");
    return std::move(*request);
}

// Checks the texts first, so bad input fails before a transaction is opened. The account checks
// run inside it, under the row lock.
VerificationRequest verification_submit(Ctx& ctx, const Caller& me, const VerificationSubmitArgs& r) {
    const auto& reason_arg = r.reason;
    const auto& link_arg = r.social_link;
    const auto& category_arg = r.category;
    const auto uid = me.user_id;
    ctx.require_db();
    ensure_verification_requests_table(ctx);
    const auto reason = std::string(trim_ws(reason_arg));
    const auto link = std::string(trim_ws(link_arg));
    validate_reason(reason);
    validate_public_link(link);
    const auto category = parse_verification_category(category_arg);
    // The notice is inserted inside the transaction, so its table has to exist before that begins.
    ensure_notifications_tables(ctx);
    const auto id = db_transaction_step("verification insert", [&] {
        auto tx = ctx.db().begin();
        // The requester's row lock makes the one-pending rule hold when two
        // clients submit at once.
        const auto requester = tx->query_one(kLockRequester, uid);
        // This count has to follow the lock. A count taken earlier could miss a request that
        // another client is about to commit; after the wait it sees that request and fails.
        // COUNT(*) yields one row even when nothing matches, so the result can be read directly.
        if (tx->query_one(kCountPendingOfUser, uid)->i64(0) > 0)
            fail("Une demande est déjà en attente — annule-la d'abord.");
        // A missing user row gives an empty tier, which passes this test and is then caught by the
        // pseudo check.
        const auto tier = requester ? str_or(*requester, "tier") : std::string();
        if (tier == "official" || tier == "owner") fail("Compte déjà vérifié.");
        // The username is copied into the request, so the row keeps the name used at submission
        // even if the account is renamed later.
        const auto pseudo = requester ? opt_str_or_none(*requester, "username") : std::nullopt;
        if (!pseudo) fail("user pseudo: utilisateur introuvable");
        // The result is kept because the notice below is a second insert; the id returned must be
        // the request's.
        const auto inserted = tx->exec(kInsertRequest, uid, *pseudo, reason, link, category);
        tx->exec(kNotifyOfficials, fmt::format("Demande de vérification — {}", *pseudo),
                 fmt::format("Catégorie : {}. {} caractères.", category, utf8_length(reason)));
        tx.commit();
        return static_cast<std::int64_t>(inserted.last_insert_id);
    });
    // Reading the row back supplies what the database filled in, such as created_at.
    auto request = load_verification_request(ctx, id);
    if (!request) fail("Demande insérée mais introuvable.");
    return std::move(*request);
}

// Returns the newest request whatever its status, or nothing when the user has none. Cancelling
// deletes the row, so an older decided request can become the latest again.
std::optional<VerificationRequest> verification_my_latest(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto uid = me.user_id;
    ctx.require_db();
    ensure_verification_requests_table(ctx);
    auto row = db_step("verification my_latest", [&] { return ctx.db().query_one(request_query(kLatestOfUser), uid); });
    if (!row) return std::nullopt;
    return verification_request_from_row(*row);
}

Nothing verification_cancel_mine(Ctx& ctx, const Caller& me, const VerificationCancelArgs& r) {
    const auto id = r.id;
    const auto uid = me.user_id;
    ctx.require_db();
    ensure_verification_requests_table(ctx);
    // One statement is enough against a reviewer deciding at the same time: if the delete comes
    // first, the decision finds no pending row, and if the decision comes first, this deletes zero
    // rows.
    const auto deleted = db_step("verification cancel", [&] { return ctx.db().exec(kCancelMine, id, uid); });
    if (deleted.affected_rows == 0) fail("Demande introuvable ou déjà décidée.");
    return nullptr;
}

std::vector<VerificationRequest> verification_list_admin(Ctx& ctx, const Caller&, const VerificationListArgs& r) {
    const bool only_pending = r.only_pending.value_or(false);
    // A limit of 0 becomes 1, 9999 becomes 500, and a missing one becomes 200.
    const auto limit = std::clamp(r.limit.value_or(kDefaultListRows), 1U, kMaxListRows);
    require_reviewer(ctx, r.token, Capability::ViewModerationLogs);
    auto rows = db_step("verification list_admin", [&] {
        auto conn = ctx.db().acquire();
        auto pending = conn->query(request_query(kListPending), limit);
        // Returning here when the limit is reached also keeps the subtraction below above zero.
        // With a limit of 200 and 30 pending rows, the second query asks for 170 decided ones;
        // with 200 pending rows it does not run.
        if (only_pending || pending.size() >= limit) return pending;
        auto decided = conn->query(request_query(kListDecided), limit - static_cast<std::uint32_t>(pending.size()));
        for (auto& row : decided) pending.push_back(std::move(row));
        return pending;
    });
    std::vector<VerificationRequest> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(verification_request_from_row(row));
    return out;
}

std::int64_t verification_pending_count(Ctx& ctx, const Caller&, const ReviewerArgs& r) {
    require_reviewer(ctx, r.token, Capability::ViewModerationLogs);
    return db_step("verification pending_count", [&] { return ctx.db().query_one(kPendingCount)->i64(0); });
}

// The decision, its notice and its audit row commit together; a request
// decided meanwhile by another reviewer is left as that reviewer set it.
VerificationRequest verification_approve(Ctx& ctx, const Caller&, const VerificationDecisionArgs& r) {
    const auto id = r.id;
    // Approving changes a tier, so it needs the tier right, not only the
    // reading one.
    const auto reviewer = require_reviewer(ctx, r.token, Capability::SetUserTier);
    // Only the requester's id is kept from this read. The update and the notice need it, and no
    // statement here changes it after the insert.
    const auto requester = decidable_request(ctx, id, reviewer).user_id;
    ensure_notifications_tables(ctx);
    ensure_admin_audit_table(ctx);
    db_transaction_step("verification approve", [&] {
        auto tx = ctx.db().begin();
        // Runs before the promotion and the notice, so a reviewer who comes second fails here,
        // with no tier changed and nobody notified.
        if (tx->exec(kApprove, reviewer, id).affected_rows == 0) fail("Demande déjà décidée.");
        tx->exec(kPromote, requester);
        tx->exec(kNotifyRequester, requester, "verification_approved", "Vérification approuvée",
                 "Bienvenue dans le tier Officiel.");
        // Records the reviewer, the requester and the change from pending to approved; request 42
        // is noted as "vr#42".
        write_audit_log(*tx, {reviewer, requester, "verification_approve", std::string("pending"),
                              std::string("approved"), fmt::format("vr#{}", id)});
        tx.commit();
    });
    auto stored = load_verification_request(ctx, id);
    if (!stored) fail("Demande approuvée mais introuvable.");
    return std::move(*stored);
}

// Needs only the reading capability, since no tier changes. The requester may submit again
// afterwards, because verification_submit blocks on a pending request or a verified tier, not on
// an earlier rejection.
VerificationRequest verification_reject(Ctx& ctx, const Caller&, const VerificationRejectArgs& r) {
    const auto id = r.id;
    const auto& reason_arg = r.rejection_reason;
    const auto reviewer = require_reviewer(ctx, r.token, Capability::ViewModerationLogs);
    const auto requester = decidable_request(ctx, id, reviewer).user_id;
    auto reason = std::string(trim_ws(reason_arg));
    // The default is set before the reason is used, so the stored row, the notice and the audit
    // entry all carry the same text.
    if (reason.empty()) reason = "Non précisé";
    if (utf8_length(reason) > kMaxReasonChars) fail("Motif trop long (280 caractères max).");
    ensure_notifications_tables(ctx);
    ensure_admin_audit_table(ctx);
    db_transaction_step("verification reject", [&] {
        auto tx = ctx.db().begin();
        // As in the approval, the guarded update comes first, and zero changed rows ends the
        // transaction before the notice and the audit row.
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

// Handlers call this before their first query. The name passed to ensure_once is the key for the
// once-only run, so it must differ from the names used for other tables.
void ensure_verification_requests_table(Ctx& ctx) {
    ensure_once(ctx, "verification_requests", [&] {
        db_step("verification_requests create",
                [&] { return exec_schema_change(*ctx.db().acquire(), kCreateVerificationRequests); });
    });
}

const ModuleDescriptor& verifications_module() {
    // The first three commands act on the caller's own requests and take the user from the
    // session. The other four set no needs here and check the token through require_reviewer, so a
    // new staff command must call it too.
    static constexpr CommandBinding kCommands[] = {
        {.name = "verification_submit", .fn = bind<verification_submit>(), .needs = Needs::Session},
        {.name = "verification_my_latest", .fn = bind<verification_my_latest>(), .needs = Needs::Session},
        {.name = "verification_cancel_mine", .fn = bind<verification_cancel_mine>(), .needs = Needs::Session},
        {.name = "verification_list_admin", .fn = bind<verification_list_admin>()},
        {.name = "verification_pending_count", .fn = bind<verification_pending_count>()},
        {.name = "verification_approve", .fn = bind<verification_approve>()},
        {.name = "verification_reject", .fn = bind<verification_reject>()},
    };
    static constexpr SchemaStepBinding kSteps[] = {
        {"ensure_verification_requests_table", ensure_verification_requests_table}};
    // Static storage keeps the descriptor alive after the return, since callers receive a
    // reference to it.
    static constexpr ModuleDescriptor kModule{"verifications", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
