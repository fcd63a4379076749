// Every command that writes the credential store, through the dispatch: a
// secret is stored exactly as sent or refused in French before the store is
// reached (the store takes a C string, which a U+0000 would cut), and the
// names that address an entry are bounded.
#include <gtest/gtest.h>

#include <functional>

#include "accounts/two_factor_store.hpp"
#include "ai/ai_common.hpp"
#include "platform/credentials.hpp"
#include "platform/media_host.hpp"
#include "servers/server_passwords.hpp"
#include "streaming/multistream.hpp"
#include "support/call.hpp"
#include "support/keyring_turn.hpp"
#include "tools/rust_plus_tokens.hpp"

namespace qzn {
namespace {

const std::string kControlRefusal = "Secret refusé : il contient un caractère de contrôle ou du texte non UTF-8.";
const std::string kLongName = "Nom d'entrée du trousseau trop long (max 255 octets).";
const std::string kBadName = "Nom d'entrée du trousseau invalide (caractère de contrôle ou texte non UTF-8).";

// One writer: its command and arguments for a secret and an entry name, and
// where the entry lives. `name` empty: the command names its entry itself.
struct Writer {
    std::string command;
    std::function<json(const std::string& secret, const std::string& name)> args;
    std::string service;
    std::string name;
};

class CredentialWritersTest : public test::BackendTest {
protected:
    std::vector<Writer> writers() const {
        const std::string own_service = backend_->runtime.settings.credential_service;
        return {
            {"ai_set_key",
             [](auto& s, auto& n) {
                 return json{{"provider", n}, {"apiKey", s}};
             },
             std::string(kAiKeyService), "qzn-writers-test"},
            {"rcon_save_password",
             [](auto& s, auto& n) {
                 return json{{"serverId", n}, {"password", s}};
             },
             kRconCredentialService, "qzn-writers-test"},
            {"multistream_save_key",
             [](auto& s, auto& n) {
                 return json{{"destinationId", n}, {"streamKey", s}};
             },
             kStreamKeyService, "qzn-writers-test"},
            {"rust_plus_save_token",
             [](auto& s, auto& n) {
                 return json{{"serverId", n}, {"playerToken", s}};
             },
             std::string(kRustPlusKeyService), "qzn-writers-test"},
            {"auth_2fa_save_secret",
             [](auto& s, auto&) {
                 return json{{"secretBase32", s}};
             },
             own_service, std::string(kTwofaSecretAccount)},
            {"sftp_set_credential",
             [](auto& s, auto&) {
                 return json{{"account", "password"}, {"value", s}};
             },
             std::string(platform::kMediaCredentialService), "password"},
            {"cf_api_key_set",
             [](auto& s, auto&) {
                 return json{{"apiKey", s}};
             },
             "qu3nzo-curseforge", "api-key"},
        };
    }
};

TEST_F(CredentialWritersTest, EverySecretIsStoredExactlyOrRefusedInFrench) {
    // Other tests read some of these entries: this one takes its turn and
    // puts back what was there.
    test::KeyringTurn keyring;
    const struct {
        std::string secret;
        bool stored;
    } secrets[] = {
        {std::string("sk-abc\0def", 10), false},
        {std::string("JBSWY3DP\0EHPK3PXP", 17), false},
        {std::string("\0", 1), false},
        {"pw\x01tail", false},
        {"pw\x1b[31m", false},
        {"pw\x7F", false},
        {"JBSWY3DPEHPK3PXP", true},
        {"ligne un\nligne deux\r\n\tfin", true},
        {"clé 🎮 « exacte »", true},
    };
    for (const auto& writer : writers()) {
        SCOPED_TRACE(writer.command);
        const auto before = platform::get_secret(writer.service, writer.name);
        for (const auto& c : secrets) {
            platform::set_secret(writer.service, writer.name, "previous");
            const auto result = call(writer.command, writer.args(c.secret, writer.name));
            if (c.stored) {
                EXPECT_TRUE(result.ok) << result.error();
                EXPECT_EQ(platform::get_secret(writer.service, writer.name), c.secret);
            } else {
                EXPECT_EQ(result.error(), kControlRefusal) << json(c.secret).dump();
                // Refused before the store: the earlier secret stays.
                EXPECT_EQ(platform::get_secret(writer.service, writer.name), "previous");
            }
        }
        if (before)
            platform::set_secret(writer.service, writer.name, *before);
        else
            platform::delete_secret(writer.service, writer.name);
    }
}

// The writers whose entry is named by the caller: a name past its bound or
// holding a control character is refused in French before the store.
TEST_F(CredentialWritersTest, EntryNamesAreBounded) {
    const struct {
        std::string name;
        std::string refusal;
    } names[] = {
        {std::string(200000, 's'), kLongName},
        {std::string(256, 's'), kLongName},
        {std::string("srv\0nul", 7), kBadName},
        {"srv\nnul", kBadName},
    };
    for (const auto& writer : writers()) {
        if (writer.name != "qzn-writers-test") continue;
        SCOPED_TRACE(writer.command);
        for (const auto& c : names) {
            EXPECT_EQ(call(writer.command, writer.args("secret", c.name)).error(), c.refusal)
                << json(c.name.substr(0, 20)).dump();
        }
        // The longest name is taken.
        const std::string longest(255, 'n');
        EXPECT_TRUE(call(writer.command, writer.args("secret", longest)).ok);
        EXPECT_EQ(platform::get_secret(writer.service, longest), "secret");
        platform::delete_secret(writer.service, longest);
    }
}

}  // namespace
}  // namespace qzn
