/*
 * Runs four staff commands against a target account along one path: require_staff_change vets the
 * caller, require_outranks_target compares caller and target, and commit_audited runs the change
 * and its audit row in one transaction. The tier, trust and verified commands read the old value
 * under a row lock inside that transaction, so the audit entry pairs it with the value that
 * replaced it. Replies are read back from the database after the commit instead of being copied
 * from the arguments. The record structs and their visit functions give the field names of
 * arguments and replies, and the descriptor at the end binds each command to its public name.
 */
#include "accounts/tier_admin.hpp"

#include <algorithm>

#include "accounts/audit_trail.hpp"
#include "accounts/staff_roles.hpp"
#include "accounts/tiers.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"

namespace qzn {
namespace {

constexpr Logger kLog{"staff"};

// The target's standing before a change, its row held until the change
// commits, so the audit row names the value the change replaced.
constexpr std::string_view kLockStanding =
    "SELECT tier, trust_score, verified FROM users WHERE id = ? LIMIT 1 FOR UPDATE";
// Both columns go in one statement so they cannot drift apart: moving an account off the official
// tier also writes the comped flag back to 0.
constexpr std::string_view kUpdateTier = "UPDATE users SET tier = ?, tier_comped = ? WHERE id = ?";
// The bound value is already clamped to 0..100, which fits the signed TINYINT column.
constexpr std::string_view kUpdateTrust = "UPDATE users SET trust_score = ? WHERE id = ?";
constexpr std::string_view kUpdateVerified = "UPDATE users SET verified = ? WHERE id = ?";
// The status column knows only open, resolved and dismissed; "resolved" means
// a sanctioned report, so a review closes reports as dismissed.
constexpr std::string_view kCloseOpenReports =
    "UPDATE content_reports SET status = 'dismissed', resolved_at = NOW(), resolver_user_id = ? "
    "WHERE target_user_id = ? AND status = 'open'";
// Uses the same status filter as the closing update, so a report filed between that update and
// this count shows up in the answer.
constexpr std::string_view kCountOpenReports =
    "SELECT COUNT(*) FROM content_reports WHERE target_user_id = ? AND status = 'open'";

// Refusal used by the tier and trust commands when the target id equals the caller's id.
constexpr std::string_view kOwnAccount = "Action interdite sur son propre compte.";

struct SetTierArgs {
    SessionToken token;
    std::int32_t target_user_id = 0;
    std::string new_tier;
    // Three states: absent, false and true. admin_set_user_tier reads absent as false, so an
    // official tier sent without this field is recorded as paid.
    std::optional<bool> comped;
};
constexpr std::string_view record_name(const SetTierArgs*) {
    return "SetTierArgs";
}
// The quoted names are what callers send, in camel case, while the members use snake case.
// Renaming a member is free; changing a string changes the interface.
template <typename V, typename R>
requires same_record<R, SetTierArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("targetUserId", r.target_user_id);
    v.field("newTier", r.new_tier);
    v.field("comped", r.comped);
}

struct SetTrustArgs {
    SessionToken token;
    std::int32_t target_user_id = 0;
    // A value outside 0..100 is not refused; admin_set_user_trust clamps it.
    std::int32_t new_trust = 0;
};
constexpr std::string_view record_name(const SetTrustArgs*) {
    return "SetTrustArgs";
}
template <typename V, typename R>
requires same_record<R, SetTrustArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("targetUserId", r.target_user_id);
    v.field("newTrust", r.new_trust);
}

struct SetVerifiedArgs {
    SessionToken token;
    std::int32_t target_user_id = 0;
    bool verified = false;
};
constexpr std::string_view record_name(const SetVerifiedArgs*) {
    return "SetVerifiedArgs";
}
template <typename V, typename R>
requires same_record<R, SetVerifiedArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("targetUserId", r.target_user_id);
    v.field("verified", r.verified);
}

struct MarkReviewedArgs {
    SessionToken token;
    std::int32_t target_user_id = 0;
};
constexpr std::string_view record_name(const MarkReviewedArgs*) {
    return "MarkReviewedArgs";
}
template <typename V, typename R>
requires same_record<R, MarkReviewedArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("targetUserId", r.target_user_id);
}

// The target's tier and trust after a change.
struct TierInfo {
    std::int32_t user_id = 0;
    std::string tier;
    std::int32_t trust_score = 0;
    // Can be true only beside an official tier when this module wrote the row, since the tier
    // command stores false for the other tiers.
    bool comped = false;
};
constexpr std::string_view record_name(const TierInfo*) {
    return "TierInfo";
}
template <typename V, typename R>
requires same_record<R, TierInfo>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("tier", r.tier);
    v.field("trust_score", r.trust_score);
    v.field("comped", r.comped);
}

// The mark as fetch_verified reads it after the commit, not an echo of the request.
struct VerifiedInfo {
    std::int32_t user_id = 0;
    bool verified = false;
};
constexpr std::string_view record_name(const VerifiedInfo*) {
    return "VerifiedInfo";
}
template <typename V, typename R>
requires same_record<R, VerifiedInfo>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("verified", r.verified);
}

struct ReviewedInfo {
    std::int32_t user_id = 0;
    // Reports still open after the closing update, so 0 is the usual answer.
    std::int64_t flags_count = 0;
};
constexpr std::string_view record_name(const ReviewedInfo*) {
    return "ReviewedInfo";
}
template <typename V, typename R>
requires same_record<R, ReviewedInfo>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("flags_count", r.flags_count);
}

// What every command of this module checks first: the pool, the tier
// columns, then the staff right. Answers the caller's id.
std::int32_t require_staff_change(Ctx& ctx, const SessionToken& token) {
    // The pool check has to come first because ensure_tier_columns takes a connection at once.
    // That call also reconciles the owner tier each time, so this work is done before the caller's
    // role is looked at.
    ctx.require_db();
    ensure_tier_columns(ctx);
    return require_staff_role(ctx, token, StaffRole::Admin);
}

// What lock_standing captures. One select serves the three commands that need an old value, and
// each picks the field it is about to change.
struct Standing {
    TierTrust tier_trust;
    bool verified = false;
};

// The defaults of `fetch_tier_trust` when the target has no row.
Standing lock_standing(db::Connection& conn, std::string_view label, std::int32_t target) {
    // FOR UPDATE holds the row only as long as the surrounding transaction, so conn must be the
    // connection handed over by commit_audited. On an autocommit connection the lock would end
    // with the statement, and another change could slip in before the update.
    const auto row = db_step(label, [&] { return conn.query_one(kLockStanding, target); });
    // The empty value stands for tier "normal", trust 50 and not verified.
    if (!row) return {};
    return {read_tier_trust(*row), bool_or(*row, "verified")};
}

// Runs one change on a transaction and writes its audit row on the same one:
// both commit together, and an audit row that cannot be written fails the
// command with nothing changed. `change` runs the update on the transaction
// and answers the audit entry.
template <typename Change>
void commit_audited(Ctx& ctx, std::string_view label, Change&& change) {
    // Must stay ahead of begin: a table creation in MySQL implicitly commits the transaction open
    // on its connection, which would split the change from its audit row.
    ensure_admin_audit_table(ctx);
    auto tx = db_step(label, [&] { return ctx.db().begin(); });
    // An exception from the change or from write_audit_log leaves the function before the commit
    // is reached.
    const AuditEntry entry = change(*tx);
    write_audit_log(*tx, entry);
    db_step(label, [&] { tx.commit(); });
}

// Called after the commit, so the reply shows what is stored: a request for trust 250 answers 100.
// Tier with trust and the comped flag come from two separate queries.
TierInfo tier_info(Ctx& ctx, std::int32_t target) {
    const TierTrust standing = fetch_tier_trust(ctx, target);
    return TierInfo{target, standing.tier, standing.trust_score, fetch_tier_comped(ctx, target)};
}

// Gives the old and the new flag the same wording in the audit row.
std::string verified_word(bool verified) {
    return verified ? "vérifié" : "non vérifié";
}

// All refusals come before the transaction opens, so a refused request takes no row lock and
// leaves no audit row.
TierInfo admin_set_user_tier(Ctx& ctx, const Caller&, const SetTierArgs& r) {
    const std::int32_t caller = require_staff_change(ctx, r.token);
    const std::int32_t target = r.target_user_id;
    const std::string& tier = r.new_tier;
    if (target == caller) fail(std::string(kOwnAccount));
    // The match is exact and case-sensitive. "owner" is refused here although the column admits
    // it, and so is "Official".
    if (tier != "normal" && tier != "contributor" && tier != "official") {
        fail("Tier invalide : normal | contributor | official.");
    }
    require_outranks_target(ctx, caller, target);
    // Only official together with an explicit true gives true: "contributor" with comped true
    // stores 0, and so does "official" with comped absent.
    const bool comped = tier == "official" && r.comped.value_or(false);
    // Only the new value carries the paid or free detail. The old one is the bare tier, so turning
    // a paid official account into a free one is logged as "official" to "official (offert)".
    const std::string after = tier != "official" ? tier : comped ? "official (offert)" : "official (payant)";
    constexpr std::string_view kLabel = "UPDATE tier";
    commit_audited(ctx, kLabel, [&](db::Connection& conn) {
        // The read has to precede the update; after it, the same transaction would see the new
        // tier and log it as the old one.
        const std::string before = lock_standing(conn, kLabel, target).tier_trust.tier;
        db_step(kLabel, [&] { return conn.exec(kUpdateTier, tier, comped, target); });
        return AuditEntry{caller, target, "set_user_tier", before, after, std::nullopt};
    });
    return tier_info(ctx, target);
}

TierInfo admin_set_user_trust(Ctx& ctx, const Caller&, const SetTrustArgs& r) {
    const std::int32_t caller = require_staff_change(ctx, r.token);
    const std::int32_t target = r.target_user_id;
    if (target == caller) fail(std::string(kOwnAccount));
    // 150 becomes 100 and -5 becomes 0. The clamped number is what gets stored and what the audit
    // row shows as the new value.
    const std::int32_t trust = std::clamp(r.new_trust, 0, 100);
    require_outranks_target(ctx, caller, target);
    constexpr std::string_view kLabel = "UPDATE trust_score";
    commit_audited(ctx, kLabel, [&](db::Connection& conn) {
        const std::int32_t before = lock_standing(conn, kLabel, target).tier_trust.trust_score;
        db_step(kLabel, [&] { return conn.exec(kUpdateTrust, trust, target); });
        return AuditEntry{caller,      target, "set_user_trust", std::to_string(before), std::to_string(trust),
                          std::nullopt};
    });
    return tier_info(ctx, target);
}

VerifiedInfo admin_set_user_verified(Ctx& ctx, const Caller&, const SetVerifiedArgs& r) {
    const std::int32_t caller = require_staff_change(ctx, r.token);
    const std::int32_t target = r.target_user_id;
    const bool verified = r.verified;
    require_outranks_target(ctx, caller, target);
    constexpr std::string_view kLabel = "UPDATE verified";
    // The old flag is taken under the lock even when it equals the requested one, so setting the
    // same mark twice writes two audit rows.
    commit_audited(ctx, kLabel, [&](db::Connection& conn) {
        const bool before = lock_standing(conn, kLabel, target).verified;
        db_step(kLabel, [&] { return conn.exec(kUpdateVerified, verified, target); });
        return AuditEntry{caller,      target, "set_user_verified", verified_word(before), verified_word(verified),
                          std::nullopt};
    });
    return VerifiedInfo{target, fetch_verified(ctx, target)};
}

// Closes every open report on the target at once. As many rows may change, the audit entry has no
// old value and carries the number closed in its place: three open reports give "3 signalement(s)
// clôturé(s)".
ReviewedInfo admin_mark_reviewed(Ctx& ctx, const Caller&, const MarkReviewedArgs& r) {
    const std::int32_t caller = require_staff_change(ctx, r.token);
    const std::int32_t target = r.target_user_id;
    require_outranks_target(ctx, caller, target);
    constexpr std::string_view kLabel = "UPDATE content_reports reviewed";
    commit_audited(ctx, kLabel, [&](db::Connection& conn) {
        // The caller binds first, as resolver, and the target second. Both are 32-bit integers, so
        // swapping them would still compile and would close the reports against the caller.
        const auto closed = db_step(kLabel, [&] { return conn.exec(kCloseOpenReports, caller, target); });
        return AuditEntry{caller,
                          target,
                          "mark_reviewed",
                          std::nullopt,
                          fmt::format("{} signalement(s) clôturé(s)", closed.affected_rows),
                          std::nullopt};
    });
    // The closing is already committed here, so a count that yields nothing answers 0 rather than
    // turning a finished change into an error.
    const auto still_open = best_effort(kLog, "open reports count", [&] {
                                auto row = ctx.db().query_one(kCountOpenReports, target);
                                return row ? row->i64(0) : 0;
                            }).value_or(0);
    return ReviewedInfo{target, still_open};
}

}  // namespace

const ModuleDescriptor& tier_admin_module() {
    // Static storage is needed for both objects: the function returns a reference to the
    // descriptor, which refers to the command table.
    static constexpr CommandBinding kCommands[] = {
        {.name = "admin_set_user_tier", .fn = bind<admin_set_user_tier>()},
        {.name = "admin_set_user_trust", .fn = bind<admin_set_user_trust>()},
        {.name = "admin_set_user_verified", .fn = bind<admin_set_user_verified>()},
        {.name = "admin_mark_reviewed", .fn = bind<admin_mark_reviewed>()},
    };
    static constexpr ModuleDescriptor kModule{"tier_admin", kCommands};
    return kModule;
}

}  // namespace qzn
