/*
 * Checks how the VPN key pair is generated, stored and read back. The key store holds the private
 * key as Base64 text, and vpn_get_public_key decodes that text and derives the public key from it
 * on request. Tests therefore plant a text with store_key_text and look at the answer or the
 * error. The last one uses a second backend that cannot name its store entry.
 */
#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "party_support.hpp"
#include "vpn_support.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;

class VpnKeysTest : public test::VpnTest {};

// Turns two digits at a time into one byte: "7707" becomes 0x77, 0x07. The bound i + 1 leaves out
// an unpaired last digit, and an empty text gives an empty result.
std::string hex_bytes(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

TEST_F(VpnKeysTest, GeneratedPairIsStoredAndReadBack) {
    EXPECT_EQ(ok("vpn_get_public_key"), nullptr);
    const json first = ok("vpn_generate_keypair");
    EXPECT_EQ(test::keys_of(first), (std::vector<std::string>{"private_key", "public_key"}));
    for (const auto* key : {"private_key", "public_key"}) {
        // 32 bytes are ten groups of 3, making 40 characters, and 2 bytes left over, making 3
        // characters and one padding sign: 44 in all.
        const std::string text = first[key];
        EXPECT_EQ(text.size(), 44U) << key;
        EXPECT_TRUE(text.ends_with("=") && !text.ends_with("==")) << text;
        EXPECT_EQ(decode_base64_strict(text).bytes->size(), 32U) << key;
    }
    EXPECT_EQ(stored_key_text(), first["private_key"].get<std::string>());
    EXPECT_EQ(ok("vpn_get_public_key"), first["public_key"]);

    // A second pair replaces the first in the store, and the public key read back follows it.
    const json second = ok("vpn_generate_keypair");
    EXPECT_NE(second["private_key"], first["private_key"]);
    EXPECT_NE(second["public_key"], first["public_key"]);
    EXPECT_EQ(stored_key_text(), second["private_key"].get<std::string>());
    EXPECT_EQ(ok("vpn_get_public_key"), second["public_key"]);
}

TEST_F(VpnKeysTest, StoredTextsThatAreNotAKey) {
    const std::string bad_base64 = "Décodage clé privée : invalid Base64 encoding";
    const std::string bad_length = "Clé privée invalide (longueur)";
    const std::string key_of_32 = encode_base64(std::string(32, '\x11'));
    // Decoding comes before the length check, so the empty text, valid Base64 for no bytes, fails
    // on length. With two padding signs the last character has 4 spare bits that must be zero: Q
    // (16, 010000) passes and leaves 31 bytes, while the R (17, 010001) at the end of the first 42
    // characters of key_of_32 fails.
    const struct {
        std::string stored;
        std::string error;
    } cases[] = {
        {"", bad_length},
        {key_of_32.substr(0, 43), bad_base64},  // the padding left out
        {encode_base64(std::string(31, '\x11')), bad_length},
        {encode_base64(std::string(33, '\x11')), bad_length},
        {key_of_32.substr(0, 41) + "Q==", bad_length},  // 44 characters holding 31 bytes
        {key_of_32.substr(0, 42) + "==", bad_base64},   // bits after the last byte
        {std::string(42, 'A') + "B=", bad_base64},      // the same with one padding sign
        {" " + key_of_32.substr(1), bad_base64},
        {key_of_32 + "\n", bad_base64},  // read as stored, never trimmed
        {key_of_32.substr(0, 40) + "-_A=", bad_base64},
    };
    for (const auto& c : cases) {
        store_key_text(c.stored);
        EXPECT_EQ(err("vpn_get_public_key"), c.error) << c.stored;
    }
}

TEST_F(VpnKeysTest, PublicKeyFollowsX25519WithTheScalarClamped) {
    // RFC 7748, section 6.1: both private keys are given unclamped.
    const struct {
        std::string private_hex;
        std::string public_hex;
    } vectors[] = {
        {"77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a",
         "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"},
        {"5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb",
         "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"},
    };
    for (const auto& v : vectors) {
        std::string raw = hex_bytes(v.private_hex);
        std::string clamped = raw;
        // Clamping clears the low three bits of the first byte and, in the last, clears the top
        // bit and sets the next. In the first vector 0x77 becomes 0x70 and 0x2a becomes 0x6a.
        clamped[0] = static_cast<char>(clamped[0] & 0xF8);
        clamped[31] = static_cast<char>((clamped[31] & 0x7F) | 0x40);
        std::string high_bit = clamped;
        high_bit[31] = static_cast<char>(high_bit[31] | 0x80);
        const json expected = encode_base64(hex_bytes(v.public_hex));
        // The three forms differ only in bits that clamping fixes, so they must give one public
        // key.
        for (const auto& form : {raw, clamped, high_bit}) {
            store_key_text(encode_base64(form));
            EXPECT_EQ(ok("vpn_get_public_key"), expected) << v.private_hex;
        }
    }
}

TEST_F(VpnKeysTest, AnEntryThatCannotBeOpenedStoresNothing) {
    // An installation whose credential service is empty cannot address
    // the entry at all.
    Settings settings = Settings::from_environment();
    settings.credential_service = "";
    const std::string url = database().url();
    Backend unnamed([url] { return url; }, 2, settings);
    // This backend gets the fixture's folder, so the check of conf_path() at the end looks where
    // it would write.
    unnamed.runtime.states.find<VpnSettings>()->tunnel_folder = folder_.string();
    const std::string refusal = "Keychain VPN init : nom d'entrée vide";
    const json peer_args = {{"peer", peer()}};
    // The first pair spells out its type because the bare braces after it cannot supply one for
    // the list.
    for (const auto& [command, args] : {std::pair<std::string, json>{"vpn_generate_keypair", json::object()},
                                        {"vpn_get_public_key", json::object()},
                                        {"vpn_save_config", peer_args}}) {
        const auto r = test::call(unnamed, command, args);
        EXPECT_FALSE(r.ok) << command;
        EXPECT_EQ(r.error(), refusal) << command;
    }
    EXPECT_FALSE(fs::exists(conf_path()));
}

}  // namespace
}  // namespace qzn
