#pragma once
// The local relay's TURN server: coturn's turnserver run as a child of this
// client, with one UDP listener, one realm and one user. The user's
// long-term key reaches it through a user database (SQLite, mode 0600) in a
// private folder of the runtime folder, never through its command line,
// which every local user can read. The child gets a parent-death signal, so
// it ends with the client.
#include <sys/socket.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/child_process.hpp"

namespace qzn {

// What one turnserver is started with. Addresses are numeric texts (no
// brackets); `relay_ip` and `external_ip` may be empty.
struct TurnServerPlan {
    std::string listening_ip;
    unsigned port = 0;
    // The local address of the relay sockets, and the address given to
    // clients in its place when it differs (the host is not a local address).
    std::string relay_ip;
    std::string external_ip;
    std::string realm;
    std::string username;
    std::string key_hex;  // the long-term key, 32 lowercase hexadecimal digits
    bool allow_loopback_peers = false;
    // Where the listener answers a STUN request: the listening address, or
    // the loopback address of its family when it listens on every address.
    std::string probe_ip;
};

// How long a started turnserver has to answer a STUN Binding request.
inline constexpr std::chrono::milliseconds kTurnReadyTimeout{2000};

class TurnServerProcess {
public:
    // Starts turnserver and waits until its listener answers; fails with
    // "Création Server TURN a échoué : {reason}" (the reason is the last line
    // of its log, or why it could not start) and leaves nothing behind.
    static std::unique_ptr<TurnServerProcess> start(const TurnServerPlan& plan);

    // Ends the child and removes its folder.
    ~TurnServerProcess();
    TurnServerProcess(const TurnServerProcess&) = delete;
    TurnServerProcess& operator=(const TurnServerProcess&) = delete;

    // When the child has ended by itself: how it ended (it is reaped here;
    // later calls answer the same).
    std::optional<std::string> ended();
    // Ends the child and waits for it; answers the failure text of the wait,
    // or nothing when it ended.
    std::optional<std::string> stop();

    pid_t pid() const { return child_.pid; }
    const std::filesystem::path& folder() const { return folder_; }

private:
    TurnServerProcess(std::filesystem::path folder, ChildProcess child);

    std::filesystem::path folder_;
    ChildProcess child_;
    std::optional<std::string> exit_text_;  // set once the child ended by itself
};

// The folder that holds the relay's private folders: $XDG_RUNTIME_DIR when
// it is a folder, else "run" in the application's data folder (mode 0700).
std::filesystem::path turn_runtime_parent();

// A numeric IPv4 or IPv6 text (no brackets, no zone) and a port as a socket
// address; false for any other text.
bool numeric_socket_address(const std::string& ip, unsigned port, sockaddr_storage& out, socklen_t& len);

// Sends STUN Binding requests to `ip`:`port` until one is answered or
// `timeout` has passed; true when the listener answered.
bool stun_binding_answered(const std::string& ip, unsigned port, std::chrono::milliseconds timeout);

// "turnserver s'est arrêté (code 1)" or "(signal 9, SIGKILL)" for a wait status.
std::string turnserver_exit_text(int wait_status);

}  // namespace qzn
