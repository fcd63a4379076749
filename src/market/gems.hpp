#pragma once
// Gems, the platform currency: each user's balance (`users.gems`) and the
// ledger of signed changes (`gems_ledger`). Every change of a balance goes
// through the helpers here, which lock the user's row and write the ledger
// row in the same transaction.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/guards.hpp"
#include "core/sql_text.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates `gems_ledger` and the gem columns of `users` when missing, once per
// process.
void ensure_gems_tables(Ctx& ctx);

// Locks the user's row inside the caller's open transaction `tx` and answers
// the balance; fails with "DB solde gems: {e}" or "Utilisateur introuvable".
std::int32_t locked_balance(db::Connection& tx, std::int32_t user_id);
// The balance of an account that may be credited, locked: a kept one only,
// as nothing is credited to an account being deleted or erased (no row is
// read for it, as for no account at all). One placeholder, the user id.
inline constexpr std::string_view kKeptBalanceHead = "SELECT u.gems FROM users u WHERE u.id = ? AND ";
inline constexpr std::string_view kKeptBalanceTail = " FOR UPDATE";
inline constexpr std::string_view kLockKeptBalance = sql_join<kKeptBalanceHead, kAccountKept, kKeptBalanceTail>;

// Debits `amount` (>= 1) from the user's balance inside the caller's open
// transaction `tx`; answers the new balance. Fails with the French refusal
// ("Montant de gems invalide", "Utilisateur introuvable", "Solde de gems
// insuffisant (...)") or the failing step; the caller's transaction then has
// to be rolled back.
std::int32_t debit_gems_in(db::Connection& tx, std::int32_t user_id, std::int32_t amount, std::string_view reason,
                           const std::optional<std::string>& ref_id);
// The same as one transaction of its own.
std::int32_t debit_gems(Ctx& ctx, std::int32_t user_id, std::int32_t amount, std::string_view reason,
                        const std::optional<std::string>& ref_id);

// Credits `amount` (>= 1) with its ledger row; same shape as the debit.
std::int32_t credit_gems_in(db::Connection& tx, std::int32_t user_id, std::int32_t amount, std::string_view reason,
                            const std::optional<std::string>& ref_id);
std::int32_t credit_gems(Ctx& ctx, std::int32_t user_id, std::int32_t amount, std::string_view reason,
                         const std::optional<std::string>& ref_id);

// Credits 5 gems per elapsed calendar day to every account due (its ledger
// row "daily_grant", its notification "Gems quotidiens", its balance), in
// batches of accounts by id, each one transaction, until today's run is done
// or `budget` is spent; a run stopped anywhere goes on from where it stopped.
// Each account is granted once a day whoever runs it. One client of the
// cluster runs at a time (a lease); another one's call answers false at
// once. Answers true once today's run is done; throws CommandError naming
// the failing step.
bool grant_daily_gems(Ctx& ctx, std::chrono::milliseconds budget = std::chrono::milliseconds::max());
// The background loop's pass: a few seconds of the day's grant.
void grant_daily_gems_pass(Ctx& ctx);

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& gems_module();

}  // namespace qzn
