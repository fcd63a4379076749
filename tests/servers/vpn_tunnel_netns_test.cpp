// The tunnel for real: wg-quick (with wireguard-go, as the kernel here has
// no WireGuard) brings "quenzo-vpn" up in the tests' client namespace,
// towards the server peer of scripts/lib/wgnet.sh.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "platform/net_links.hpp"
#include "platform/unique_fd.hpp"
#include "servers/vpn_config.hpp"
#include "support/seed.hpp"
#include "support/wgnet_env.hpp"
#include "vpn_support.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;

// Sends `payload` to the server's tunnel address through a listener made in
// the server's namespace, which echoes it; answers what came back.
std::string echo_through_tunnel(const std::string& payload) {
    const std::uint16_t port = static_cast<std::uint16_t>(40000 + ::getpid() % 20000);
    UniqueFd listener(test::wg_server_tcp_listener(port));
    if (listener.get() < 0) return "no listener";
    std::thread echo([&] {
        pollfd wait{listener.get(), POLLIN, 0};
        if (::poll(&wait, 1, 20000) != 1) return;
        UniqueFd peer(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        char buffer[8192];
        ssize_t n;
        while ((n = ::read(peer.get(), buffer, sizeof buffer)) > 0) {
            if (::write(peer.get(), buffer, static_cast<std::size_t>(n)) != n) return;
        }
    });
    UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const timeval limit{20, 0};
    ::setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(client.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    ::inet_pton(AF_INET, test::wg_server_tunnel_ip, &server.sin_addr);
    std::string received;
    if (::connect(client.get(), reinterpret_cast<sockaddr*>(&server), sizeof server) == 0) {
        // The echo reads and writes in turn: send and read in slices.
        char buffer[8192];
        for (std::size_t sent = 0; sent < payload.size();) {
            const ssize_t n =
                ::write(client.get(), payload.data() + sent, std::min<std::size_t>(4096, payload.size() - sent));
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
            while (received.size() < sent) {
                const ssize_t got = ::read(client.get(), buffer, sizeof buffer);
                if (got <= 0) break;
                received.append(buffer, static_cast<std::size_t>(got));
            }
        }
        ::shutdown(client.get(), SHUT_WR);
    }
    echo.join();
    return received;
}

class VpnTunnelNetnsTest : public test::VpnTest {
protected:
    void SetUp() override {
        QZN_REQUIRE_PRIVATE_NETWORK();
        VpnTest::SetUp();
        vpn().servers = {
            VpnServer{"test", "Test", "Doc", test::wg_server_endpoint(), test::wg_server_public_key(), std::nullopt}};
        // A session holds while its account exists.
        token_ = test::sign_in(*backend_, test::account_of(*database().connect(), "joueur", "joueur@example.test"),
                               "joueur");
    }
    void TearDown() override {
        if (!backend_) return;
        call("vpn_stop");  // leaves no tunnel behind, whatever the test did
        VpnTest::TearDown();
    }

    // A fresh key, its peer configuration from the directory, let in at the
    // server and saved; answers the configuration.
    json prepare_peer() {
        const json pair = ok("vpn_generate_keypair");
        json peer = ok("vpn_request_peer_config", json{{"token", token_}, {"publicKey", pair["public_key"]}});
        EXPECT_TRUE(test::wg_server_add_peer(pair["public_key"], peer["client_ip"]));
        return peer;
    }

    std::string token_;
};

TEST_F(VpnTunnelNetnsTest, ConnectsCarriesTrafficAndDisconnects) {
    const json peer = prepare_peer();
    const std::string client_ip = peer["client_ip"];
    const std::string address = client_ip.substr(0, client_ip.find('/'));
    EXPECT_EQ(ok("vpn_save_config", json{{"peer", peer}}), conf_path().string());
    EXPECT_EQ(ok("vpn_start"), nullptr);
    EXPECT_EQ(
        ok("vpn_get_status"),
        (json{{"status", "connected"}, {"interface", nullptr}, {"ip", address}, {"rx_bytes", 0}, {"tx_bytes", 0}}));
    EXPECT_EQ(interface_ipv4("quenzo-vpn"), address);

    const std::string payload(256 * 1024, 'q');
    EXPECT_EQ(echo_through_tunnel(payload), payload);
    const json stats = ok("vpn_get_stats");
    EXPECT_EQ(stats["ip"], address);
    EXPECT_GT(stats["rx_bytes"].get<std::uint64_t>(), payload.size());
    EXPECT_GT(stats["tx_bytes"].get<std::uint64_t>(), payload.size());
    // The counters are stored: the status reads them back, and they grow.
    const json status = ok("vpn_get_status");
    EXPECT_EQ(status["rx_bytes"], stats["rx_bytes"]);
    EXPECT_EQ(status["tx_bytes"], stats["tx_bytes"]);
    EXPECT_EQ(echo_through_tunnel(payload), payload);
    const json later = ok("vpn_get_stats");
    EXPECT_GT(later["rx_bytes"].get<std::uint64_t>(), stats["rx_bytes"].get<std::uint64_t>() + payload.size());
    EXPECT_GT(later["tx_bytes"].get<std::uint64_t>(), stats["tx_bytes"].get<std::uint64_t>() + payload.size());

    EXPECT_EQ(err("vpn_start"), "VPN déjà connecté");
    EXPECT_EQ(ok("vpn_get_status")["status"], "connected");

    EXPECT_EQ(ok("vpn_stop"), nullptr);
    const json off = {
        {"status", "disconnected"}, {"interface", nullptr}, {"ip", nullptr}, {"rx_bytes", 0}, {"tx_bytes", 0}};
    EXPECT_EQ(ok("vpn_get_status"), off);
    EXPECT_EQ(ok("vpn_get_stats"), (json{{"ip", nullptr}, {"rx_bytes", 0}, {"tx_bytes", 0}}));
    EXPECT_FALSE(link_counters("quenzo-vpn"));
    // A second stop asks wg-quick again, which finds no tunnel.
    EXPECT_TRUE(err("vpn_stop").starts_with("wg-quick down échoué : ")) << ok("vpn_get_status");
    EXPECT_EQ(ok("vpn_get_status")["status"], "error");
    // A start after the error brings the tunnel back.
    EXPECT_EQ(ok("vpn_start"), nullptr);
    EXPECT_EQ(ok("vpn_get_status")["ip"], address);
    EXPECT_EQ(echo_through_tunnel("again"), "again");
}

TEST_F(VpnTunnelNetnsTest, TheRecordedAddressComesFromTheFile) {
    const json peer = prepare_peer();
    const std::string with_prefix = peer["client_ip"];
    const std::string address = with_prefix.substr(0, with_prefix.find('/'));
    const struct {
        std::string client_ip;  // empty: the file has no Address line
        json ip;
    } cases[] = {
        {with_prefix, address},
        {address, address},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        json record = peer;
        record["client_ip"] = c.client_ip.empty() ? with_prefix : c.client_ip;
        ok("vpn_save_config", json{{"peer", record}});
        if (c.client_ip.empty()) {
            std::string text = test::read_file(conf_path());
            const auto line = text.find("Address = ");
            text.erase(line, text.find('\n', line) + 1 - line);
            test::write_file(conf_path(), text);
        }
        EXPECT_EQ(ok("vpn_start"), nullptr) << c.client_ip;
        EXPECT_EQ(ok("vpn_get_status")["ip"], c.ip) << c.client_ip;
        EXPECT_EQ(ok("vpn_stop"), nullptr) << c.client_ip;
    }
}

TEST_F(VpnTunnelNetnsTest, ASecondTunnelOfTheSameNameFailsToStart) {
    ok("vpn_save_config", json{{"peer", prepare_peer()}});
    ASSERT_EQ(ok("vpn_start"), nullptr);
    // A restarted client begins "disconnected" while the tunnel is still up.
    manager().with_status([](VpnStatus& s) { s = VpnStatus{}; });
    const std::string error = err("vpn_start");
    EXPECT_TRUE(error.starts_with("wg-quick up échoué : ")) << error;
    EXPECT_NE(error.find("quenzo-vpn"), std::string::npos) << error;
    EXPECT_EQ(ok("vpn_get_status")["status"], "error");
    EXPECT_EQ(ok("vpn_stop"), nullptr);
    EXPECT_EQ(ok("vpn_get_status")["status"], "disconnected");
}

// wg-quick runs hook lines as root: one added to the saved file is refused
// before the real wg-quick sees the file, for up and for down, and never
// runs; the saved file then still brings the tunnel up and down.
TEST_F(VpnTunnelNetnsTest, HookLinesAddedToTheFileNeverRun) {
    ok("vpn_save_config", json{{"peer", prepare_peer()}});
    const std::string saved = test::read_file(conf_path());
    const fs::path mark = folder_ / "hook-ran";
    const auto with_hook = [&](const std::string& key) {
        std::string text = saved;
        text.insert(text.find('\n') + 1, key + " = touch " + mark.string() + "\n");
        return text;
    };
    const std::string refusal =
        "Fichier VPN conf invalide ligne 2 : clé que la sauvegarde n'écrit pas — sauvegarde la config à nouveau";
    const char* hooks[] = {"PreUp", "PostUp", "PreDown", "PostDown"};
    for (const char* hook : hooks) {
        test::write_file(conf_path(), with_hook(hook));
        EXPECT_EQ(err("vpn_start"), refusal) << hook;
        EXPECT_FALSE(link_counters("quenzo-vpn")) << hook;
    }
    test::write_file(conf_path(), saved);
    manager().with_status([](VpnStatus& s) { s = VpnStatus{}; });
    ASSERT_EQ(ok("vpn_start"), nullptr);
    for (const char* hook : hooks) {
        test::write_file(conf_path(), with_hook(hook));
        EXPECT_EQ(err("vpn_stop"), refusal) << hook;
        EXPECT_TRUE(link_counters("quenzo-vpn")) << hook;
    }
    test::write_file(conf_path(), saved);
    EXPECT_EQ(ok("vpn_stop"), nullptr);
    EXPECT_FALSE(link_counters("quenzo-vpn"));
    EXPECT_FALSE(fs::exists(mark));
}

// The system's resolver pointed at 127.0.0.1 (inside this test program's
// own mount namespace), with a socket there that never answers, or none.
class Resolver {
public:
    explicit Resolver(const fs::path& folder) : file_(folder / "resolv.conf") {
        test::write_file(file_, "nameserver 127.0.0.1\noptions timeout:10 attempts:1\n");
        mounted_ = ::mount(file_.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    }
    ~Resolver() {
        if (mounted_) ::umount("/etc/resolv.conf");
    }
    bool mounted() const { return mounted_; }

private:
    fs::path file_;
    bool mounted_ = false;
};

TEST_F(VpnTunnelNetnsTest, AResolverThatDoesNotAnswerTimesOut) {
    Resolver resolver(folder_);
    ASSERT_TRUE(resolver.mounted());
    vpn().servers = {VpnServer{"s", "S", "R", "vpn.qzn-test.example:51820", "key", std::nullopt}};
    {
        // Nothing listens: the resolver fails at once.
        const json r = ok("vpn_check_reachable");
        EXPECT_EQ(r["reachable"], false);
        EXPECT_EQ(r["resolved_ips"], json::array());
        EXPECT_EQ(r["latency_ms"], nullptr);
        const std::string error = r["error"];
        EXPECT_TRUE(error.starts_with("Résolution DNS impossible : ") && error.size() > 30) << error;
    }
    UniqueFd silent(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(53);
    ::inet_pton(AF_INET, "127.0.0.1", &local.sin_addr);
    ASSERT_EQ(::bind(silent.get(), reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    EXPECT_EQ(ok("vpn_check_reachable"), (json{{"reachable", false},
                                               {"endpoint", "vpn.qzn-test.example:51820"},
                                               {"resolved_ips", json::array()},
                                               {"latency_ms", nullptr},
                                               {"error", "Timeout DNS (3 s)."}}));
}

}  // namespace
}  // namespace qzn
