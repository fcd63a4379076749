/*
 * Checks the list of VPN servers and the peer configuration a signed-in player gets from it. The
 * tests replace vpn().servers and then ask the commands whether a server is usable and what
 * vpn_request_peer_config answers. That answer joins the first server whose key is not the
 * placeholder with a client address computed from the caller's public key. Requests need the
 * session token that SetUp obtains, and the session is checked before the directory.
 */
#include <gtest/gtest.h>

#include "party_support.hpp"
#include "servers/vpn_directory.hpp"
#include "support/seed.hpp"
#include "vpn_support.hpp"

namespace qzn {
namespace {

constexpr const char* kDirectoryServerKey = "c2VydmVyIHB1YmxpYyBrZXkgb2YgMzIgYnl0ZXMhISE=";

class VpnDirectoryTest : public test::VpnTest {
protected:
    void SetUp() override {
        // The base SetUp comes first, as the sign-in below relies on the fixture's backend and
        // database.
        VpnTest::SetUp();
        // A session holds while its account exists.
        token_ = test::sign_in(*backend_, test::account_of(*database().connect(), "joueur", "joueur@example.test"),
                               "joueur");
    }
    json request(const std::string& public_key) {
        return ok("vpn_request_peer_config", json{{"token", token_}, {"publicKey", public_key}});
    }
    std::string request_error(const std::string& public_key) {
        return err("vpn_request_peer_config", json{{"token", token_}, {"publicKey", public_key}});
    }
    // Derives the endpoint from the id, so an answer shows which server was picked: "paris" gives
    // paris.example.test:51820. The latency hint stays unset.
    static VpnServer server(const std::string& id, const std::string& key) {
        return VpnServer{id, "Label " + id, "Region", id + ".example.test:51820", key, std::nullopt};
    }
    std::string token_;
};

TEST_F(VpnDirectoryTest, TheShippedDirectoryHasNoUsableServer) {
    const json list = ok("vpn_list_quenzo_servers");
    ASSERT_EQ(list.size(), 1U);
    const json& entry = list[0];
    // A vector compares by position, so the order of the fields in the answer counts as well as
    // their names.
    EXPECT_EQ(test::keys_of(entry),
              (std::vector<std::string>{"id", "label", "region", "endpoint", "public_key", "latency_hint_ms"}));
    EXPECT_EQ(entry["id"], "qu3nzo-eu-paris-01");
    EXPECT_EQ(entry["label"], "Qu3nzo Paris");
    EXPECT_EQ(entry["region"], "EU-West / Paris");
    EXPECT_TRUE(entry["endpoint"].get<std::string>().ends_with(":51820")) << entry;
    EXPECT_EQ(entry["public_key"], "__SERVER_PUBKEY_NOT_CONFIGURED__");
    EXPECT_EQ(entry["latency_hint_ms"], 35);
    EXPECT_EQ(ok("vpn_is_available"), false);
    EXPECT_EQ(request_error("abc"), "VPN non disponible : aucun serveur Qu3nzo configuré.");
}

TEST_F(VpnDirectoryTest, TheSessionIsCheckedBeforeTheDirectory) {
    // The directory is still the shipped one, with no usable server. Getting the session error
    // instead of the unavailable error shows which check runs first; the valid token further down
    // does reach the directory error.
    for (const auto* token : {"", "unknown-token", " "}) {
        EXPECT_EQ(err("vpn_request_peer_config", json{{"token", token}, {"publicKey", "abc"}}),
                  "Session expirée, reconnecte-toi")
            << token;
    }
    EXPECT_EQ(err("vpn_request_peer_config", json{{"token", token_}}),
              "invalid args `publicKey` for command `vpn_request_peer_config`: command vpn_request_peer_config missing "
              "required key publicKey");
    EXPECT_EQ(err("vpn_request_peer_config", json{{"publicKey", "abc"}}),
              "invalid args `token` for command `vpn_request_peer_config`: command vpn_request_peer_config missing "
              "required key token");
    // A token with surrounding blanks still finds its session.
    EXPECT_EQ(err("vpn_request_peer_config", json{{"token", " " + token_ + "\n"}, {"publicKey", "abc"}}),
              "VPN non disponible : aucun serveur Qu3nzo configuré.");
}

TEST_F(VpnDirectoryTest, ConfiguredServerGivesEachKeyItsAddress) {
    vpn().servers = {server("paris", kDirectoryServerKey)};
    EXPECT_EQ(ok("vpn_is_available"), true);
    // The key is treated as plain bytes and need not be a WireGuard key. The hash starts at 0 and
    // takes h * 31 + byte: "abc" gives 96354, 96354 % 240 is 114, and adding 10 makes the host
    // number 124.
    const json answer = request("abc");
    EXPECT_EQ(answer, (json{{"server_public_key", kDirectoryServerKey},
                            {"endpoint", "paris.example.test:51820"},
                            {"client_ip", "10.8.0.124/32"},
                            {"allowed_ips", "10.8.0.0/24"},
                            {"dns", nullptr},
                            {"keepalive", 25}}));
    EXPECT_EQ(test::keys_of(answer), (std::vector<std::string>{"server_public_key", "endpoint", "client_ip",
                                                               "allowed_ips", "dns", "keepalive"}));
    // The empty key leaves the hash at 0 and so gets host 10. The leading blank in " abc" counts
    // as byte 32: 32 * 29791 + 96354 = 1049666, whose remainder by 240 is 146, hence 156.
    const struct {
        std::string key;
        std::string client_ip;
    } cases[] = {
        {"abc", "10.8.0.124/32"},
        {"", "10.8.0.10/32"},
        {"a", "10.8.0.107/32"},
        {" abc", "10.8.0.156/32"},  // taken as received, never trimmed
        {"é", "10.8.0.224/32"},     // its two UTF-8 bytes
        {std::string(200, 'z'), fmt::format("10.8.0.{}/32", vpn_host_number(std::string(200, 'z')))},
    };
    for (const auto& c : cases) EXPECT_EQ(request(c.key)["client_ip"], c.client_ip) << c.key;
    // Other keys were asked for in between, so the address depends on the key and not on the order
    // of requests.
    EXPECT_EQ(request("abc"), answer);  // the same key, the same address
}

TEST(VpnHostNumber, WrapsModulo32BitsAndStaysInRange) {
    EXPECT_EQ(vpn_host_number("abc"), 96354U % 240 + 10);
    // 40 bytes of 0xFF overflow h many times over; computed here in 64 bits.
    std::uint64_t h = 0;
    // h is below 2^32 before each step, so h * 31 + 0xFF stays below 2^37 and cannot overflow 64
    // bits before the remainder is taken.
    for (int i = 0; i < 40; ++i) h = (h * 31 + 0xFF) % (1ULL << 32);
    // Bytes must count as 0 to 255. Where char is signed, 0xFF taken without conversion would be
    // added as -1.
    EXPECT_EQ(vpn_host_number(std::string(40, '\xFF')), h % 240 + 10);
    for (const auto* key : {"", "a", "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk="}) {
        const auto n = vpn_host_number(key);
        EXPECT_GE(n, 10U);
        // The remainder by 240 is at most 239, so with 10 added the host number ends at 249.
        EXPECT_LE(n, 249U);
    }
}

TEST_F(VpnDirectoryTest, TheFirstConfiguredServerInOrderServes) {
    const struct {
        std::vector<VpnServer> servers;
        bool available;
        // Both optionals are empty when no server is usable; the loop then expects the error
        // instead of an answer.
        std::optional<std::string> endpoint;  // of the peer configuration
        std::optional<std::string> key;
    } cases[] = {
        {{server("placeholder", std::string(kVpnPlaceholderKey)), server("second", kDirectoryServerKey)},
         true,
         "second.example.test:51820",
         kDirectoryServerKey},
        {{server("first", "key-one"), server("second", "key-two")}, true, "first.example.test:51820", "key-one"},
        // An empty key is a key all the same.
        {{server("empty", "")}, true, "empty.example.test:51820", ""},
        // Only the exact placeholder counts as one.
        {{server("near", std::string(kVpnPlaceholderKey) + " ")},
         true,
         "near.example.test:51820",
         std::string(kVpnPlaceholderKey) + " "},
        {{}, false, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // The commands read the list at the time of the call, so one backend can serve the whole
        // table.
        vpn().servers = c.servers;
        EXPECT_EQ(ok("vpn_is_available"), c.available);
        EXPECT_EQ(ok("vpn_list_quenzo_servers").size(), c.servers.size());
        if (c.endpoint) {
            const json answer = request("abc");
            EXPECT_EQ(answer["endpoint"], *c.endpoint);
            EXPECT_EQ(answer["server_public_key"], *c.key);
        } else {
            EXPECT_EQ(request_error("abc"), "VPN non disponible : aucun serveur Qu3nzo configuré.");
        }
    }
    // The list keeps placeholder entries and a missing latency hint reads null.
    vpn().servers = {server("placeholder", std::string(kVpnPlaceholderKey)), server("second", kDirectoryServerKey)};
    const json list = ok("vpn_list_quenzo_servers");
    EXPECT_EQ(list[0]["public_key"], std::string(kVpnPlaceholderKey));
    EXPECT_EQ(list[1]["latency_hint_ms"], nullptr);
}

}  // namespace
}  // namespace qzn
