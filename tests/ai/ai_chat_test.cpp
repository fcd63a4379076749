// The chat command through the dispatch: the charter before the charge, the
// 10 gems and their refund, and each provider dialect against the loopback
// fake (keys in the test keyring).
#include <gtest/gtest.h>

#include "ai_fake_support.hpp"

namespace qzn {
namespace {

using test::AiBackendTest;
using test::FakeRequest;
using test::HttpAnswer;

json chat_args(const std::optional<std::string>& token, const std::string& provider, json messages) {
    json args{{"provider", provider},
              {"model", "m-1"},
              {"messages", std::move(messages)},
              {"temperature", 0.7},
              {"maxTokens", 256}};
    if (token) args["token"] = *token;
    return args;
}

json hello() {
    return json::array({json{{"role", "user"}, {"content", "Bonjour"}}});
}

class AiChatTest : public AiBackendTest {};

TEST_F(AiChatTest, ChargesTenGemsAndRefundsThemWhenTheProviderFails) {
    test::StoredAiKeys keys({{"openai", "sk-test"}});
    struct Case {
        const char* name;
        std::string provider;
        std::int32_t gems;
        bool with_token;
        HttpAnswer answer;
        std::string expected;  // the answer text, or the error after "!"
        std::int32_t balance_after;
        std::vector<std::string> ledger;
    };
    const std::vector<Case> cases = {
        {"paid answer", "openai", 10, true, test::openai_text_reply("Salut"), "Salut", 0, {"ai_chat -10 openai"}},
        {"nine gems",
         "openai",
         9,
         true,
         test::openai_text_reply("x"),
         "!Solde de gems insuffisant (9 dispo, 10 requis)",
         9,
         {}},
        {"provider failure",
         "openai",
         30,
         true,
         HttpAnswer{429, "slow down"},
         "!Erreur API (429) : slow down",
         30,
         {"ai_chat -10 openai", "ai_chat_refund 10 NULL"}},
        {"unknown provider",
         "OpenAI",
         30,
         true,
         test::openai_text_reply("x"),
         "!Fournisseur inconnu : OpenAI",
         30,
         {"ai_chat -10 OpenAI", "ai_chat_refund 10 NULL"}},
        {"no token", "openai", 30, false, test::openai_text_reply("x"), "!Session expirée, reconnecte-toi", 30, {}},
        {"local server is free", "ollama", 0, false, test::ollama_text_reply("Local"), "Local", 0, {}},
        {"local server failure charges nothing",
         "ollama",
         5,
         false,
         HttpAnswer{500, "busy"},
         "!Erreur Ollama : busy",
         5,
         {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [uid, token] = account("chat" + std::to_string(n++), c.gems);
        fake_->answer(c.answer);
        const auto r =
            call("ai_chat", chat_args(c.with_token ? std::optional(token) : std::nullopt, c.provider, hello()));
        if (c.expected.rfind("!", 0) == 0) {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error(), c.expected.substr(1));
        } else {
            EXPECT_TRUE(r.ok) << r.error();
            EXPECT_EQ(r.value, c.expected);
        }
        EXPECT_EQ(balance(uid), c.balance_after);
        EXPECT_EQ(ledger(uid), c.ledger);
    }
}

}  // namespace
}  // namespace qzn
