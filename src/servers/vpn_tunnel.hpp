#pragma once
// The tunnel's control: the process-wide status (`VpnManager`), the one
// routine that runs wg-quick, and the commands `vpn_start`, `vpn_stop` and
// `vpn_get_status` (no argument, no session, no database).
//
// The client runs no WireGuard of its own: `wg-quick up FILE` brings the
// tunnel "quenzo-vpn" up from the configuration file (through the kernel's
// WireGuard or, without it, wireguard-go), `wg-quick down FILE` removes it.
// wg-quick needs network administration rights: run as root it is started
// directly, otherwise through pkexec, which asks for them. The status is
// what the last command recorded; nothing asks the system for the tunnel's
// real state, and a restart begins "disconnected".
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/module.hpp"

namespace qzn {

enum class VpnState { Disconnected, Connecting, Connected, Error };

struct VpnStatus {
    VpnState status = VpnState::Disconnected;
    std::optional<std::string> interface_name;  // never set: always null
    std::optional<std::string> ip;              // the address inside the tunnel, from the last start
    std::uint64_t rx_bytes = 0;
    std::uint64_t tx_bytes = 0;
};

std::string_view vpn_state_text(VpnState state);

// The tunnel status behind one lock, held only to read or write fields:
// never while a program runs.
class VpnManager {
public:
    template <typename Fn>
    auto with_status(Fn&& fn) {
        std::lock_guard lock(mutex_);
        return fn(status_);
    }
    VpnStatus snapshot() {
        return with_status([](const VpnStatus& s) { return s; });
    }

private:
    std::mutex mutex_;
    VpnStatus status_;
};

// The address of the first line that begins with "Address" (after leading
// white space) in the file at `path`: the text between its first "=" and
// the next one (or the line's end), trimmed. Nothing when the file cannot
// be read, is not UTF-8, has no such line or that line has no "=".
std::optional<std::string> read_config_address(const std::filesystem::path& path);

// Runs wg-quick with `action` ("up" or "down") on the file; answers nothing
// on success, else the message: "wg-quick {action} : {error}" when it cannot
// be started ("program not found" when it is not on the search path), or
// "wg-quick {action} échoué : {detail}" with the first 300 characters of
// its error output (of its output when that is empty). A run past
// `time_limit` is ended and answers the time-limit sentence.
std::optional<std::string> run_wg_quick(std::string_view action, const std::filesystem::path& file,
                                        std::chrono::milliseconds time_limit);

const ModuleDescriptor& vpn_tunnel_module();

}  // namespace qzn
