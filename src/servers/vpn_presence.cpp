#include "servers/vpn_presence.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

#include "core/args.hpp"
#include "core/ctx.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"
#include "core/vpn_settings.hpp"
#include "platform/child_process.hpp"
#include "platform/net_links.hpp"
#include "servers/rcon_protocol.hpp"
#include "servers/vpn_config.hpp"
#include "servers/vpn_tunnel.hpp"

namespace qzn {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kResolveTimeout{3};
// Tried in this order; the first that starts and exits 0 is the answer.
constexpr std::string_view kWireguardPrograms[] = {"wireguard", "wg"};

struct HostPort {
    std::string host;
    std::string port;
};

// "host:port" split at its last colon, or "[v6]:port"; the refusals read as
// the resolver's own would.
std::optional<HostPort> split_endpoint(std::string_view endpoint, std::string& error) {
    std::string_view host, port;
    if (endpoint.starts_with('[')) {
        const auto close = endpoint.find("]:");
        if (close == std::string_view::npos) {
            error = "invalid socket address";
            return std::nullopt;
        }
        host = endpoint.substr(1, close - 1);
        port = endpoint.substr(close + 2);
    } else {
        const auto colon = endpoint.rfind(':');
        if (colon == std::string_view::npos) {
            error = "invalid socket address";
            return std::nullopt;
        }
        host = endpoint.substr(0, colon);
        port = endpoint.substr(colon + 1);
    }
    const auto number = port.size() <= 5 && !port.empty() && port.find_first_not_of("0123456789") == port.npos
                            ? std::stoul(std::string(port))
                            : 65536UL;
    if (number > 65535) {
        error = "invalid port value";
        return std::nullopt;
    }
    return HostPort{std::string(host), std::to_string(number)};
}

std::string address_text(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    } else if (address->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    }
    return text;
}

EndpointResolution resolve_now(const HostPort& target) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(target.host.c_str(), target.port.c_str(), &hints, &found);
    EndpointResolution out;
    if (rc != 0) {
        out.error = rc == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(rc);
        return out;
    }
    out.outcome = EndpointResolution::Outcome::Resolved;
    for (const addrinfo* item = found; item; item = item->ai_next) out.ips.push_back(address_text(item->ai_addr));
    ::freeaddrinfo(found);
    return out;
}

json reachability_json(std::string_view endpoint, const EndpointResolution& r) {
    const bool resolved = r.outcome == EndpointResolution::Outcome::Resolved;
    json out = json::object();
    out["reachable"] = resolved && !r.ips.empty();
    out["endpoint"] = endpoint;
    out["resolved_ips"] = resolved ? json(r.ips) : json::array();
    out["latency_ms"] = resolved ? json(r.elapsed_ms) : json(nullptr);
    switch (r.outcome) {
        case EndpointResolution::Outcome::Resolved:
            out["error"] = r.ips.empty() ? json("Aucune IP résolue.") : json(nullptr);
            break;
        case EndpointResolution::Outcome::Failed: out["error"] = "Résolution DNS impossible : " + r.error; break;
        case EndpointResolution::Outcome::TimedOut: out["error"] = "Timeout DNS (3 s)."; break;
    }
    return out;
}

json install_status_json(std::optional<std::string_view> program, const std::optional<std::string>& version) {
    json out = json::object();
    out["installed"] = program.has_value();
    out["binary_path"] = program ? json(*program) : json(nullptr);
    out["version"] = version ? json(*version) : json(nullptr);
    return out;
}

json vpn_check_installed(Ctx&, const Args&) {
    for (const auto program : kWireguardPrograms) {
        RunResult run;
        try {
            run = run_program_to_end({std::string(program), "--version"});
        } catch (const std::system_error&) {
            continue;  // not installed under this name
        }
        if (run.exit_code != 0) continue;
        return install_status_json(program, first_output_line(utf8_lossy(run.output)));
    }
    return install_status_json(std::nullopt, std::nullopt);
}

json vpn_install_wireguard(Ctx& ctx, const Args&) {
    return ctx.state<VpnSettings>().wireguard_install_url;
}

json vpn_get_stats(Ctx& ctx, const Args&) {
    auto& manager = ctx.state<VpnManager>();
    const VpnStatus seen = manager.snapshot();
    json out = json::object();
    out["ip"] = seen.ip ? json(*seen.ip) : json(nullptr);
    if (seen.status != VpnState::Connected) {
        out["rx_bytes"] = seen.rx_bytes;
        out["tx_bytes"] = seen.tx_bytes;
        return out;
    }
    // Outside the lock; without the link the counters read before stand.
    const LinkCounters counters = link_counters(kTunnelName).value_or(LinkCounters{seen.rx_bytes, seen.tx_bytes});
    manager.with_status([&](VpnStatus& s) {
        s.rx_bytes = counters.rx_bytes;
        s.tx_bytes = counters.tx_bytes;
    });
    out["rx_bytes"] = counters.rx_bytes;
    out["tx_bytes"] = counters.tx_bytes;
    return out;
}

json vpn_check_reachable(Ctx& ctx, const Args&) {
    const auto& servers = ctx.state<VpnSettings>().servers;
    if (servers.empty()) fail("Aucun serveur Qu3nzo configuré.");
    const std::string endpoint = servers.front().endpoint;
    return reachability_json(endpoint, resolve_endpoint(endpoint, kResolveTimeout));
}

}  // namespace

std::optional<std::string> first_output_line(std::string_view output) {
    if (output.empty()) return std::nullopt;
    std::string_view line = output.substr(0, output.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    return std::string(trim_ws(line));
}

EndpointResolution resolve_endpoint(std::string_view endpoint, std::chrono::milliseconds timeout) {
    EndpointResolution out;
    const auto target = split_endpoint(endpoint, out.error);
    if (!target) return out;
    const auto start = Clock::now();
    // getaddrinfo cannot be interrupted: it runs on a thread of its own,
    // which keeps what it needs and ends by itself when it is given up.
    auto answer = std::make_shared<std::promise<EndpointResolution>>();
    auto pending = answer->get_future();
    try {
        std::thread([answer, target = *target] { answer->set_value(resolve_now(target)); }).detach();
    } catch (const std::system_error& e) {
        out.error = e.code().message();
        return out;
    }
    if (pending.wait_for(timeout) != std::future_status::ready) {
        out.outcome = EndpointResolution::Outcome::TimedOut;
        return out;
    }
    out = pending.get();
    out.elapsed_ms =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    return out;
}

const ModuleDescriptor& vpn_presence_module() {
    static constexpr CommandBinding kCommands[] = {
        {"vpn_check_installed", vpn_check_installed},
        {"vpn_install_wireguard", vpn_install_wireguard},
        {"vpn_get_stats", vpn_get_stats},
        {"vpn_check_reachable", vpn_check_reachable},
    };
    static constexpr ModuleDescriptor kModule{"vpn_presence", kCommands};
    return kModule;
}

}  // namespace qzn
