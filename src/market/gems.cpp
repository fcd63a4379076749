#include "market/gems.hpp"

#include <algorithm>

#include "core/account_walk.hpp"
#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/leases.hpp"
#include "core/log.hpp"
#include "core/sql_text.hpp"
#include "core/texts.hpp"
#include "social/notifications.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"gems"};

constexpr std::string_view kCreateLedger =
    "CREATE TABLE IF NOT EXISTS `gems_ledger` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`user_id` INT NOT NULL, "
    "`delta` INT NOT NULL, "
    "`reason` VARCHAR(64) NOT NULL, "
    "`ref_id` VARCHAR(160) NULL, "
    "`balance_after` INT NOT NULL, "
    "`created_at` TIMESTAMP NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`id`), KEY `idx_gems_ledger_user_created` (`user_id`, `created_at`), "
    "KEY `idx_gems_ledger_repeat` (`user_id`, `reason`, `ref_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// Transfer references reach 134 characters: an older ledger's 64-character
// column is widened (never narrowed: a wider column stays as it is), and the
// repeat check of a transfer reads through the (user, reason, reference) key.
constexpr std::int64_t kRefIdChars = 160;
constexpr std::string_view kRefIdWidth =
    "SELECT CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
    "TABLE_NAME = 'gems_ledger' AND COLUMN_NAME = 'ref_id'";
constexpr std::string_view kWidenRefId = "ALTER TABLE `gems_ledger` MODIFY COLUMN `ref_id` VARCHAR(160) NULL";
constexpr std::string_view kRepeatIndex =
    "ALTER TABLE `gems_ledger` ADD INDEX IF NOT EXISTS `idx_gems_ledger_repeat` (`user_id`, `reason`, `ref_id`)";
constexpr std::string_view kAddGemColumns[] = {
    "ALTER TABLE users ADD COLUMN IF NOT EXISTS gems INT NOT NULL DEFAULT 0",
    "ALTER TABLE users ADD COLUMN IF NOT EXISTS gems_history TEXT NULL",
    "ALTER TABLE users ADD COLUMN IF NOT EXISTS last_gems_grant_at DATETIME NULL",
};

constexpr std::string_view kSelectBalance = "SELECT gems FROM users WHERE id = ?";
constexpr std::string_view kSelectLedger =
    "SELECT id, delta, reason, ref_id, balance_after, DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_at "
    "FROM gems_ledger WHERE user_id = ? ORDER BY created_at DESC, id DESC LIMIT ?";
constexpr std::string_view kLockBalance = "SELECT gems FROM users WHERE id = ? FOR UPDATE";
constexpr std::string_view kSetBalance = "UPDATE users SET gems = ? WHERE id = ?";
constexpr std::string_view kInsertLedger =
    "INSERT INTO gems_ledger (user_id, delta, reason, ref_id, balance_after) VALUES (?, ?, ?, ?, ?)";

// One client of the whole cluster grants at a time: the one holding this
// lease, a row of the database itself (so production and pre-production on
// one server grant independently); the others skip their run. The walk's
// cursor row keeps the batches exact even when a lease ran out under a
// stalled holder and a second client took it.
constexpr std::string_view kDailyGrantLease = "daily_gems_grant";
constexpr std::chrono::seconds kDailyGrantLeaseTtl{120};
constexpr AccountWalk kDailyGrantWalk{"daily_gems"};
// How long one stretch of batches runs before the lease is renewed.
constexpr std::chrono::seconds kGrantStretch{3};
// Every statement of one batch reads the run's instant, bound as `?`, and
// the batch's id range. An account is due once per calendar day: a batch run
// again (two walkers, a commit whose answer was lost) finds it granted.
// Only kept accounts are granted: from the first step of its deletion on,
// nothing is credited to an account (the batch locks the due rows, so the
// step waits for a batch under way, whose rows the deletion's job finds).
#define QZN_GRANT_KEPT " AND deletion_scheduled_at IS NULL AND username <> CONCAT('deleted_', id)"
constexpr std::string_view kSeedGrantAnchors =
    "UPDATE users SET last_gems_grant_at = (CAST(? AS DATETIME) - INTERVAL 1 DAY) WHERE id BETWEEN ? AND ? AND "
    "last_gems_grant_at IS NULL" QZN_GRANT_KEPT;
constexpr std::string_view kLockDueAccounts =
    "SELECT id FROM users WHERE id BETWEEN ? AND ? AND DATEDIFF(CAST(? AS DATETIME), last_gems_grant_at) >= "
    "1" QZN_GRANT_KEPT " FOR UPDATE";
constexpr std::string_view kGrantLedger =
    "INSERT INTO gems_ledger (user_id, delta, reason, ref_id, balance_after) "
    "SELECT id, ? * DATEDIFF(CAST(? AS DATETIME), last_gems_grant_at), 'daily_grant', NULL, "
    "gems + ? * DATEDIFF(CAST(? AS DATETIME), last_gems_grant_at) FROM users "
    "WHERE id BETWEEN ? AND ? AND DATEDIFF(CAST(? AS DATETIME), last_gems_grant_at) >= 1" QZN_GRANT_KEPT;
constexpr std::string_view kGrantNotifications =
    "INSERT INTO notifications (user_id, kind, title, body, created_at) "
    "SELECT id, 'gems', 'Gems quotidiens', "
    "CONCAT('+', ? * DATEDIFF(CAST(? AS DATETIME), last_gems_grant_at), ' gems crédités sur ton solde'), "
    "CAST(? AS DATETIME) FROM users WHERE id BETWEEN ? AND ? AND DATEDIFF(CAST(? AS DATETIME), last_gems_grant_at) "
    ">= 1" QZN_GRANT_KEPT;
constexpr std::string_view kGrantBalances =
    "UPDATE users SET gems = gems + ? * DATEDIFF(CAST(? AS DATETIME), last_gems_grant_at), "
    "last_gems_grant_at = CAST(? AS DATETIME) WHERE id BETWEEN ? AND ? AND "
    "DATEDIFF(CAST(? AS DATETIME), last_gems_grant_at) >= 1" QZN_GRANT_KEPT;
#undef QZN_GRANT_KEPT

constexpr std::int32_t kGemsPerDay = 5;
constexpr std::int64_t kDefaultLedgerLimit = 50;
constexpr std::int64_t kMaxLedgerLimit = 200;

}  // namespace

namespace {

std::int32_t locked_balance_of(db::Connection& tx, std::string_view sql, std::int32_t user_id) {
    auto row = db_step("DB solde gems", [&] { return tx.query_one(sql, user_id); });
    if (!row) fail(std::string(texts::kUserNotFound));
    return row->i32(0);
}

}  // namespace

std::int32_t locked_balance(db::Connection& tx, std::int32_t user_id) {
    return locked_balance_of(tx, kLockBalance, user_id);
}

namespace {

std::int32_t write_change(db::Connection& tx, std::int32_t user_id, std::int32_t delta, std::int32_t balance_after,
                          std::string_view reason, const std::optional<std::string>& ref_id,
                          std::string_view update_label) {
    db_step(update_label, [&] { return tx.exec(kSetBalance, balance_after, user_id); });
    db_step("DB ledger gems", [&] { return tx.exec(kInsertLedger, user_id, delta, reason, ref_id, balance_after); });
    return balance_after;
}

template <typename Fn>
std::int32_t in_own_transaction(Ctx& ctx, Fn&& change) {
    return db_transaction_step("DB tx", [&] {
        auto tx = db_step("DB tx", [&] { return ctx.db().begin(); });
        const auto balance = change(*tx);
        db_step("DB commit", [&] { tx.commit(); });
        return balance;
    });
}

struct LedgerEntry {
    std::int64_t id = 0;
    std::int32_t delta = 0;
    std::string reason;
    std::optional<std::string> ref_id;
    std::int32_t balance_after = 0;
    std::string created_at;
};
constexpr std::string_view record_name(const LedgerEntry*) {
    return "GemsLedgerEntry";
}
template <typename V, typename R>
requires same_record<R, LedgerEntry>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("delta", r.delta);
    v.field("reason", r.reason);
    v.field("ref_id", r.ref_id);
    v.field("balance_after", r.balance_after);
    v.field("created_at", r.created_at);
}

LedgerEntry ledger_entry_of(const db::Row& row) {
    return LedgerEntry{
        .id = row.i64("id"),
        .delta = row.i32("delta"),
        .reason = row.str("reason"),
        .ref_id = row.opt_str("ref_id"),
        .balance_after = row.i32("balance_after"),
        .created_at = row.str("created_at"),
    };
}

// One batch of the day's grant: the ledger rows, the notifications and the
// balances of the due accounts of [first, last] commit together with the
// walk's step.
void grant_due_accounts(db::Connection& tx, const std::string& now, std::int32_t first, std::int32_t last) {
    tx_step("gems grant init", [&] { return tx.exec(kSeedGrantAnchors, now, first, last); });
    // Locking the due rows first keeps a concurrent debit from committing
    // between the ledger rows and the balance update.
    tx_step("gems grant ledger", [&] { return tx.query(kLockDueAccounts, first, last, now); });
    tx_step("gems grant ledger",
            [&] { return tx.exec(kGrantLedger, kGemsPerDay, now, kGemsPerDay, now, first, last, now); });
    tx_step("gems grant notifications",
            [&] { return tx.exec(kGrantNotifications, kGemsPerDay, now, now, first, last, now); });
    tx_step("gems grant", [&] { return tx.exec(kGrantBalances, kGemsPerDay, now, now, first, last, now); });
}

}  // namespace

void ensure_gems_tables(Ctx& ctx) {
    ensure_once(ctx, "gems", [&] {
        auto conn = ctx.db().acquire();
        db_step("gems_ledger create", [&] { return exec_schema_change(*conn, kCreateLedger); });
        auto width = db_step("gems_ledger ref_id introspect", [&] { return conn->query_one(kRefIdWidth); });
        if (width && width->i64(0) < kRefIdChars)
            db_step("gems_ledger widen ref_id", [&] { return conn->exec_text(kWidenRefId); });
        db_step("gems_ledger repeat index", [&] { exec_schema_change(*conn, kRepeatIndex); });
        for (std::string_view statement : kAddGemColumns)
            db_step("users gem columns", [&] { return exec_schema_change(*conn, statement); });
    });
}

std::int32_t debit_gems_in(db::Connection& tx, std::int32_t user_id, std::int32_t amount, std::string_view reason,
                           const std::optional<std::string>& ref_id) {
    if (amount <= 0) fail("Montant de gems invalide");
    const auto balance = locked_balance(tx, user_id);
    if (balance < amount) fail("Solde de gems insuffisant ({} dispo, {} requis)", balance, amount);
    return write_change(tx, user_id, -amount, balance - amount, reason, ref_id, "DB débit gems");
}

std::int32_t debit_gems(Ctx& ctx, std::int32_t user_id, std::int32_t amount, std::string_view reason,
                        const std::optional<std::string>& ref_id) {
    if (amount <= 0) fail("Montant de gems invalide");
    ensure_gems_tables(ctx);
    return in_own_transaction(ctx,
                              [&](db::Connection& tx) { return debit_gems_in(tx, user_id, amount, reason, ref_id); });
}

std::int32_t credit_gems_in(db::Connection& tx, std::int32_t user_id, std::int32_t amount, std::string_view reason,
                            const std::optional<std::string>& ref_id) {
    if (amount <= 0) fail("Montant de gems invalide");
    const auto balance = locked_balance_of(tx, kLockKeptBalance, user_id);
    if (balance > INT32_MAX - amount) fail("Solde de gems trop élevé");
    return write_change(tx, user_id, amount, balance + amount, reason, ref_id, "DB crédit gems");
}

std::int32_t credit_gems(Ctx& ctx, std::int32_t user_id, std::int32_t amount, std::string_view reason,
                         const std::optional<std::string>& ref_id) {
    if (amount <= 0) fail("Montant de gems invalide");
    ensure_gems_tables(ctx);
    return in_own_transaction(ctx,
                              [&](db::Connection& tx) { return credit_gems_in(tx, user_id, amount, reason, ref_id); });
}

bool grant_daily_gems(Ctx& ctx, std::chrono::milliseconds budget) {
    ctx.require_db();
    // The tables come first: their creation takes a connection of its own,
    // which must not wait behind the one the grant holds.
    try {
        ensure_gems_tables(ctx);
        ensure_notifications_tables(ctx);
        ensure_account_walks_table(ctx);
    } catch (const CommandError& e) {
        fail("gems grant ensure column: {}", e.what());
    }
    auto lease = Lease::try_take(ctx.db(), kDailyGrantLease, kDailyGrantLeaseTtl);
    if (!lease) return false;
    const auto started = std::chrono::steady_clock::now();
    const auto spent = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    };
    for (;;) {
        const auto stretch =
            std::clamp<std::chrono::milliseconds>(budget - spent(), std::chrono::milliseconds(0), kGrantStretch);
        if (walk_accounts_today(ctx, kDailyGrantWalk, grant_due_accounts, stretch)) return true;
        if (spent() >= budget || !lease->renew()) return false;
    }
}

void grant_daily_gems_pass(Ctx& ctx) {
    grant_daily_gems(ctx, kGrantStretch);
}

namespace {

struct GemsGetArgs {
    std::optional<std::int64_t> limit;
};
constexpr std::string_view record_name(const GemsGetArgs*) {
    return "GemsGetArgs";
}
template <typename V, typename R>
requires same_record<R, GemsGetArgs>
void visit(V& v, R& r) {
    v.field("limit", r.limit);
}

struct GemsReply {
    std::int32_t balance = 0;
    std::vector<LedgerEntry> ledger;
};
constexpr std::string_view record_name(const GemsReply*) {
    return "GemsReply";
}
template <typename V, typename R>
requires same_record<R, GemsReply>
void visit(V& v, R& r) {
    v.field("balance", r.balance);
    v.field("ledger", r.ledger);
}

GemsReply gems_get(Ctx& ctx, const Caller& me, const GemsGetArgs& r) {
    const auto uid = me.user_id;
    const auto limit = std::clamp(r.limit.value_or(kDefaultLedgerLimit), std::int64_t{1}, kMaxLedgerLimit);
    ensure_gems_tables(ctx);
    auto balance_row = db_step("DB gems balance ", [&] { return ctx.db().query_one(kSelectBalance, uid); });
    auto rows = db_step("DB gems_ledger ", [&] { return ctx.db().query(kSelectLedger, uid, limit); });
    GemsReply reply{.balance = balance_row ? balance_row->i32(0) : 0, .ledger = {}};
    reply.ledger.reserve(rows.size());
    for (const auto& row : rows) reply.ledger.push_back(ledger_entry_of(row));
    return reply;
}

struct GemsSpendArgs {
    std::int32_t amount = 0;
    std::string reason;
    std::optional<std::string> ref_id;
};
constexpr std::string_view record_name(const GemsSpendArgs*) {
    return "GemsSpendArgs";
}
template <typename V, typename R>
requires same_record<R, GemsSpendArgs>
void visit(V& v, R& r) {
    v.field("amount", r.amount);
    v.field("reason", r.reason);
    v.field("refId", r.ref_id);
}

std::int32_t gems_spend(Ctx& ctx, const Caller& me, const GemsSpendArgs& r) {
    ctx.require_db();
    return debit_gems(ctx, me.user_id, r.amount, r.reason, r.ref_id);
}

}  // namespace

const ModuleDescriptor& gems_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "gems_get", .fn = bind<gems_get>(), .needs = Needs::Session},
        {.name = "gems_spend", .fn = bind<gems_spend>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_gems_tables", ensure_gems_tables}};
    // The day's grant runs while today's walk has accounts ahead of it.
    static constexpr LoopBinding kLoops[] = {
        {"grant_daily_gems", grant_daily_gems_pass,
         "NOT EXISTS (SELECT 1 FROM daily_account_walks w WHERE w.name = 'daily_gems' AND w.run_at >= CURDATE() AND "
         "NOT EXISTS (SELECT 1 FROM users u WHERE u.id >= w.next_id))"},
    };
    static constexpr ModuleDescriptor kModule{"gems", kCommands, kSteps, kLoops};
    return kModule;
}

}  // namespace qzn
