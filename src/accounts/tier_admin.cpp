#include "accounts/tier_admin.hpp"

#include <algorithm>

#include "accounts/staff_roles.hpp"
#include "accounts/tiers.hpp"
#include "staff/audit_log.hpp"

namespace qzn {
namespace {

constexpr const char* kUpdateTier = "UPDATE users SET tier = ?, tier_comped = ? WHERE id = ?";
constexpr const char* kUpdateTrust = "UPDATE users SET trust_score = ? WHERE id = ?";
constexpr const char* kUpdateVerified = "UPDATE users SET verified = ? WHERE id = ?";
// The status column knows only open, resolved and dismissed; "resolved" means
// a sanctioned report, so a review closes reports as dismissed.
constexpr const char* kCloseOpenReports =
    "UPDATE content_reports SET status = 'dismissed', resolved_at = NOW(), resolver_user_id = ? "
    "WHERE target_user_id = ? AND status = 'open'";
constexpr const char* kCountOpenReports =
    "SELECT COUNT(*) FROM content_reports WHERE target_user_id = ? AND status = 'open'";

constexpr const char* kOwnAccount = "Action interdite sur son propre compte.";

// The opening every command of this module shares: the pool, the tier
// columns, then the staff check. Answers the caller's id.
std::int32_t open_staff_change(Ctx& ctx, const Args& a) {
    ctx.db();
    ensure_tier_columns(ctx);
    return require_staff_role(ctx, a, StaffRole::Admin);
}

json tier_info(Ctx& ctx, std::int32_t target) {
    const TierTrust standing = fetch_tier_trust(ctx, target);
    return json{{"user_id", target},
                {"tier", standing.tier},
                {"trust_score", standing.trust_score},
                {"comped", fetch_tier_comped(ctx, target)}};
}

void audit(Ctx& ctx, std::int32_t actor, std::int32_t target, std::string action, std::optional<std::string> before,
           std::optional<std::string> after) {
    write_audit_log(ctx, {actor, target, std::move(action), std::move(before), std::move(after), std::nullopt});
}

std::string verified_word(bool verified) {
    return verified ? "vérifié" : "non vérifié";
}

json admin_set_user_tier(Ctx& ctx, const Args& a) {
    const std::int32_t caller = open_staff_change(ctx, a);
    const std::int32_t target = a.i32("targetUserId");
    const std::string tier = a.str("newTier");
    if (target == caller) fail(kOwnAccount);
    if (tier != "normal" && tier != "contributor" && tier != "official") {
        fail("Tier invalide : normal | contributor | official.");
    }
    const bool comped = tier == "official" && a.opt_bool("comped").value_or(false);
    const std::string before = fetch_tier_trust(ctx, target).tier;
    try {
        ctx.db().exec(kUpdateTier, tier, comped, target);
    } catch (const db::DbError& e) {
        fail("UPDATE tier: {}", e.what());
    }
    const std::string after = tier != "official" ? tier : comped ? "official (offert)" : "official (payant)";
    audit(ctx, caller, target, "set_user_tier", before, after);
    return tier_info(ctx, target);
}

json admin_set_user_trust(Ctx& ctx, const Args& a) {
    const std::int32_t caller = open_staff_change(ctx, a);
    const std::int32_t target = a.i32("targetUserId");
    if (target == caller) fail(kOwnAccount);
    const std::int32_t trust = std::clamp(a.i32("newTrust"), 0, 100);
    const std::int32_t before = fetch_tier_trust(ctx, target).trust_score;
    try {
        ctx.db().exec(kUpdateTrust, trust, target);
    } catch (const db::DbError& e) {
        fail("UPDATE trust_score: {}", e.what());
    }
    audit(ctx, caller, target, "set_user_trust", std::to_string(before), std::to_string(trust));
    return tier_info(ctx, target);
}

json admin_set_user_verified(Ctx& ctx, const Args& a) {
    const std::int32_t caller = open_staff_change(ctx, a);
    const std::int32_t target = a.i32("targetUserId");
    const bool verified = a.boolean("verified");
    const bool before = fetch_verified(ctx, target);
    try {
        ctx.db().exec(kUpdateVerified, verified, target);
    } catch (const db::DbError& e) {
        fail("UPDATE verified: {}", e.what());
    }
    audit(ctx, caller, target, "set_user_verified", verified_word(before), verified_word(verified));
    return json{{"user_id", target}, {"verified", fetch_verified(ctx, target)}};
}

json admin_mark_reviewed(Ctx& ctx, const Args& a) {
    const std::int32_t caller = open_staff_change(ctx, a);
    const std::int32_t target = a.i32("targetUserId");
    std::uint64_t closed = 0;
    try {
        closed = ctx.db().exec(kCloseOpenReports, caller, target).affected_rows;
    } catch (const db::DbError& e) {
        fail("UPDATE content_reports reviewed: {}", e.what());
    }
    audit(ctx, caller, target, "mark_reviewed", std::nullopt, fmt::format("{} signalement(s) clôturé(s)", closed));
    std::int64_t still_open = 0;
    try {
        auto row = ctx.db().query_one(kCountOpenReports, target);
        still_open = row ? row->i64(0) : 0;
    } catch (const db::DbError&) {
    }
    return json{{"user_id", target}, {"flags_count", still_open}};
}

}  // namespace

const ModuleDescriptor& tier_admin_module() {
    static constexpr CommandBinding kCommands[] = {
        {"admin_set_user_tier", admin_set_user_tier},
        {"admin_set_user_trust", admin_set_user_trust},
        {"admin_set_user_verified", admin_set_user_verified},
        {"admin_mark_reviewed", admin_mark_reviewed},
    };
    static constexpr ModuleDescriptor kModule{"tier_admin", kCommands};
    return kModule;
}

}  // namespace qzn
