#pragma once
// The private network of the tunnel tests (scripts/lib/wgnet.sh): a WireGuard
// server peer at 192.0.2.1:51820 (tunnel address 10.8.0.1/24) in a namespace
// of its own, reached from the client namespace that *_netns_test.cpp
// programs run in (tests/support/in_private_network.sh). A test that needs it
// calls QZN_REQUIRE_PRIVATE_NETWORK() first; elsewhere it skips.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/child_process.hpp"

namespace qzn::test {

inline std::string wgnet_env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// True inside the client namespace, with the server peer running.
inline bool in_private_network() {
    return wgnet_env("QZN_TEST_IN_WGNET") == "1" && !wgnet_env("QZN_TEST_WG_SERVER_PUBKEY").empty();
}

// The server peer's public key (Base64) and endpoint ("192.0.2.1:51820").
inline std::string wg_server_public_key() {
    return wgnet_env("QZN_TEST_WG_SERVER_PUBKEY");
}
inline std::string wg_server_endpoint() {
    return wgnet_env("QZN_TEST_WG_ENDPOINT");
}
// The server's own tunnel address, reachable once a tunnel is up.
inline constexpr const char* wg_server_tunnel_ip = "10.8.0.1";

// Lets a client key in at the server peer: `allowed_ip` like "10.8.0.2/32".
// Answers false when the server refused it.
inline bool wg_server_add_peer(const std::string& public_key, const std::string& allowed_ip) {
    const std::string program = wgnet_env("QZN_TEST_WG_ADD_PEER");
    if (program.empty()) return false;
    const auto r = qzn::run_program({program, public_key, allowed_ip}, std::chrono::seconds(20));
    return r.exit_code == 0;
}

// A TCP socket listening at the server's tunnel address on `port`, made in
// the server peer's network namespace (a socket stays in the namespace it
// was made in, whichever thread uses it later); -1 when it cannot be made.
inline int wg_server_tcp_listener(std::uint16_t port) {
    const std::string ns_path = wgnet_env("QZN_TEST_WG_SERVER_NETNS");
    int listener = -1;
    // Only the helper thread enters the server's namespace.
    std::thread([&] {
        const int ns = ::open(ns_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0) return;
        const bool entered = ::setns(ns, CLONE_NEWNET) == 0;
        ::close(ns);
        if (!entered) return;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        ::inet_pton(AF_INET, wg_server_tunnel_ip, &address.sin_addr);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
            ::close(fd);
            return;
        }
        listener = fd;
    }).join();
    return listener;
}

}  // namespace qzn::test

#define QZN_REQUIRE_PRIVATE_NETWORK()                                                       \
    do {                                                                                    \
        if (!::qzn::test::in_private_network())                                             \
            GTEST_SKIP() << "no private network (scripts/test makes one when run as root)"; \
    } while (0)
