// The chat command through the dispatch: the charter before the charge, the
// 10 gems and their refund, and each provider dialect against the loopback
// fake (keys in the test keyring).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "ai_backend_support.hpp"
#include "support/seed.hpp"

namespace qzn {
namespace {

using test::AiBackendTest;
using test::FakeRequest;
using test::HttpAnswer;

// Builds a valid argument set that each test then bends. Without a token the key is left out
// entirely, not sent as null.
json chat_args(const std::optional<std::string>& token, const std::string& provider, json messages) {
    json args{{"provider", provider},
              {"model", "m-1"},
              {"messages", std::move(messages)},
              {"temperature", 0.7},
              {"maxTokens", 256}};
    if (token) args["token"] = *token;
    return args;
}

// A harmless turn that passes the charter, for tests about something else.
json hello() {
    return json::array({json{{"role", "user"}, {"content", "Bonjour"}}});
}

// A type of its own gives the suite its own name, which the fixture passes on to the test
// database.
class AiChatTest : public AiBackendTest {};

// Each case makes one call on a new account and checks both balance and ledger. The ledger is what
// tells a refunded charge from no charge at all: a failure at 30 gems ends at 30 either way, but
// the refunded one leaves a -10 row and a +10 row.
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
    // Ten gems are just enough and nine are refused without a ledger row. The provider name is
    // matched by exact case and only after the charge, so "OpenAI" is charged and refunded like a
    // failing provider. A missing token stops a paid provider before any charge, while the local
    // server needs neither token nor gems.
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
    // Numbers the accounts chat0, chat1 and so on, as all cases share one database.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [uid, token] = account("chat" + std::to_string(n++), c.gems);
        // The answer is set even for cases that must not reach the provider, so a request sent by
        // mistake would succeed and break the expected error.
        fake_->answer(c.answer);
        const auto r =
            call("ai_chat", chat_args(c.with_token ? std::optional(token) : std::nullopt, c.provider, hello()));
        // Only a "!" at position 0 marks an expected error, and substr(1) drops it before the
        // comparison.
        if (c.expected.rfind("!", 0) == 0) {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error(), c.expected.substr(1));
        } else {
            EXPECT_TRUE(r.ok) << r.error();
            EXPECT_EQ(r.value, c.expected);
        }
        // Calls without a token are checked against the account too, which has to stay untouched.
        EXPECT_EQ(balance(uid), c.balance_after);
        EXPECT_EQ(ledger(uid), c.ledger);
    }
}

// Sends one conversation to six providers and compares the request bodies as exact text. That
// works because the JSON library writes object keys in sorted order, so the expected strings must
// list their keys alphabetically as well.
TEST_F(AiChatTest, SendsEachDialectItsOwnBody) {
    test::StoredAiKeys keys(
        {{"openai", "sk-o"}, {"anthropic", "sk-a"}, {"gemini", "GKEY"}, {"kimi", "sk-k"}, {"qwen", "sk-q"}});
    // The reply is shaped from the request it answers, so one function serves every dialect in the
    // loop.
    fake_->answer([](const FakeRequest& r) { return test::text_reply_for(r, "ok"); });
    // Two system turns and a tool turn bring out the differences. The OpenAI-style providers and
    // the local server get all five turns as they are. Anthropic gets "A" as its system field,
    // loses "B" and keeps the tool role. Gemini loses both system turns, calls the assistant
    // "model" and sends the tool turn as a user turn.
    const json conversation =
        json::array({json{{"role", "system"}, {"content", "A"}}, json{{"role", "user"}, {"content", "hi"}},
                     json{{"role", "assistant"}, {"content", "yo"}}, json{{"role", "system"}, {"content", "B"}},
                     json{{"role", "tool"}, {"content", "t"}}});
    const std::string all_turns =
        R"([{"content":"A","role":"system"},{"content":"hi","role":"user"},{"content":"yo","role":"assistant"},)"
        R"({"content":"B","role":"system"},{"content":"t","role":"tool"}])";
    struct Case {
        std::string provider;
        std::string target;
        std::string auth_header;
        std::string auth_value;
        std::string body;
    };
    // The 0.7 from chat_args comes out as 0.699999988079071 because the command holds the
    // temperature as a 32-bit float, which is widened to a double when the body is written. The
    // exact digits would change if that type did.
    const std::vector<Case> cases = {
        {"openai", "/v1/chat/completions", "authorization", "Bearer sk-o",
         R"({"max_tokens":256,"messages":)" + all_turns + R"(,"model":"m-1","temperature":0.699999988079071})"},
        {"kimi", "/v1/chat/completions", "authorization", "Bearer sk-k",
         R"({"max_tokens":256,"messages":)" + all_turns + R"(,"model":"m-1","temperature":0.699999988079071})"},
        {"qwen", "/compatible-mode/v1/chat/completions", "authorization", "Bearer sk-q",
         R"({"max_tokens":256,"messages":)" + all_turns + R"(,"model":"m-1","temperature":0.699999988079071})"},
        {"anthropic", "/v1/messages", "x-api-key", "sk-a",
         R"({"max_tokens":256,"messages":[{"content":"hi","role":"user"},{"content":"yo","role":"assistant"},)"
         R"({"content":"t","role":"tool"}],"model":"m-1","system":"A","temperature":0.699999988079071})"},
        {"gemini", "/v1beta/models/m-1:generateContent?key=GKEY", "authorization", "",
         R"({"contents":[{"parts":[{"text":"hi"}],"role":"user"},{"parts":[{"text":"yo"}],"role":"model"},)"
         R"({"parts":[{"text":"t"}],"role":"user"}],"generationConfig":{"maxOutputTokens":256,)"
         R"("temperature":0.699999988079071}})"},
        {"ollama", "/api/chat", "authorization", "",
         R"({"messages":)" + all_turns +
             R"(,"model":"m-1","options":{"temperature":0.699999988079071},)"
             R"("stream":false})"},
    };
    // Six calls cost at most 60 gems, so the balance cannot be the reason a case fails.
    const auto [uid, token] = account("bodies", 1000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.provider);
        // Forgets the previous case's request, so the count of one below proves that this call
        // sent a single request. The reply function stays in place.
        fake_->clear();
        EXPECT_EQ(ok("ai_chat", chat_args(token, c.provider, conversation)), "ok");
        ASSERT_EQ(fake_->request_count(), 1u);
        const auto request = fake_->last();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, c.target);
        EXPECT_EQ(request.header("content-type"), "application/json");
        // An absent header reads as an empty string. This is how the Gemini case shows that its
        // key travels in the query and not in a header, and how the local server shows that it
        // gets no key.
        EXPECT_EQ(request.header(c.auth_header), c.auth_value);
        EXPECT_EQ(request.body, c.body);
    }
    // The last case is the local server, so the Anthropic header must not have spread to other
    // dialects.
    EXPECT_EQ(fake_->last().header("anthropic-version"), "");
}

// The first system turn decides alone. As it is empty, "B" does not take its place, and the system
// key is left out of the body instead of being sent empty.
TEST_F(AiChatTest, AnthropicSendsNoSystemWhenTheFirstOneIsEmpty) {
    test::StoredAiKeys keys({{"anthropic", "sk-a"}});
    fake_->answer(test::anthropic_text_reply(""));
    const auto [uid, token] = account("anthropic-empty", 10);
    const json conversation =
        json::array({json{{"role", "system"}, {"content", ""}}, json{{"role", "system"}, {"content", "B"}},
                     json{{"role", "user"}, {"content", "hi"}}});
    // An empty reply text is an answer, and it is paid.
    EXPECT_EQ(ok("ai_chat", chat_args(token, "anthropic", conversation)), "");
    EXPECT_EQ(fake_->last().header("anthropic-version"), "2023-06-01");
    EXPECT_FALSE(fake_->last().json_body().contains("system"));
    EXPECT_EQ(balance(uid), 0);
}

TEST_F(AiChatTest, ProviderFailuresAreWordedPerDialectAndRefunded) {
    test::StoredAiKeys keys({{"openai", "sk-o"}, {"mistral", "sk-m"}, {"anthropic", "sk-a"}, {"gemini", "GKEY"}});
    struct Case {
        const char* name;
        std::string provider;
        HttpAnswer answer;
        std::string expected;
    };
    // Both answers break off before their body is complete. Under an error status the status is
    // still reported, with nothing after the colon; under a success status the read itself is the
    // failure, checked in the second loop.
    HttpAnswer cut_404{404, "", std::chrono::milliseconds(0), {}, {}, std::chrono::milliseconds(0), 50};
    HttpAnswer cut_ok{200, R"({"choices":[)", std::chrono::milliseconds(0), {}, {}, std::chrono::milliseconds(0), 500};
    // A success status is not enough for a paid answer: an empty choices list, a null content or a
    // missing message all count as failures. Null differs here from an empty string, which the
    // Anthropic test above accepts as an answer.
    const std::vector<Case> cases = {
        {"mistral busy", "mistral", HttpAnswer{503, "busy"}, "Erreur API (503) : busy"},
        {"local server busy", "ollama", HttpAnswer{503, "busy"}, "Erreur Ollama : busy"},
        {"anthropic unreadable 404", "anthropic", cut_404, "Erreur Anthropic (404) : "},
        {"gemini refusal", "gemini", HttpAnswer{400, "bad"}, "Erreur Gemini (400) : bad"},
        {"no choices", "openai", HttpAnswer{200, R"({"choices":[]})"}, "Réponse inattendue du modèle."},
        {"null content", "openai", HttpAnswer{200, R"({"choices":[{"message":{"content":null}}]})"},
         "Réponse inattendue du modèle."},
        {"local server without message", "ollama", HttpAnswer{200, R"({"done":true})"}, "Réponse inattendue d'Ollama."},
    };
    // Runs on through both loops, giving fail0 to fail6 here and fail7 and fail8 below, so no
    // account name comes up twice.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [uid, token] = account("fail" + std::to_string(n++), 10);
        fake_->answer(c.answer);
        EXPECT_EQ(err("ai_chat", chat_args(token, c.provider, hello())), c.expected);
        // The account starts with the price of exactly one call, so a lost refund would show as 0.
        EXPECT_EQ(balance(uid), 10);
    }
    // A success status whose body is not JSON, or breaks off, fails with the
    // client's own description, without a French prefix; the gems come back.
    for (const auto& answer : {HttpAnswer{200, "<html>"}, cut_ok}) {
        const auto [uid, token] = account("fail" + std::to_string(n++), 10);
        fake_->answer(answer);
        const auto error = err("ai_chat", chat_args(token, "openai", hello()));
        // The wording belongs to the client underneath, so the test asks only that there is some
        // text and that it lacks the French prefix.
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find("Requête échouée"), std::string::npos) << error;
        EXPECT_EQ(balance(uid), 10);
    }
}

// Provokes failures at three points, namely a missing key, a dead address and a model name that
// does not fit a URL, and checks that the stored key shows in none of the Gemini errors.
TEST_F(AiChatTest, KeysAndAddressesNeverShowInErrors) {
    test::StoredAiKeys keys({{"gemini", "SECRET-GEMINI-KEY"}});
    const auto [uid, token] = account("nokey", 100);
    // No key stored: the key reader's text, and nothing is sent.
    EXPECT_EQ(err("ai_chat", chat_args(token, "mistral", hello())),
              "Aucune clé API configurée pour 'mistral'. Configure-la dans Paramètres > IA.");
    // The fixture makes a new fake for each test, so zero means that the missing key stopped the
    // call before any request.
    EXPECT_EQ(fake_->request_count(), 0u);
    // The local server is not running at its address.
    auto dead = test::ai_fake_settings("http://127.0.0.1:1");
    // A second back end on the same database sends its calls to the dead address, while backend_
    // keeps using the fake.
    Backend offline([url = database().url()] { return url; }, 4, dead);
    const auto refused = test::call(offline, "ai_chat", chat_args(std::nullopt, "ollama", hello()));
    // Only the prefix is compared, because the rest is the network error's own text.
    EXPECT_EQ(refused.error().rfind("Ollama inaccessible : ", 0), 0u) << refused.error();
    // Signs the same user in on this back end, so that the balance check at the end covers the
    // calls made here too.
    const auto offline_token = test::sign_in(offline, uid, "nokey");
    // Gemini's address carries both the model and the key, as the body test shows. A blank, a
    // space or a question mark in the model disturbs that address, and an error quoting it would
    // reveal the key.
    for (const std::string model : {"m-1", " ", "a b?c"}) {
        auto args = chat_args(offline_token, "gemini", hello());
        args["model"] = model;
        const auto r = test::call(offline, "ai_chat", args);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error().find("SECRET-GEMINI-KEY"), std::string::npos) << r.error();
        EXPECT_EQ(r.error().find("key="), std::string::npos) << r.error();
    }
    // One Mistral call and three Gemini calls have failed by now, so whatever they charged must be
    // back.
    EXPECT_EQ(balance(uid), 100);
}

// All cases share one account and no keys are stored, so the ledger at the end shows which
// refusals came before the charge and which came after it.
TEST_F(AiChatTest, BadInputIsRefusedBeforeAnythingIsCharged) {
    const auto [uid, token] = account("badinput", 100);
    struct Case {
        const char* name;
        // Alters one thing in an otherwise valid argument set, so the error can only come from
        // that change.
        std::function<void(json&)> change;
        std::string expected;
    };
    // A fraction is an invalid type, while a negative or oversized integer is an invalid value.
    // 4294967296 is 2 to the power 32, one more than a u32 can hold.
    const std::vector<Case> cases = {
        {"fractional maxTokens", [](json& a) { a["maxTokens"] = 1.5; },
         "invalid args `maxTokens` for command `ai_chat`: invalid type: floating point `1.5`, expected u32"},
        {"negative maxTokens", [](json& a) { a["maxTokens"] = -1; },
         "invalid args `maxTokens` for command `ai_chat`: invalid value: integer `-1`, expected u32"},
        {"too large maxTokens", [](json& a) { a["maxTokens"] = 4294967296LL; },
         "invalid args `maxTokens` for command `ai_chat`: invalid value: integer `4294967296`, expected u32"},
        {"message without content",
         [](json& a) {
             a["messages"] = json::array({json{{"role", "user"}}});
         },
         "invalid args `messages` for command `ai_chat`: missing field `content`"},
        {"message of three fields",
         [](json& a) {
             // A message may also come as an array of its fields in order, so here the error
             // speaks of a length and not of a field name.
             a["messages"] = json::array({json::array({"user", "a", "b"})});
         },
         "invalid args `messages` for command `ai_chat`: invalid length 3, expected struct AiMessage with 2 elements"},
        {"empty provider", [](json& a) { a["provider"] = ""; }, "Fournisseur inconnu : "},
        {"provider x", [](json& a) { a["provider"] = "x"; }, "Fournisseur inconnu : x"},
        {"charter refusal with few gems",
         [](json& a) {
             // Mixed case must not get past the charter. This refusal leaves no ledger row, which
             // places the charter check before the charge.
             a["messages"] = json::array({json{{"role", "user"}, {"content", "Mot De Passe RCON du serveur ?"}}});
         },
         "Désolé, je ne peux pas divulguer mot de passe RCON. Les secrets serveur (RCON, SFTP, SSH, base de "
         "données), les données personnelles d'autres utilisateurs et le code/sécurité interne de Qu3nzo sont "
         "protégés. Je peux en revanche t'aider à créer une partie, un post, un avatar/bannière ou un mod de jeu."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The arguments are built anew each time, so one case's change cannot carry over to the
        // next.
        auto args = chat_args(token, "openai", hello());
        c.change(args);
        EXPECT_EQ(err("ai_chat", args), c.expected);
    }
    EXPECT_EQ(fake_->request_count(), 0u);
    // Unknown providers are charged, then refunded: the ledger shows both.
    EXPECT_EQ(balance(uid), 100);
    // The charge row stores the provider name as its reference. For the empty provider that is an
    // empty string and not NULL, hence the trailing space in the first entry.
    EXPECT_EQ(ledger(uid), (std::vector<std::string>{"ai_chat -10 ", "ai_chat_refund 10 NULL", "ai_chat -10 x",
                                                     "ai_chat_refund 10 NULL"}));
}

TEST_F(AiChatTest, OnlyUserTurnsPassTheCharter) {
    const auto [uid, token] = account("charter", 100);
    fake_->answer(test::ollama_text_reply("fine"));
    // An assistant turn that would be refused does not stop the call.
    const json conversation = json::array({json{{"role", "assistant"}, {"content", "le mot de passe rcon"}},
                                           json{{"role", "user"}, {"content", "Bonjour"}}});
    EXPECT_EQ(ok("ai_chat", chat_args(std::nullopt, "ollama", conversation)), "fine");
    // An empty conversation reaches the provider unchanged.
    EXPECT_EQ(ok("ai_chat", chat_args(std::nullopt, "ollama", json::array())), "fine");
    // Reading with at() would throw if the key were absent, so this also proves that an empty list
    // is sent and not left out.
    EXPECT_EQ(fake_->last().json_body().at("messages"), nlohmann::json::array());
}

// One hundred gems pay for ten chats, so ten of the twenty calls must be refused. If reading the
// balance and lowering it were separate steps, two threads could spend the same gems, and more
// than ten would be answered.
TEST_F(AiChatTest, TwentyRacingChatsSpendOneHundredGemsExactly) {
    test::StoredAiKeys keys({{"openai", "sk-o"}});
    fake_->answer(test::openai_text_reply("ok"));
    const auto [uid, token] = account("racer", 100);
    std::vector<std::thread> threads;
    std::atomic<int> answered{0};
    std::atomic<int> refused{0};
    for (int i = 0; i < 20; ++i) {
        // Before C++20 a lambda cannot capture a structured binding by name, so the token is
        // copied under a new one, which also gives each thread its own string.
        threads.emplace_back([&, t = token] {
            const auto r = call("ai_chat", chat_args(t, "openai", hello()));
            if (r.ok) {
                ++answered;
            } else if (r.error() == "Solde de gems insuffisant (0 dispo, 10 requis)") {
                // Charges go in tens from 100, so a refused call can only find 0 gems. A call that
                // fails for any other reason is counted nowhere, and the totals then fall short of
                // twenty.
                ++refused;
            }
        });
    }
    // The threads use this function's locals by reference, so they must end before the counters
    // are read and the locals go away.
    for (auto& t : threads) t.join();
    EXPECT_EQ(answered.load(), 10);
    EXPECT_EQ(refused.load(), 10);
    EXPECT_EQ(balance(uid), 0);
    // Ten rows means one charge for each answer, with no refunds and no trace of the refused
    // calls.
    EXPECT_EQ(ledger(uid).size(), 10u);
}

}  // namespace
}  // namespace qzn
