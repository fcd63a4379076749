// The key commands against the test keyring, the connection test against
// the fake, and the model lists (the local server's through the fake).
#include <gtest/gtest.h>

#include "ai_backend_support.hpp"
#include "platform/credentials.hpp"

namespace qzn {
namespace {

using test::AiBackendTest;
using test::HttpAnswer;

// Adds nothing to the fixture and gives these tests their own suite name.
class AiKeysTest : public AiBackendTest {};

TEST_F(AiKeysTest, KeysAreStoredPerExactProviderAndNeverAnswered) {
    test::StoredAiKeys keys;  // holds the keyring for this test; removes what it stored
    // These names differ only by case or a blank, apart from the last. Leftover entries would
    // spoil the checks for absent keys, and failing to delete an entry that does not exist is
    // ignored.
    for (const std::string account : {"openai", "OpenAI", " openai", "mistral"}) {
        try {
            platform::delete_secret("qu3nzo-ai", account);
        } catch (...) {
        }
    }
    EXPECT_TRUE(ok("ai_set_key", {{"provider", "openai"}, {"apiKey", " sk-with-blanks "}}).is_null());
    // The command stored the key without the holder knowing. Writing the same value through the
    // holder registers the account, so its destructor removes the entry.
    keys.set("openai", " sk-with-blanks ");
    EXPECT_EQ(ok("ai_get_key_status", {{"provider", "openai"}}), true);
    EXPECT_EQ(ok("ai_get_key_status", {{"provider", "OpenAI"}}), false);
    EXPECT_EQ(ok("ai_get_key_status", {{"provider", " openai"}}), false);
    // The key goes to the provider exactly as stored, blanks included.
    fake_->answer(test::openai_text_reply(""));
    // The fake answers with an empty text and the connection still counts as working.
    EXPECT_EQ(ok("ai_test_connection", {{"provider", "openai"}, {"model", "gpt-4o"}}), "✓ openai/gpt-4o opérationnel");
    // Two blanks follow "Bearer": the separator and the key's own first blank. The raw head is
    // searched because FakeRequest::header() skips leading blanks.
    EXPECT_EQ(fake_->last().head.find("Authorization: Bearer  sk-with-blanks \r\n") != std::string::npos, true);
    const auto body = fake_->last().json_body();
    EXPECT_EQ(body.at("messages"), nlohmann::json::parse(R"([{"content":"Réponds uniquement: OK","role":"user"}])"));
    EXPECT_EQ(body.at("max_tokens"), 16);
    // The raw text is compared since parsed JSON treats 0 and 0.0 as equal. Both positions agree
    // when the first temperature is written as 0.0.
    EXPECT_EQ(fake_->last().body.find("\"temperature\":0.0"), fake_->last().body.find("\"temperature\""));
    // An empty key is stored, and reads as no key.
    EXPECT_TRUE(ok("ai_set_key", {{"provider", "mistral"}, {"apiKey", ""}}).is_null());
    keys.set("mistral", "");
    EXPECT_EQ(ok("ai_get_key_status", {{"provider", "mistral"}}), false);
    EXPECT_EQ(err("ai_test_connection", {{"provider", "mistral"}, {"model", "m"}}),
              "Aucune clé API configurée pour 'mistral'. Configure-la dans Paramètres > IA.");
    // Deleting a missing key succeeds, twice as well.
    EXPECT_TRUE(ok("ai_delete_key", {{"provider", "mistral"}}).is_null());
    EXPECT_TRUE(ok("ai_delete_key", {{"provider", "mistral"}}).is_null());
    EXPECT_TRUE(ok("ai_delete_key", {{"provider", "openai"}}).is_null());
    EXPECT_EQ(ok("ai_get_key_status", {{"provider", "openai"}}), false);
    // A missing argument is a different case from an empty key: the call is refused with an
    // argument error, while the empty key above was accepted.
    EXPECT_EQ(err("ai_set_key", {{"provider", "openai"}}),
              "invalid args `apiKey` for command `ai_set_key`: command ai_set_key missing required key apiKey");
}

// Each secret a command stores is bounded by what it can be, and a longer
// one is refused before the keyring daemon, which keeps every entry in its
// memory, is reached: the longest key is stored, one byte more is not.
TEST_F(AiKeysTest, EveryStoredSecretIsBoundedByItsKind) {
    test::StoredAiKeys keys;
    // Exactly at the limit for keys, so appending a single byte in the first case below crosses
    // it.
    const std::string longest(8192, 'k');
    EXPECT_TRUE(ok("ai_set_key", {{"provider", "bound-test"}, {"apiKey", longest}}).is_null());
    // Registers the account with the holder, so the entry is removed even if a later check fails.
    keys.set("bound-test", longest);
    EXPECT_EQ(ok("ai_get_key_status", {{"provider", "bound-test"}}), true);
    const std::string password = "Mot de passe trop long (max 1024 octets).";
    const std::string key = "Clé trop longue (max 8192 octets).";
    const std::string token = "Jeton trop long (max 8192 octets).";
    // Each limit is tried one byte over, 8193 for keys and tokens and 1025 for passwords. Two
    // cases go far beyond, with 200000 bytes and with 8 << 20, which is 8388608.
    const struct {
        const char* command;
        json args;
        std::string refusal;
    } cases[] = {
        {"ai_set_key", {{"provider", "bound-test"}, {"apiKey", longest + "k"}}, key},
        {"ai_set_key", {{"provider", "bound-test"}, {"apiKey", std::string(200000, 'k')}}, key},
        {"cf_api_key_set", {{"apiKey", std::string(8193, 'k')}}, key},
        {"auth_2fa_save_secret", {{"secretBase32", std::string(8193, 'A')}}, key},
        {"rcon_save_password", {{"serverId", "bound-test"}, {"password", std::string(8 << 20, 'p')}}, password},
        {"rcon_save_password", {{"serverId", "bound-test"}, {"password", std::string(1025, 'p')}}, password},
        {"sftp_set_credential", {{"account", "password"}, {"value", std::string(1025, 'p')}}, password},
        {"rust_plus_save_token", {{"serverId", "bound-test"}, {"playerToken", std::string(8193, 't')}}, token},
        {"auth_save_session",
         {{"session", {{"token", std::string(8193, 't')}, {"user_id", "1"}, {"display_name", "jo"}}}},
         token},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(err(c.command, c.args), c.refusal);
    }
    // What was stored before stays as it was.
    EXPECT_EQ(platform::get_secret("qu3nzo-ai", "bound-test"), longest);
}

TEST_F(AiKeysTest, ConnectionTestPassesTheAdaptersTexts) {
    test::StoredAiKeys keys({{"anthropic", "sk-a"}});
    struct Case {
        std::string provider;
        HttpAnswer answer;
        // A leading "!" marks an expected error text. Without it, this is the value of a
        // successful call.
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"ollama", test::ollama_text_reply("OK"), "✓ ollama/m opérationnel"},
        {"OpenAI", test::openai_text_reply("OK"), "!Fournisseur inconnu : OpenAI"},
        {"anthropic", HttpAnswer{200, R"({"content":[]})"}, "!Réponse inattendue du modèle."},
        {"anthropic", HttpAnswer{401, "invalid x-api-key"}, "!Erreur Anthropic (401) : invalid x-api-key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.provider + " " + c.expected);
        fake_->answer(c.answer);
        const auto r = call("ai_test_connection", {{"provider", c.provider}, {"model", "m"}});
        // Searching backwards from position 0 can only match at the start, so this tests whether
        // the text begins with "!".
        EXPECT_EQ(r.ok, c.expected.rfind("!", 0) != 0);
        // When success is expected the error is compared with itself, so this line only checks the
        // failing cases.
        EXPECT_EQ(r.error(), c.expected.rfind("!", 0) == 0 ? c.expected.substr(1) : r.error());
        if (r.ok) {
            EXPECT_EQ(r.value, c.expected);
        }
    }
    // The local server gets the temperature and no token limit.
    const auto local = fake_->requests().front().json_body();
    EXPECT_EQ(local.at("options"), nlohmann::json::parse(R"({"temperature":0.0})"));
    EXPECT_FALSE(local.contains("max_tokens"));
}

TEST_F(AiKeysTest, ModelListsInTheirOrder) {
    struct Case {
        std::string command;
        std::string provider;
        std::string expected;  // the whole list as JSON, or the error after "!"
    };
    // The names match exactly: another case or a trailing blank makes a provider unknown. A
    // provider can also be known to one command and refused by another, as "gemini" is for videos.
    const std::vector<Case> cases = {
        {"ai_list_models", "anthropic", R"(["claude-opus-4-7","claude-sonnet-4-6","claude-haiku-4-5-20251001"])"},
        {"ai_list_models", "OpenAI", "!Fournisseur inconnu : OpenAI"},
        {"ai_list_models", "openai ", "!Fournisseur inconnu : openai "},
        {"ai_list_models", "stability", "!Fournisseur inconnu : stability"},
        {"ai_list_image_models", "venice",
         R"(["fluently-xl","flux-dev","flux-dev-realism","hidream-i1-full","hidream-i1-fast","lustify-sdxl",)"
         R"("pony-realism","stable-diffusion-3.5","venice-sd35-flux"])"},
        {"ai_list_image_models", "google", "!Fournisseur inconnu pour les images : google"},
        {"ai_list_image_models", "ollama", "!Fournisseur inconnu pour les images : ollama"},
        {"ai_list_video_models", "kling", R"(["kling-v2-master","kling-v1-5","kling-v1"])"},
        {"ai_list_video_models", "gemini", "!Fournisseur vidéo inconnu : gemini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + " " + c.provider);
        const auto r = call(c.command, {{"provider", c.provider}});
        if (c.expected.rfind("!", 0) == 0) {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error(), c.expected.substr(1));
        } else {
            EXPECT_TRUE(r.ok) << r.error();
            // The compact dump puts the whole list in one string, so a changed order fails as well
            // as a missing model.
            EXPECT_EQ(r.value.dump(), c.expected);
        }
    }
    // None of these lists, nor any refusal, sends a request to the provider.
    EXPECT_EQ(fake_->request_count(), 0u);
}

TEST_F(AiKeysTest, LocalServerModelsAreAskedEachTime) {
    // Only entries whose "name" is a string are listed. The second has no name and the third has a
    // number, so two of the four remain, in the order received.
    fake_->answer(
        HttpAnswer{200, R"({"models":[{"name":"qwen2.5:1.5b"},{"model":"x"},{"name":7},{"name":"llama3"}]})"});
    EXPECT_EQ(ok("ai_list_models", {{"provider", "ollama"}}).dump(), R"(["qwen2.5:1.5b","llama3"])");
    EXPECT_EQ(fake_->last().method, "GET");
    EXPECT_EQ(fake_->last().target, "/api/tags");
    fake_->answer(HttpAnswer{200, R"({"other":1})"});
    // A reply without "models" gives an empty list, not an error. The changed result also shows
    // that the earlier list was not kept.
    EXPECT_EQ(ok("ai_list_models", {{"provider", "ollama"}}).dump(), "[]");
    fake_->answer(HttpAnswer{500, "not json"});
    // A failing local server gives an error with an empty text, and so does one that cannot be
    // reached, as the last call checks.
    EXPECT_EQ(err("ai_list_models", {{"provider", "ollama"}}), "");
    // This back end keeps the working database and changes only the AI addresses, to a port where
    // no server is expected.
    Backend offline([url = database().url()] { return url; }, 2, test::ai_fake_settings("http://127.0.0.1:1"));
    const auto r = test::call(offline, "ai_list_models", {{"provider", "ollama"}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error(), "");
}

}  // namespace
}  // namespace qzn
