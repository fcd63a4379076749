#pragma once
// What the user is told about WireGuard and the tunnel:
// `vpn_check_installed` (which WireGuard program answers "--version"),
// `vpn_install_wireguard` (the install page's address, opened by the page),
// `vpn_get_stats` (the tunnel link's byte counters while connected, read
// from the kernel, never from a child process) and `vpn_check_reachable`
// (whether the directory's first endpoint resolves; nothing is sent to the
// server). No argument, no session, no database.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/module.hpp"

namespace qzn {

// The first line of a program's output without its line end, trimmed;
// nothing when the output holds no line at all.
std::optional<std::string> first_output_line(std::string_view output);

struct EndpointResolution {
    enum class Outcome { Resolved, Failed, TimedOut };
    Outcome outcome = Outcome::Failed;
    std::vector<std::string> ips;  // in the resolver's order, duplicates kept
    std::string error;             // the resolver's text when it failed
    std::uint64_t elapsed_ms = 0;  // when resolved
};

// Resolves "host:port" (or "[v6]:port") through the system's resolver,
// waiting at most `timeout`; a resolver still busy then finishes on its own
// thread and its answer is dropped.
EndpointResolution resolve_endpoint(std::string_view endpoint, std::chrono::milliseconds timeout);

const ModuleDescriptor& vpn_presence_module();

}  // namespace qzn
