#pragma once
// The local TURN relay: one UDP listener for one static user in a fixed
// realm, relaying the media of the user's WebRTC connections for peers that
// cannot reach each other directly. Commands `turn_server_start` {cfg},
// `turn_server_stop` and `turn_server_status` (no token), each answering
// {running, bound_addr, realm, error}. The relay itself is coturn's
// turnserver (servers/turnserver_process.hpp); the process-wide state
// `TurnServerManager` holds it.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/module.hpp"
#include "servers/turnserver_process.hpp"

namespace qzn {

// The realm of every start: it enters the users' long-term keys.
inline constexpr std::string_view kTurnRealm = "quenzo.local";

struct TurnRelaySettings {
    // The relay refuses peers on loopback addresses unless this is on
    // (QZN_TURN_ALLOW_LOOPBACK_PEERS=1): for the tests and the end-to-end
    // run, whose peers all live on this machine; off in every installation.
    bool allow_loopback_peers = false;

    static TurnRelaySettings from_environment();
};

// A running relay: its turnserver and the listener's address as the
// operating system reported it ("127.0.0.1:3478", "[::1]:3478").
struct RunningTurnServer {
    std::unique_ptr<TurnServerProcess> server;
    std::string bound_addr;
};

// Two slots, each behind its own lock, always taken in the order `relay`
// then `last_error`. The relay lock is held for a whole start or stop, so
// those never interleave; a status only reads the slots.
struct TurnServerManager {
    explicit TurnServerManager(TurnRelaySettings relay_settings = TurnRelaySettings::from_environment())
        : settings(relay_settings) {}

    std::mutex relay_mutex;
    std::optional<RunningTurnServer> relay;
    // Read by each start under the relay lock; tests set their own.
    TurnRelaySettings settings;

    std::mutex last_error_mutex;
    std::optional<std::string> last_error;
};

// MD5 of "user:realm:password", the long-term credential key of RFC 5389
// (section 15.4), as 32 lowercase hexadecimal digits.
std::string turn_long_term_key_hex(std::string_view user, std::string_view realm, std::string_view password);

const ModuleDescriptor& turn_relay_module();

}  // namespace qzn
