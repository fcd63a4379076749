#include "core/account_upkeep.hpp"

#include "core/account_walk.hpp"
#include "core/db_steps.hpp"
#include "core/log.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"account upkeep"};

// Timed bans are few, and lifting one empties `ban_until`: the index holds
// the bans in force only, and each statement stays small.
constexpr std::string_view kBanExpiryIndex = "ALTER TABLE users ADD INDEX `idx_users_ban_until` (`ban_until`)";
// Read first: a schema change, even one with nothing to do, stops every
// node of a cluster while it replicates.
constexpr std::string_view kBanExpiryIndexExists =
    "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'users' "
    "AND INDEX_NAME = 'idx_users_ban_until'";
constexpr std::int64_t kBansPerStatement = 2000;
constexpr std::string_view kExpireDueBans =
    "UPDATE users SET trust_banned = 0, ban_until = NULL, ban_by = NULL, ban_is_staff = 0, ban_reason = NULL "
    "WHERE ban_until <= NOW() AND trust_banned = 1 LIMIT ?";
constexpr std::string_view kExpireOwnBan =
    "UPDATE users SET trust_banned = 0, ban_until = NULL, ban_by = NULL, ban_is_staff = 0, ban_reason = NULL "
    "WHERE id = ? AND trust_banned = 1 AND ban_until IS NOT NULL AND ban_until <= NOW()";

// The trust grant: the first sight of an account anchors its grant date;
// afterwards each calendar day since it adds 5, up to 100. Accounts at 100
// and accounts under a staff ban in force are not touched, their date
// included. The walk's batches bind the run's instant and their id range.
constexpr AccountWalk kTrustWalk{"daily_trust"};
constexpr std::string_view kAnchorTrustGrants =
    "UPDATE users SET trust_last_grant_at = CAST(? AS DATETIME) WHERE id BETWEEN ? AND ? AND "
    "trust_last_grant_at IS NULL";
constexpr std::string_view kGrantDailyTrust =
    "UPDATE users SET trust_score = LEAST(100, trust_score + 5 * DATEDIFF(CAST(? AS DATETIME), trust_last_grant_at)), "
    "trust_last_grant_at = CAST(? AS DATETIME) WHERE id BETWEEN ? AND ? AND "
    "DATEDIFF(CAST(? AS DATETIME), trust_last_grant_at) >= 1 AND trust_score < 100 AND "
    "NOT (ban_is_staff = 1 AND trust_banned = 1)";
constexpr std::string_view kAnchorOwnTrust =
    "UPDATE users SET trust_last_grant_at = NOW() WHERE id = ? AND trust_last_grant_at IS NULL";
constexpr std::string_view kGrantOwnTrust =
    "UPDATE users SET trust_score = LEAST(100, trust_score + 5 * DATEDIFF(NOW(), trust_last_grant_at)), "
    "trust_last_grant_at = NOW() WHERE id = ? AND DATEDIFF(NOW(), trust_last_grant_at) >= 1 AND "
    "trust_score < 100 AND NOT (ban_is_staff = 1 AND trust_banned = 1)";

// The upkeep has work while a timed ban has ended, or while today's trust
// walk has accounts ahead of it (a new day, accounts made since it ended):
// read by every turn claim, on the ban index and the walk's row.
constexpr std::string_view kUpkeepWork =
    "EXISTS (SELECT 1 FROM users WHERE ban_until <= NOW() AND trust_banned = 1) OR NOT EXISTS (SELECT 1 FROM "
    "daily_account_walks w WHERE w.name = 'daily_trust' AND w.run_at >= CURDATE() AND NOT EXISTS (SELECT 1 FROM "
    "users u WHERE u.id >= w.next_id))";

// One pass runs this long at most, so that stopping the client never waits
// for a whole day's walk.
constexpr std::chrono::seconds kUpkeepPassBudget{3};

void ensure_ban_expiry_index(Ctx& ctx) {
    ensure_once(ctx, "users_ban_until_index", [&] {
        auto conn = ctx.db().acquire();
        db_step("users ban_until index", [&] {
            const auto row = conn->query_one(kBanExpiryIndexExists);
            if (!row || row->i64(0) == 0) exec_schema_change(*conn, kBanExpiryIndex);
        });
    });
}

void grant_trust_batch(db::Connection& tx, const std::string& now, std::int32_t first, std::int32_t last) {
    tx_step("trust grant anchor", [&] { return tx.exec(kAnchorTrustGrants, now, first, last); });
    tx_step("trust grant", [&] { return tx.exec(kGrantDailyTrust, now, now, first, last, now); });
}

void account_upkeep_pass(Ctx& ctx) {
    ctx.require_db();
    const bool swept = best_effort(kLog, "expire_due_bans", [&] { lift_expired_bans(ctx); });
    grant_daily_trust(ctx, kUpkeepPassBudget);
    // The trust grant went on all the same; the pass still fails, so that
    // the turn claims do not read the ban columns (the work condition) of a
    // database that has none yet.
    if (!swept) fail("account upkeep: expire_due_bans");
}

}  // namespace

void lift_expired_bans(Ctx& ctx) {
    best_effort(kLog, "ban expiry index", [&] { ensure_ban_expiry_index(ctx); });
    for (;;) {
        const auto lifted =
            db_step("expire_due_bans", [&] { return ctx.db().exec(kExpireDueBans, kBansPerStatement); });
        if (lifted.affected_rows < static_cast<std::uint64_t>(kBansPerStatement)) return;
    }
}

bool grant_daily_trust(Ctx& ctx, std::chrono::milliseconds budget) {
    return walk_accounts_today(ctx, kTrustWalk, grant_trust_batch, budget);
}

void upkeep_own_account(Ctx& ctx, std::int32_t user_id) {
    best_effort(kLog, "expire_due_bans", [&] { ctx.db().exec(kExpireOwnBan, user_id); });
    if (!best_effort(kLog, "trust grant anchor", [&] { ctx.db().exec(kAnchorOwnTrust, user_id); })) return;
    best_effort(kLog, "trust grant", [&] { ctx.db().exec(kGrantOwnTrust, user_id); });
}

const ModuleDescriptor& account_upkeep_module() {
    static constexpr LoopBinding kLoops[] = {{"account_upkeep", account_upkeep_pass, kUpkeepWork}};
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_account_walks_table", ensure_account_walks_table}};
    static constexpr ModuleDescriptor kModule{"account_upkeep", {}, kSteps, kLoops};
    return kModule;
}

}  // namespace qzn
