#pragma once
// Moving gems from one user to another in one transaction: both balance rows
// locked in ascending id order, a repeated reference refused, both balances
// and a pair of ledger entries written, then committed. The stream tips and
// awards are built on it.
#include <cstdint>
#include <functional>
#include <string>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/records.hpp"

namespace qzn {

struct GemTransfer {
    std::int32_t sender = 0;
    std::int32_t recipient = 0;
    std::int32_t amount = 0;
    std::string reason_out;  // the sender's ledger reason, part of the repeat key
    std::string reason_in;   // the recipient's ledger reason
    std::string ref_id;      // both entries' reference, part of the repeat key
};

// Work a caller adds to the transfer's own transaction, on its connection.
// `after_lock` runs once both user rows are locked, before anything is read
// or written (a check that racing transfers must not pass together); it
// refuses by failing. `before_commit` runs after both ledger entries, for
// side rows that commit with the transfer.
struct GemTransferHooks {
    std::function<void(db::Connection&)> after_lock;
    std::function<void(db::Connection&)> before_commit;
};

// The reply of the stream tips and awards: both balances after the move.
struct GemTransferResult {
    std::int32_t from_balance = 0;
    std::int32_t to_balance = 0;
    std::string to_pseudo;
    std::int32_t amount = 0;
};
constexpr std::string_view record_name(const GemTransferResult*) {
    return "GemTransferResult";
}
template <typename V, typename R>
requires same_record<R, GemTransferResult>
void visit(V& v, R& r) {
    v.field("from_balance", r.from_balance);
    v.field("to_balance", r.to_balance);
    v.field("to_pseudo", r.to_pseudo);
    v.field("amount", r.amount);
}

inline constexpr std::int32_t kMinGemTransfer = 1;
inline constexpr std::int32_t kMaxGemTransfer = 100000;

// Refuses an amount outside 1..100000 ("Montant hors bornes (1–100000).") and
// a transfer to oneself before any database work; then the refusals of the
// transaction ("Transaction déjà enregistrée (double-clic ?).", "Expéditeur
// introuvable.", "Destinataire introuvable.", "Solde insuffisant (...)",
// "Solde du destinataire trop élevé.") or a failing step ("gems debit: {e}",
// ...). On any failure nothing of the transfer is committed.
GemTransferResult transfer_gems(Ctx& ctx, const GemTransfer& transfer, const GemTransferHooks& hooks = {});

}  // namespace qzn
