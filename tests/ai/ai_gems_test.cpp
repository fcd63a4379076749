// Gem charges and refunds of the AI commands: exactly one refund per charge,
// a refund the database cannot take waits in the local queue and is credited
// once when it comes back, also with two clients retrying.
#include <gtest/gtest.h>

#include <thread>

#include "ai/ai_common.hpp"
#include "ai/ai_gems.hpp"
#include "ai_backend_support.hpp"
#include "support/seed.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

using test::AiBackendTest;
using test::FakeRequest;
using test::HttpAnswer;

json chat(const std::string& token) {
    return {{"token", token},   {"provider", "openai"},
            {"model", "m"},     {"messages", json::array({json{{"role", "user"}, {"content", "x"}}})},
            {"temperature", 1}, {"maxTokens", 1}};
}

class AiGemsTest : public AiBackendTest {
protected:
    // Takes the cost from the account under the reason "ai_image", so the matching refund reason
    // is "ai_image_refund". The tests below count on a cost of 10.
    GemChargeReceipt charge(const std::string& token) {
        auto ctx = test::routine_ctx(*backend_);
        return charge_ai_gems(ctx, token, "openai", "ai_image", kAiUseCost);
    }
};

TEST_F(AiGemsTest, ChargesAndRefundsAsATable) {
    struct Case {
        const char* name;
        std::string provider;
        std::optional<std::string> token;  // "{live}" is the account's session
        std::int32_t amount;
        // Both outcomes are checked against this field: a charge that goes through requires it to
        // be empty, and a thrown CommandError must carry exactly this text.
        std::string expected;  // error text, or "" for a charge
    };
    const std::vector<Case> cases = {
        {"free local server without token", "ollama", std::nullopt, 10, ""},
        {"blank token", "openai", std::string(" \t "), 10, "Session expirée, reconnecte-toi"},
        {"unknown token", "openai", std::string("nope"), 10, "Session expirée, reconnecte-toi"},
        {"zero amount", "openai", std::string("{live}"), 0, "Montant de gems invalide"},
        {"too few gems", "openai", std::string("{live}"), 51, "Solde de gems insuffisant (50 dispo, 51 requis)"},
        {"the whole balance", "openai", std::string("{live}"), 50, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter gives each case its own account, so every case starts with 50 gems and an
        // empty ledger.
        const auto [uid, token] = account("charge" + std::to_string(n++), 50);
        auto ctx = test::routine_ctx(*backend_);
        // The placeholder becomes the real token with a blank on each side, which also checks that
        // surrounding blanks are accepted. Other tokens pass unchanged, the absent one included.
        const auto given = c.token == std::optional<std::string>("{live}") ? std::optional(" " + token + " ") : c.token;
        try {
            const auto receipt = charge_ai_gems(ctx, given, c.provider, "ai_chat", c.amount);
            EXPECT_EQ(c.expected, "");
            // The local server is free whatever amount is asked: its case asks for 10 and the
            // balance stays 50. The whole-balance case pays 50, goes down to 0 and is back at 50
            // after the refund.
            const std::int32_t paid = c.provider == "ollama" ? 0 : c.amount;
            EXPECT_EQ(receipt.amount, paid);
            EXPECT_EQ(balance(uid), 50 - paid);
            refund_ai_gems(ctx, receipt, "ai_chat_refund");
            refund_ai_gems(ctx, receipt, "ai_chat_refund");  // a repeat changes nothing
            EXPECT_EQ(balance(uid), 50);
            if (paid > 0) {
                // Two refund calls must leave one refund row, so the ledger holds exactly the
                // charge and its single refund.
                EXPECT_EQ(ledger(uid), (std::vector<std::string>{fmt::format("ai_chat -{} openai", paid),
                                                                 fmt::format("ai_chat_refund {} NULL", paid)}));
            } else {
                EXPECT_TRUE(ledger(uid).empty());
            }
        } catch (const CommandError& e) {
            EXPECT_EQ(e.what(), c.expected);
            EXPECT_EQ(balance(uid), 50);
            // A refused charge leaves no trace, neither in the balance nor as a ledger row.
            EXPECT_TRUE(ledger(uid).empty());
        }
    }
}

TEST_F(AiGemsTest, ARefundNeverMintsGemsForAnotherCharge) {
    const auto [uid, token] = account("forger", 30);
    const auto receipt = charge(token);
    auto ctx = test::routine_ctx(*backend_);
    // Another amount, another user, or a reason that is not this charge's.
    refund_ai_gems(ctx, GemChargeReceipt{uid, 500, receipt.ledger_id}, "ai_image_refund");
    refund_ai_gems(ctx, GemChargeReceipt{uid + 1, 10, receipt.ledger_id}, "ai_image_refund");
    refund_ai_gems(ctx, GemChargeReceipt{uid, 10, receipt.ledger_id}, "ai_chat_refund");
    // The last mismatch is a ledger row other than the one this charge wrote.
    refund_ai_gems(ctx, GemChargeReceipt{uid, 10, receipt.ledger_id + 1000}, "ai_image_refund");
    // The account had 30 and paid 10. Any forged refund that was credited would show here as more
    // than 20.
    EXPECT_EQ(balance(uid), 20);
    refund_ai_gems(ctx, receipt, "ai_image_refund");
    EXPECT_EQ(balance(uid), 30);
    // The mismatched refunds must not be left waiting either, or a later retry would take them up
    // again.
    EXPECT_EQ(queued_ai_refunds(ctx), 0u);
}

TEST_F(AiGemsTest, ARefundTheDatabaseCannotTakeIsQueuedAndCreditedOnce) {
    const auto [uid, token] = account("queued", 30);
    const auto receipt = charge(token);
    // The database is out of reach at refund time.
    auto dead = test::ai_fake_settings(fake_->url());
    // No database is expected on this port, so whatever this back end tries to write fails. Its
    // queue is the one the other back ends read, which lets them pick up the refund later.
    Backend offline([] { return std::string("mysql://qzn_test:pw@127.0.0.1:1/nowhere"); }, 2, dead);
    {
        auto ctx = test::routine_ctx(offline);
        refund_ai_gems(ctx, receipt, "ai_image_refund");
        refund_ai_gems(ctx, receipt, "ai_image_refund");
        // Refunding the same receipt twice while offline must queue it once.
        EXPECT_EQ(queued_ai_refunds(ctx), 1u);
        EXPECT_EQ(retry_queued_ai_refunds(ctx), 1u);  // still out of reach
    }
    EXPECT_EQ(balance(uid), 20);
    // It comes back: two clients on this machine retry at once.
    auto other = second_client();
    // Each thread builds its own context on its own back end, so the two retries compete as
    // separate clients would.
    std::thread first([&] {
        auto ctx = test::routine_ctx(*backend_);
        retry_queued_ai_refunds(ctx);
    });
    std::thread second([&] {
        auto ctx = test::routine_ctx(*other);
        retry_queued_ai_refunds(ctx);
    });
    first.join();
    second.join();
    auto ctx = test::routine_ctx(*backend_);
    EXPECT_EQ(queued_ai_refunds(ctx), 0u);
    // A refund credited by both clients would give 40 here, and a second refund row in the ledger
    // below.
    EXPECT_EQ(balance(uid), 30);
    EXPECT_EQ(ledger(uid), (std::vector<std::string>{"ai_image -10 openai", "ai_image_refund 10 NULL"}));
}

TEST_F(AiGemsTest, AFailedRefundInsideACommandIsQueuedAndRetriedByTheRunningClient) {
    // The command needs a stored key to get as far as the provider, whose handler then breaks the
    // refund table.
    test::StoredAiKeys keys({{"openai", "sk-o"}});
    const auto [uid, token] = account("inflight", 30);
    // While the provider answers, the refund table goes away: the refund
    // that follows the failure cannot be written.
    fake_->answer([this](const FakeRequest&) {
        // The rename happens after the charge and before the command sees the failure. Renaming
        // instead of dropping lets the table come back unchanged further down.
        database().connect()->exec_text("RENAME TABLE ai_gem_refunds TO ai_gem_refunds_away");
        return HttpAnswer{500, "down"};
    });
    EXPECT_EQ(err("ai_chat", chat(token)), "Erreur API (500) : down");
    EXPECT_EQ(balance(uid), 20);
    auto ctx = test::routine_ctx(*backend_);
    EXPECT_EQ(queued_ai_refunds(ctx), 1u);
    database().connect()->exec_text("RENAME TABLE ai_gem_refunds_away TO ai_gem_refunds");
    start_ai_refund_retries(backend_->runtime);
    // The retries run in the background, so the balance is polled every 50 ms for up to 5 seconds.
    // The check after it reports a refund that never arrived.
    qzn::test::poll_until([&] { return balance(uid) == 30; }, std::chrono::seconds(5), std::chrono::milliseconds(50));
    EXPECT_EQ(balance(uid), 30);
    EXPECT_EQ(queued_ai_refunds(ctx), 0u);
    EXPECT_EQ(ledger(uid), (std::vector<std::string>{"ai_chat -10 openai", "ai_chat_refund 10 NULL"}));
}

}  // namespace
}  // namespace qzn
