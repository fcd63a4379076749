/*
 * Takes gems for an AI use and gives them back when the use fails, through two stores: the shared
 * database holds the ledger and the refund claims, the local one a queue of refunds still to make.
 * A charge commits its debit and hands out the ledger id, which identifies the refund from then
 * on. A refund is first tried directly; if that throws for a passing reason it is queued, and a
 * background worker repeats it. Both ways go through the same transaction, whose claim row makes a
 * repeated attempt harmless.
 */
#include "ai/ai_gems.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"
#include "core/session.hpp"
#include "core/text.hpp"
#include "market/gems.hpp"
#include "platform/local_db.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"ai"};

constexpr std::string_view kLocalQueue = "sqlite:quenzo.db";
constexpr auto kRetryPeriod = std::chrono::seconds(60);

constexpr std::string_view kCreateRefunds =
    "CREATE TABLE IF NOT EXISTS `ai_gem_refunds` ("
    "`charge_ledger_id` BIGINT NOT NULL, "
    "`user_id` INT NOT NULL, "
    "`amount` INT NOT NULL, "
    "`reason` VARCHAR(64) NOT NULL, "
    "`refunded_at` TIMESTAMP NULL DEFAULT current_timestamp(), "
    "PRIMARY KEY (`charge_ledger_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// LAST_INSERT_ID belongs to the connection, so this has to run in the transaction that wrote the
// ledger row, before another insert there replaces the value.
constexpr std::string_view kLastInsertId = "SELECT LAST_INSERT_ID()";
// The first refund of a charge writes the row; a repeat changes nothing
// (zero affected rows) and waits behind the first while it is open.
constexpr std::string_view kClaimRefund =
    "INSERT INTO ai_gem_refunds (charge_ledger_id, user_id, amount, reason) VALUES (?, ?, ?, ?) "
    "ON DUPLICATE KEY UPDATE charge_ledger_id = charge_ledger_id";
constexpr std::string_view kChargeRow = "SELECT user_id, delta, reason FROM gems_ledger WHERE id = ?";

constexpr std::string_view kQueueRefund =
    "INSERT OR IGNORE INTO ai_gem_refund_queue (charge_ledger_id, user_id, amount, reason) VALUES (?1, ?2, ?3, ?4)";
constexpr std::string_view kQueuedRefunds =
    "SELECT charge_ledger_id, user_id, amount, reason FROM ai_gem_refund_queue ORDER BY charge_ledger_id";
constexpr std::string_view kCountQueued = "SELECT COUNT(*) AS n FROM ai_gem_refund_queue";
constexpr std::string_view kDequeueRefund = "DELETE FROM ai_gem_refund_queue WHERE charge_ledger_id = ?1";

constexpr std::string_view kRefundSuffix = "_refund";

void ensure_ai_gem_tables(Ctx& ctx) {
    // The gems tables come first because a refund is checked against gems_ledger.
    ensure_gems_tables(ctx);
    ensure_once(ctx, "ai_gem_refunds", [&] {
        auto conn = ctx.db().acquire();
        db_step("ai_gem_refunds create", [&] { return exec_schema_change(*conn, kCreateRefunds); });
    });
}

// All three outcomes mean that no retry is needed; a refund that should be tried again shows
// itself as an exception instead.
enum class RefundOutcome { Credited, AlreadyDone, Dropped };

// The refund in one transaction. A charge row that does not match the
// receipt (another user, another amount, not an AI charge for this refund)
// is refused: the local queue is a file of the user's machine, and a row
// added there by hand must not mint gems.
RefundOutcome apply_refund(Ctx& ctx, const GemChargeReceipt& receipt, std::string_view reason) {
    ensure_ai_gem_tables(ctx);
    auto tx = db_step("DB tx", [&] { return ctx.db().begin(); });
    const auto claimed = db_step("DB remboursement", [&] {
        return tx->exec(kClaimRefund, receipt.ledger_id, receipt.user_id, receipt.amount, reason);
    });
    // Another attempt has already committed this claim, so the function leaves before any credit.
    if (claimed.affected_rows == 0) return RefundOutcome::AlreadyDone;
    const auto charge = db_step("DB remboursement", [&] { return tx->query_one(kChargeRow, receipt.ledger_id); });
    // The ledger stores a debit as a negative delta: a receipt of 10 gems refunded as
    // "ai_chat_refund" needs a row of the same user with delta -10 and reason "ai_chat".
    const bool matches = charge && charge->i32(0) == receipt.user_id && charge->i64(1) == -receipt.amount &&
                         std::string(reason) == charge->str(2) + std::string(kRefundSuffix);
    if (!matches) {
        kLog.warn("refund of ledger row {} refused: it is no AI charge of {} gems for user {}", receipt.ledger_id,
                  receipt.amount, receipt.user_id);
        // Returning without a commit also leaves the claim row uncommitted.
        return RefundOutcome::Dropped;
    }
    // Credit and claim share this transaction, so neither can be committed without the other.
    credit_gems_in(*tx, receipt.user_id, receipt.amount, reason, std::nullopt);
    db_step("DB commit", [&] { tx.commit(); });
    return RefundOutcome::Credited;
}

// Failures that no retry mends: the account is gone or its balance is full.
bool is_final_refusal(std::string_view message) {
    // The comparison is with the whole message, so these texts must stay equal to the ones the
    // credit fails with; a changed wording would send the refund to the queue and have it retried
    // without end.
    return message == "Utilisateur introuvable" || message == "Solde de gems trop élevé";
}

std::shared_ptr<LocalDb> local_queue(Ctx& ctx) {
    return ctx.state<LocalDatabases>().load(kLocalQueue);
}

// Runs the retries of one client: a pass, then one a minute while refunds
// are queued.
class AiRefundRetries {
public:
    // Until this has run, nudge does nothing, and queued refunds just wait in the local database.
    // A worker that already exists is kept and woken for another pass.
    void start(Runtime& runtime) {
        std::lock_guard lock(mutex_);
        runtime_ = &runtime;
        wanted_ = true;
        if (!worker_.joinable()) worker_ = std::jthread([this](std::stop_token stop) { run(stop); });
        wake_.notify_all();
    }
    // A refund was queued: make sure a worker runs (only once started).
    void nudge() {
        std::lock_guard lock(mutex_);
        if (!runtime_) return;
        wanted_ = true;
        if (!worker_.joinable() || idle_) {
            // A finished thread stays joinable until it is joined. The worker that set idle_ does
            // not take the mutex again, so joining it here while holding the lock does not block
            // on it.
            if (worker_.joinable()) worker_ = std::jthread();
            idle_ = false;
            worker_ = std::jthread([this](std::stop_token stop) { run(stop); });
        }
    }
    void stop() {
        // The thread is moved out and joined outside the lock, because the worker needs the mutex
        // to finish. The join happens when this local is destroyed, so stop returns only after a
        // pass in progress has ended.
        std::jthread worker;
        {
            std::lock_guard lock(mutex_);
            runtime_ = nullptr;
            worker = std::move(worker_);
        }
        if (worker.joinable()) {
            worker.request_stop();
            wake_.notify_all();
        }
    }
    ~AiRefundRetries() { stop(); }

private:
    void run(std::stop_token stop) {
        while (!stop.stop_requested()) {
            std::size_t left = 0;
            {
                std::lock_guard lock(mutex_);
                if (!runtime_) return;
                // Cleared before the pass, so a refund queued while the pass runs sets it again
                // and keeps the worker from going idle with work left.
                wanted_ = false;
            }
            best_effort(kLog, "refund retry", [&] {
                Ctx ctx(*runtime_, "ai_refund_retry");
                left = retry_queued_ai_refunds(ctx);
            });
            std::unique_lock lock(mutex_);
            // The decision to end and the idle_ mark are made under one lock: a nudge comes either
            // before, and is seen in wanted_, or after, and starts a new worker.
            if (left == 0 && !wanted_) {
                idle_ = true;
                return;
            }
            // Ends on a stop request, on wanted_ when woken, or after the 60 seconds; the loop
            // condition then tells a stop from another pass.
            wake_.wait_for(lock, stop, kRetryPeriod, [this] { return wanted_; });
        }
    }

    std::mutex mutex_;
    std::condition_variable_any wake_;
    Runtime* runtime_ = nullptr;
    bool wanted_ = false;
    // Set by the worker as its last step, since joinable() cannot tell a finished thread from a
    // running one.
    bool idle_ = false;
    std::jthread worker_;
};

void queue_refund(Ctx& ctx, const GemChargeReceipt& receipt, std::string_view reason) {
    const bool queued = best_effort(kLog, "refund queue", [&] {
        local_queue(ctx)->execute(kQueueRefund,
                                  json::array({receipt.ledger_id, receipt.user_id, receipt.amount, reason}));
    });
    if (!queued) {
        // With both stores failing, this log line is the remaining record of the debt, hence the
        // ledger id, amount and user in it.
        kLog.error("refund of ledger row {} ({} gems for user {}) could not be queued", receipt.ledger_id,
                   receipt.amount, receipt.user_id);
        return;
    }
    if (auto retries = ctx.runtime().states.find<AiRefundRetries>()) retries->nudge();
}

}  // namespace

GemChargeReceipt charge_ai_gems(Ctx& ctx, const std::optional<std::string>& token, std::string_view provider,
                                std::string_view reason, std::int32_t amount) {
    // Decided before the token is looked at; the empty receipt has amount 0, which refund_ai_gems
    // ignores.
    if (provider == "ollama") return {};
    if (!token) fail(kSessionExpired);
    const auto trimmed = trim_ws(*token);
    if (trimmed.empty()) fail(kSessionExpired);
    const auto user_id = session_user(ctx, SessionToken{std::string(trimmed)});
    if (!user_id) fail(kSessionExpired);
    ctx.require_db();
    if (amount <= 0) fail("Montant de gems invalide");
    // Must come before the transaction begins, since a CREATE TABLE commits an open transaction in
    // MySQL and MariaDB.
    ensure_ai_gem_tables(ctx);
    auto tx = db_step("DB tx", [&] { return ctx.db().begin(); });
    debit_gems_in(*tx, *user_id, amount, reason, std::string(provider));
    const auto row = db_step("DB ledger gems", [&] { return tx->query_one(kLastInsertId); });
    const std::int64_t ledger_id = row ? row->i64(0) : 0;
    db_step("DB commit", [&] { tx.commit(); });
    return GemChargeReceipt{*user_id, amount, ledger_id};
}

void refund_ai_gems(Ctx& ctx, const GemChargeReceipt& receipt, std::string_view reason) {
    // A free use has nothing to give back and no ledger row to claim.
    if (receipt.amount < 1) return;
    try {
        // If the server took the commit but the answer was lost, this throws and the refund is
        // queued; the retry then finds the claim row and credits nothing a second time.
        apply_refund(ctx, receipt, reason);
        return;
    } catch (const std::exception& e) {
        if (is_final_refusal(e.what())) {
            kLog.warn("refund of ledger row {} dropped: {}", receipt.ledger_id, e.what());
            return;
        }
        kLog.warn("refund of ledger row {} queued: {}", receipt.ledger_id, e.what());
    }
    queue_refund(ctx, receipt, reason);
}

std::size_t retry_queued_ai_refunds(Ctx& ctx) {
    auto queue = local_queue(ctx);
    // The rows are read in full first, so deleting from the queue inside the loop does not disturb
    // the iteration.
    const json rows = queue->select(kQueuedRefunds, json::array());
    std::size_t left = 0;
    for (const auto& row : rows) {
        const GemChargeReceipt receipt{row.at("user_id").get<std::int32_t>(), row.at("amount").get<std::int32_t>(),
                                       row.at("charge_ledger_id").get<std::int64_t>()};
        const auto reason = row.at("reason").get<std::string>();
        bool done = false;
        try {
            apply_refund(ctx, receipt, reason);
            // Reached for refused refunds too, so a row that matches no AI charge leaves the queue
            // instead of being tried each minute.
            done = true;
        } catch (const std::exception& e) {
            done = is_final_refusal(e.what());
            kLog.warn("queued refund of ledger row {}: {}", receipt.ledger_id, e.what());
        }
        if (done) {
            // Removed only after the shared database has answered. A process that ends in between
            // finds the row again, and the claim turns the repeat into a no-op.
            queue->execute(kDequeueRefund, json::array({receipt.ledger_id}));
        } else {
            ++left;
        }
    }
    return left;
}

std::size_t queued_ai_refunds(Ctx& ctx) {
    const json rows = local_queue(ctx)->select(kCountQueued, json::array());
    return rows.empty() ? 0 : rows.at(0).at("n").get<std::size_t>();
}

void start_ai_refund_retries(Runtime& runtime) {
    if (auto retries = runtime.states.find<AiRefundRetries>()) retries->start(runtime);
}

void stop_ai_refund_retries(Runtime& runtime) {
    if (auto retries = runtime.states.find<AiRefundRetries>()) retries->stop();
}

const ModuleDescriptor& ai_gems_module() {
    // Only creates the retry state; no thread runs until start_ai_refund_retries is called.
    static constexpr StateBinding kStates[] = {
        {"AiRefundRetries", [](Runtime& r) { r.states.emplace<AiRefundRetries>(); }},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_ai_gem_tables", ensure_ai_gem_tables}};
    static const ModuleDescriptor kModule{"ai_gems", {}, kSteps, {}, kStates};
    return kModule;
}

}  // namespace qzn
