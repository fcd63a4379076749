#pragma once
// Gems paid for AI use: the debit before the provider is asked and the
// credit when the provider fails. A refund happens once and is never lost:
// it records the charge's ledger id in `ai_gem_refunds` (its primary key)
// in the same transaction as the credit, and a refund that cannot reach the
// shared database waits in the local database, retried at start and every
// minute while any is left.
#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// What a charge debited, handed to the refund. A free use (the local model
// server) is {0, 0, 0}.
struct GemChargeReceipt {
    std::int32_t user_id = 0;
    std::int32_t amount = 0;
    // The charge's `gems_ledger` row.
    std::int64_t ledger_id = 0;
};

// Debits `amount` gems from the session's user with a ledger row (`reason`,
// ref_id the provider). Free for the provider "ollama" (no token needed).
// Fails with the French text the command answers: "Session expirée,
// reconnecte-toi", "Montant de gems invalide", "Solde de gems insuffisant
// ({balance} dispo, {amount} requis)", "Utilisateur introuvable", or the
// failing database step ("DB tx: ...", "DB solde gems: ...", ...).
GemChargeReceipt charge_ai_gems(Ctx& ctx, const std::optional<std::string>& token, std::string_view provider,
                                std::string_view reason, std::int32_t amount);

// Credits the receipt back with a ledger row (`reason`, ref_id NULL), once
// per charge. Never fails towards the caller: a refund the database cannot
// take now is logged and queued locally for the retries.
void refund_ai_gems(Ctx& ctx, const GemChargeReceipt& receipt, std::string_view reason);

// A paid use: `use()` runs after the charge; when it throws, the charge is
// refunded with `refund_reason` before the failure goes on.
template <typename Fn>
auto with_ai_charge(Ctx& ctx, const GemChargeReceipt& receipt, std::string_view refund_reason, Fn&& use)
    -> decltype(use()) {
    try {
        return use();
    } catch (const std::exception&) {
        refund_ai_gems(ctx, receipt, refund_reason);
        throw;
    }
}

// One pass over the local queue: every queued refund is tried again; the
// ones the shared database took (or had already taken) leave the queue.
// Answers how many are left. An empty queue sends no statement to the
// shared database.
std::size_t retry_queued_ai_refunds(Ctx& ctx);

// The refunds waiting in the local queue.
std::size_t queued_ai_refunds(Ctx& ctx);

// Starts the retries of the running client: a pass at once, then one a
// minute while refunds are queued (a new queued refund starts them again).
void start_ai_refund_retries(Runtime& runtime);
// Stops them (at shutdown, before the pool goes).
void stop_ai_refund_retries(Runtime& runtime);

const ModuleDescriptor& ai_gems_module();

}  // namespace qzn
