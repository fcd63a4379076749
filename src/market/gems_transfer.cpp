#include "market/gems_transfer.hpp"

#include <algorithm>
#include <limits>

#include "core/db_steps.hpp"
#include "core/errors.hpp"
#include "core/guards.hpp"
#include "core/sql_text.hpp"
#include "market/gems.hpp"

namespace qzn {

namespace {

constexpr std::string_view kReadCommitted = "SET TRANSACTION ISOLATION LEVEL READ COMMITTED";
constexpr std::string_view kLockBoth = "SELECT id, gems FROM users WHERE id IN (?, ?) FOR UPDATE";
// A locking read: it sees the entry of a transfer that committed while this
// one waited for the user rows, whatever this transaction's snapshot.
constexpr std::string_view kRepeatCheck =
    "SELECT id FROM gems_ledger WHERE user_id = ? AND reason = ? AND ref_id = ? LIMIT 1 FOR UPDATE";
constexpr std::string_view kLockedBalance = "SELECT gems FROM users WHERE id = ? FOR UPDATE";
constexpr std::string_view kSetTransferBalance = "UPDATE users SET gems = ? WHERE id = ?";
constexpr std::string_view kInsertTransferLedger =
    "INSERT INTO gems_ledger (user_id, delta, reason, ref_id, balance_after) VALUES (?, ?, ?, ?, ?)";
constexpr std::string_view kDisplayName =
    "SELECT COALESCE(NULLIF(TRIM(nickname), ''), username) FROM users WHERE id = ?";

std::int64_t balance_of(db::Connection& tx, std::string_view sql, std::int32_t user_id, std::string_view label,
                        std::string_view missing) {
    auto row = db_step(label, [&] { return tx.query_one(sql, user_id); });
    if (!row) fail(std::string(missing));
    return row->i64(0);
}

std::string display_name(Ctx& ctx, std::int32_t user_id) {
    try {
        auto row = ctx.db().query_one(kDisplayName, user_id);
        if (row && !row->is_null(0)) return row->str(0);
    } catch (const db::DbError&) {
        // The transfer is committed: the reply names the recipient by id.
    }
    return fmt::format("#{}", user_id);
}

}  // namespace

GemTransferResult transfer_gems(Ctx& ctx, const GemTransfer& t, const GemTransferHooks& hooks) {
    if (t.amount < kMinGemTransfer || t.amount > kMaxGemTransfer)
        fail("Montant hors bornes ({}–{}).", kMinGemTransfer, kMaxGemTransfer);
    if (t.sender == t.recipient) fail("Tu ne peux pas t'envoyer des gems à toi-même.");
    // The ledger's wide reference column comes from the gems step, which takes
    // its own connection: it runs before the transaction holds one.
    ensure_gems_tables(ctx);

    GemTransferResult result;
    // A transfer that lost to a racing one (the same click through another
    // node of a cluster, another debit of the sender) runs again from the
    // start and then answers as the later of the two.
    db_transaction_step("gems tx", [&] {
        auto tx = db_step("gems tx begin", [&] {
            // Read committed: the repeat check's locking read then takes no gap
            // locks on the ledger, which transfers between other users would
            // queue behind (or deadlock on). The user rows locked first keep
            // two transfers of one sender in turn.
            auto conn = ctx.db().acquire();
            conn->exec_text(kReadCommitted);
            return db::Transaction(std::move(conn));
        });
        db_step("gems lock rows",
                [&] { return tx->query(kLockBoth, std::min(t.sender, t.recipient), std::max(t.sender, t.recipient)); });
        if (hooks.after_lock) hooks.after_lock(*tx);
        auto repeat =
            db_step("gems ledger check", [&] { return tx->query_one(kRepeatCheck, t.sender, t.reason_out, t.ref_id); });
        if (repeat) fail("Transaction déjà enregistrée (double-clic ?).");
        const auto from = balance_of(*tx, kLockedBalance, t.sender, "gems from balance", "Expéditeur introuvable.");
        const auto to = balance_of(*tx, kLockKeptBalance, t.recipient, "gems to balance", "Destinataire introuvable.");
        if (from < t.amount) fail("Solde insuffisant ({} dispo, {} requis).", from, t.amount);
        // Sums in 64 bits: a balance the INT column cannot hold is refused, not
        // wrapped.
        const std::int64_t new_from = from - t.amount;
        const std::int64_t new_to = to + t.amount;
        if (new_to > std::numeric_limits<std::int32_t>::max()) fail("Solde du destinataire trop élevé.");
        db_step("gems debit", [&] { return tx->exec(kSetTransferBalance, new_from, t.sender); });
        db_step("gems credit", [&] { return tx->exec(kSetTransferBalance, new_to, t.recipient); });
        db_step("gems ledger out",
                [&] { return tx->exec(kInsertTransferLedger, t.sender, -t.amount, t.reason_out, t.ref_id, new_from); });
        db_step("gems ledger in",
                [&] { return tx->exec(kInsertTransferLedger, t.recipient, t.amount, t.reason_in, t.ref_id, new_to); });
        if (hooks.before_commit) hooks.before_commit(*tx);
        db_step("gems tx commit", [&] { tx.commit(); });
        result.from_balance = static_cast<std::int32_t>(new_from);
        result.to_balance = static_cast<std::int32_t>(new_to);
    });
    result.to_pseudo = display_name(ctx, t.recipient);
    result.amount = t.amount;
    return result;
}

}  // namespace qzn
