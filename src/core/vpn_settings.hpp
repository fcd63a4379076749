#pragma once
// The installation's settings for the private network: the directory of the
// maker's WireGuard servers, the WireGuard installation page, and where the
// tunnel file is written. Read once from the environment with the build
// defaults (settings.cpp), held as a process-wide state; tests change their
// own instance's copy.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qzn {

// The public key a directory entry carries while its server is not set up.
inline constexpr std::string_view kVpnPlaceholderKey = "__SERVER_PUBKEY_NOT_CONFIGURED__";

// One server of the directory.
struct VpnServer {
    std::string id;
    std::string label;
    std::string region;
    std::string endpoint;    // "host:port" of its WireGuard listener
    std::string public_key;  // Base64, or the placeholder
    std::optional<std::uint32_t> latency_hint_ms;
};

struct VpnSettings {
    // The directory, in order. As shipped: one Paris entry whose endpoint is
    // QZN_VPN_HOST (else the build default) with ":51820", and whose key is
    // QZN_VPN_SERVER_PUBLIC_KEY (else the build default, the placeholder).
    std::vector<VpnServer> servers;
    // QZN_WIREGUARD_INSTALL_URL, else the WireGuard project's install page.
    std::string wireguard_install_url;
    // The folder of the tunnel file; empty: $XDG_RUNTIME_DIR, else the
    // application's data folder, looked up at each use. Not an environment
    // setting: tests give their instance a folder of its own.
    std::string tunnel_folder;
    // How long wg-quick may run to bring the tunnel up or down, a password
    // typed for pkexec included; then it is ended and the command fails.
    // Not an environment setting: tests give their instance a short one.
    std::chrono::milliseconds wg_quick_time_limit = std::chrono::minutes(2);

    static VpnSettings from_environment();
};

}  // namespace qzn
