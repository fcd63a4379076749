// The WireGuard interface report: the address finder over program reports,
// the hint texts, and the report's shape when `wg` lists an interface with
// an address and one without (a stand-in `wg` first on PATH, the one form
// the machine's own interfaces cannot give).
#include <gtest/gtest.h>

#include "server_support.hpp"
#include "servers/wg_local.hpp"
#include "support/call.hpp"
#include "support/stand_in_programs.hpp"

namespace qzn {
namespace {

TEST(FindIpv4InText, TakesTheFirstAddressAfterAKeyNamingIp) {
    const struct {
        const char* text;
        std::optional<std::string> found;
    } cases[] = {
        // The netsh and ipconfig report lines.
        {"    Adresse IP :                          10.8.0.24\r\n", "10.8.0.24"},
        {"   Adresse IPv4. . . . . . . . . . . . . .: 10.8.0.24", "10.8.0.24"},
        {"IP Address: 10.8.0.24\n", "10.8.0.24"},
        // A key holding the letters "ip" whose value is no address is passed over.
        {"   Description. . . . . . . . . . . : WireGuard Tunnel\r\n   Adresse IPv4. . . : 10.8.0.24\r\n", "10.8.0.24"},
        {"   Adresse IPv6 de liaison locale. . . . .: fe80::1%12\r\n", std::nullopt},
        {"IPv4: 300.1.1.1\n", std::nullopt},
        {"IPv4: 1.2.3\n", std::nullopt},
        {"IPv4: 1.2.3.4.5\n", std::nullopt},
        {"IPv4: 1..3.4\n", std::nullopt},
        {"IPv4: 1.2.3.4:51820\n", std::nullopt},
        // The first address wins; keys in any case; the last line needs no end.
        {"ip: 10.0.0.1\nip: 10.0.0.2\n", "10.0.0.1"},
        {"Gateway: 10.0.0.9\nDHCP IP: 10.0.0.3", "10.0.0.3"},
        // One plus sign and leading zeros read; the text comes back unchanged.
        {"IP: +10.08.000.24\n", "+10.08.000.24"},
        {"IP: ++10.8.0.24\n", std::nullopt},
        // No colon, or the key without "ip".
        {"Adresse IP 10.8.0.24\n", std::nullopt},
        {"Masque de sous-réseau: 255.255.255.0\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(find_ipv4_in_text(c.text), c.found) << c.text;
}

TEST(WgLocalHint, NamesTheSiteThenTheTunnelToActivate) {
    const std::string none =
        "WireGuard ne semble pas installé. Installe-le depuis www.wireguard.com puis active un tunnel (Add Tunnel → "
        "Add empty tunnel). Qu3nzo lira l'IP de ton interface dès qu'elle sera UP.";
    const std::string inactive =
        "WireGuard est installé mais aucune interface n'est active. Active un tunnel dans l'app WireGuard et reviens "
        "ici.";
    EXPECT_EQ(wg_local_hint(false, false), none);
    EXPECT_EQ(wg_local_hint(true, false), inactive);
    EXPECT_EQ(wg_local_hint(true, true), std::nullopt);
}

class WgLocalTest : public test::BackendTest {};

TEST_F(WgLocalTest, ListsEveryNameTheToolGivesWithOrWithoutAnAddress) {
    const test::StandInPrograms programs(test::StandInPrograms::Place::First);
    programs.add("wg", R"([ "$*" = "show interfaces" ] || exit 2; printf 'lo\n qzn-absent0 \n')");
    const auto status = ok("wg_local_status");
    EXPECT_EQ(status, json::parse(R"({"installed": true,
        "interfaces": [{"interface": "lo", "ip": "127.0.0.1"}, {"interface": "qzn-absent0", "ip": ""}],
        "active": true, "hint": null})"));
    EXPECT_EQ(test::keys_of(status), (std::vector<std::string>{"installed", "interfaces", "active", "hint"}));
    EXPECT_EQ(test::keys_of(status["interfaces"][0]), (std::vector<std::string>{"interface", "ip"}));
}

}  // namespace
}  // namespace qzn
