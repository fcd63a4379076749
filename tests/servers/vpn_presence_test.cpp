/*
 * Runs the back end's commands for finding WireGuard, reading traffic counters and resolving a
 * server's endpoint, and compares their JSON replies. The tests steer the commands through state
 * that both sides share: the settings from vpn(), the status record from manager() and the
 * process's PATH. A change made there shows in the next command, so the order of edits and calls
 * within a test matters. The inherited set-up builds a new back end for each test, so no edit
 * reaches another test.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "party_support.hpp"
#include "platform/net_links.hpp"
#include "servers/vpn_presence.hpp"
#include "vpn_support.hpp"

namespace qzn {
namespace {

class VpnPresenceTest : public test::VpnTest {
protected:
    // Replaces the whole server list, so the given endpoint is the first entry, the one the
    // command looks at. A name that does not resolve still passes ok(): the failure is told inside
    // the reply.
    json reachability(const std::string& endpoint) {
        vpn().servers = {VpnServer{"s", "S", "R", endpoint, "key", 1}};
        return ok("vpn_check_reachable");
    }
};

TEST_F(VpnPresenceTest, InstallPageIsTheSetting) {
    EXPECT_EQ(ok("vpn_install_wireguard"), "https://www.wireguard.com/install/");
    vpn().wireguard_install_url = "https://mirror.example.test/install/";
    // The second answer follows the edit, so the address is read at call time.
    EXPECT_EQ(ok("vpn_install_wireguard"), "https://mirror.example.test/install/");
}

TEST_F(VpnPresenceTest, TheInstalledWgAnswers) {
    // Debian's wireguard-tools has no "wireguard" program: "wg" answers.
    const json status = ok("vpn_check_installed");
    EXPECT_EQ(test::keys_of(status), (std::vector<std::string>{"installed", "binary_path", "version"}));
    EXPECT_EQ(status["installed"], true);
    EXPECT_EQ(status["binary_path"], "wg");
    EXPECT_TRUE(status["version"].get<std::string>().starts_with("wireguard-tools v")) << status;
}

TEST_F(VpnPresenceTest, WhichProgramAnswersAndItsVersionLine) {
    // "wireguard" is asked first, and "wg" only if it is missing or fails. In the second case
    // "broken" is dropped because of exit 1, and " wg v3 \r\n" is trimmed to "wg v3". Empty
    // standard output gives a null version, while a blank first line gives "".
    const struct {
        std::optional<std::string> wireguard;  // a body, or no such program
        std::optional<std::string> wg;
        json expected;
    } cases[] = {
        {std::nullopt, "printf 'wg v2\\nmore\\n'", {{"installed", true}, {"binary_path", "wg"}, {"version", "wg v2"}}},
        {"printf 'broken\\n'; exit 1",
         "printf ' wg v3 \\r\\n'",
         {{"installed", true}, {"binary_path", "wg"}, {"version", "wg v3"}}},
        {"printf 'wireguard v1\\n'",
         "exit 1",
         {{"installed", true}, {"binary_path", "wireguard"}, {"version", "wireguard v1"}}},
        {std::nullopt, "exit 0", {{"installed", true}, {"binary_path", "wg"}, {"version", nullptr}}},
        {std::nullopt, "printf 'on stderr\\n' >&2", {{"installed", true}, {"binary_path", "wg"}, {"version", nullptr}}},
        {std::nullopt, "printf '   \\nsecond\\n'", {{"installed", true}, {"binary_path", "wg"}, {"version", ""}}},
        {std::nullopt,
         "printf 'no line end'",
         {{"installed", true}, {"binary_path", "wg"}, {"version", "no line end"}}},
        {std::nullopt,
         "printf 'v\\377\\n'",
         {{"installed", true}, {"binary_path", "wg"}, {"version", "v\xEF\xBF\xBD"}}},
        {"kill -9 $$", "exit 2", {{"installed", false}, {"binary_path", nullptr}, {"version", nullptr}}},
        {std::nullopt, std::nullopt, {{"installed", false}, {"binary_path", nullptr}, {"version", nullptr}}},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so programs and run marks of the case before are gone.
        test::StandInPath path;
        if (c.wireguard) path.add("wireguard", *c.wireguard);
        if (c.wg) path.add("wg", *c.wg);
        EXPECT_EQ(ok("vpn_check_installed"), c.expected) << c.expected;
        // A program that answers ends the search.
        if (c.expected["binary_path"] == "wireguard") {
            EXPECT_FALSE(path.ran("wg"));
        }
    }
}

TEST_F(VpnPresenceTest, CountersWhileNotConnectedAreTheStoredOnes) {
    EXPECT_EQ(ok("vpn_get_stats"), (json{{"ip", nullptr}, {"rx_bytes", 0}, {"tx_bytes", 0}}));
    // All three states must give the stored numbers back unchanged.
    for (const auto state : {VpnState::Disconnected, VpnState::Connecting, VpnState::Error}) {
        manager().with_status([state](VpnStatus& s) {
            s.status = state;
            s.ip = "10.8.0.9";
            s.rx_bytes = 5;
            s.tx_bytes = 6;
        });
        EXPECT_EQ(ok("vpn_get_stats"), (json{{"ip", "10.8.0.9"}, {"rx_bytes", 5}, {"tx_bytes", 6}}));
    }
}

TEST_F(VpnPresenceTest, ConnectedWithoutTheLinkKeepsTheLastCounters) {
    // A real link of this name would supply counters of its own and spoil the stored values
    // expected below.
    ASSERT_FALSE(link_counters("quenzo-vpn")) << "a quenzo-vpn link exists on this machine";
    manager().with_status([](VpnStatus& s) {
        s.status = VpnState::Connected;
        s.ip = "10.8.0.124";
        s.rx_bytes = 1000;
        s.tx_bytes = 2000;
    });
    const json expected = {{"ip", "10.8.0.124"}, {"rx_bytes", 1000}, {"tx_bytes", 2000}};
    EXPECT_EQ(ok("vpn_get_stats"), expected);
    // The repeat shows that the first read did not overwrite the stored 1000 and 2000.
    EXPECT_EQ(ok("vpn_get_stats"), expected);
    EXPECT_EQ(ok("vpn_get_status")["rx_bytes"], 1000);
}

TEST_F(VpnPresenceTest, ReachabilityIsTheNameResolutionOfTheFirstEndpoint) {
    const json local = reachability("localhost:51820");
    EXPECT_EQ(test::keys_of(local),
              (std::vector<std::string>{"reachable", "endpoint", "resolved_ips", "latency_ms", "error"}));
    EXPECT_EQ(local["reachable"], true);
    EXPECT_EQ(local["endpoint"], "localhost:51820");
    const auto ips = local["resolved_ips"].get<std::vector<std::string>>();
    // localhost may also resolve to ::1, so the list is searched, not compared whole.
    EXPECT_NE(std::find(ips.begin(), ips.end(), "127.0.0.1"), ips.end()) << local;
    EXPECT_TRUE(local["latency_ms"].is_number_unsigned()) << local;
    EXPECT_EQ(local["error"], nullptr);

    const struct {
        std::string endpoint;
        json ips;
        // No value means the endpoint resolves. 65536 is one above the highest port, and
        // "[::1]51820" fails as an address because no colon follows the bracket.
        std::optional<std::string> error;
    } cases[] = {
        {"127.0.0.1:51820", {"127.0.0.1"}, std::nullopt},
        {"[::1]:51820", {"::1"}, std::nullopt},
        {"localhost", json::array(), "Résolution DNS impossible : invalid socket address"},
        {"localhost:", json::array(), "Résolution DNS impossible : invalid port value"},
        {"localhost:65536", json::array(), "Résolution DNS impossible : invalid port value"},
        {"[::1]51820", json::array(), "Résolution DNS impossible : invalid socket address"},
    };
    for (const auto& c : cases) {
        const json r = reachability(c.endpoint);
        EXPECT_EQ(r["reachable"], !c.error) << r;
        EXPECT_EQ(r["endpoint"], c.endpoint);
        EXPECT_EQ(r["resolved_ips"], c.ips) << r;
        // Latency is null exactly when there is an error.
        EXPECT_EQ(r["latency_ms"].is_null(), c.error.has_value()) << r;
        EXPECT_EQ(r["error"], c.error ? json(*c.error) : json(nullptr)) << r;
    }
    // The first entry is probed even while its key is the placeholder.
    vpn().servers = {VpnServer{"a", "A", "R", "127.0.0.1:51820", std::string(kVpnPlaceholderKey), 35},
                     VpnServer{"b", "B", "R", "localhost:1", "key", 35}};
    // Had the second entry been chosen, this would read "localhost:1".
    EXPECT_EQ(ok("vpn_check_reachable")["endpoint"], "127.0.0.1:51820");
    vpn().servers.clear();
    // With an empty list the command itself fails, unlike a failed resolution.
    EXPECT_EQ(err("vpn_check_reachable"), "Aucun serveur Qu3nzo configuré.");
}

}  // namespace
}  // namespace qzn
