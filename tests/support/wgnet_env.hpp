#pragma once
// The private network of the tunnel tests (scripts/lib/wgnet.sh): a WireGuard
// server peer at 192.0.2.1:51820 (tunnel address 10.8.0.1/24) in a namespace
// of its own, reached from the client namespace that *_netns_test.cpp
// programs run in (tests/support/in_private_network.sh). A test that needs it
// calls QZN_REQUIRE_PRIVATE_NETWORK() first; elsewhere it skips.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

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

}  // namespace qzn::test

#define QZN_REQUIRE_PRIVATE_NETWORK()                                                       \
    do {                                                                                    \
        if (!::qzn::test::in_private_network())                                             \
            GTEST_SKIP() << "no private network (scripts/test makes one when run as root)"; \
    } while (0)
