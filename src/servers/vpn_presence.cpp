/*
 * Answers what the page asks about WireGuard on this machine: which program is installed, where to
 * get it, the tunnel's traffic, and whether the server's name resolves. Reachable here means that
 * a lookup gave at least one address; nothing is sent to the server itself. An endpoint is split,
 * looked up on a separate thread under a time limit, then turned into a reply by
 * `reachability_of`. Traffic counters pass through the shared `VpnManager`, which keeps the last
 * values read.
 */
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

#include "core/binding.hpp"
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

// The timeout sentence in `reachability_of` spells out these 3 seconds, so both change together.
constexpr std::chrono::seconds kResolveTimeout{3};
// Tried in this order; the first that starts and exits 0 is the answer.
constexpr std::string_view kWireguardPrograms[] = {"wireguard", "wg"};
// The limit holds for each program tried, so two that hang cost about 20 seconds in all.
constexpr std::chrono::seconds kVersionTimeLimit{10};

// Owned strings, not views: the lookup thread may still use its copy after the caller's endpoint
// text is gone. `host` carries no brackets.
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
        // In "[::1]:51820" the "]:" is at index 4, so the host is the 3 characters from index 1,
        // "::1", and the port starts at index 6.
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
    // The checks come before std::stoul, which would throw on empty text and accept a sign or
    // leading spaces. Five digits at most cannot overflow it. Whatever fails them becomes 65536,
    // one past the highest port, and so shares the refusal below with a value such as 99999.
    const auto number = port.size() <= 5 && !port.empty() && port.find_first_not_of("0123456789") == port.npos
                            ? std::stoul(std::string(port))
                            : 65536UL;
    if (number > 65535) {
        error = "invalid port value";
        return std::nullopt;
    }
    // Writing the number out again drops leading zeros: "00080" becomes "80".
    return HostPort{std::string(host), std::to_string(number)};
}

// The buffer has room for the longer IPv6 form and starts zeroed, so another address family gives
// empty text.
std::string address_text(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    } else if (address->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    }
    return text;
}

// Blocks for as long as the system resolver takes; the time limit is kept by `resolve_endpoint`,
// which waits for it from another thread.
EndpointResolution resolve_now(const HostPort& target) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps getaddrinfo from listing the same address once per type. Only
    // the addresses are used, so the choice does not tie the tunnel to TCP.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(target.host.c_str(), target.port.c_str(), &hints, &found);
    EndpointResolution out;
    if (rc != 0) {
        // EAI_SYSTEM only says that the cause is in errno; the other codes have their own text. A
        // failed call leaves no list to free.
        out.error = rc == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(rc);
        return out;
    }
    out.outcome = EndpointResolution::Outcome::Resolved;
    for (const addrinfo* item = found; item; item = item->ai_next) out.ips.push_back(address_text(item->ai_addr));
    ::freeaddrinfo(found);
    return out;
}

// `latency_ms` is the time the name lookup took, not a round trip to the server. It is set
// whenever the lookup finished, even with no address found, in which case `error` is set beside
// it.
struct VpnReachability {
    bool reachable = false;
    std::string endpoint;
    std::vector<std::string> resolved_ips;
    std::optional<std::uint64_t> latency_ms;
    std::optional<std::string> error;
};
constexpr std::string_view record_name(const VpnReachability*) {
    return "VpnReachability";
}
template <typename V, typename R>
requires same_record<R, VpnReachability>
void visit(V& v, R& r) {
    v.field("reachable", r.reachable);
    v.field("endpoint", r.endpoint);
    v.field("resolved_ips", r.resolved_ips);
    v.field("latency_ms", r.latency_ms);
    v.field("error", r.error);
}

// The endpoint is echoed as it was given. A failure or timeout leaves the address list empty and
// the latency absent.
VpnReachability reachability_of(std::string_view endpoint, const EndpointResolution& r) {
    const bool resolved = r.outcome == EndpointResolution::Outcome::Resolved;
    VpnReachability out;
    out.reachable = resolved && !r.ips.empty();
    out.endpoint = std::string(endpoint);
    if (resolved) out.resolved_ips = r.ips;
    if (resolved) out.latency_ms = r.elapsed_ms;
    switch (r.outcome) {
        case EndpointResolution::Outcome::Resolved:
            if (r.ips.empty()) out.error = "Aucune IP résolue.";
            break;
        case EndpointResolution::Outcome::Failed: out.error = "Résolution DNS impossible : " + r.error; break;
        case EndpointResolution::Outcome::TimedOut: out.error = "Timeout DNS (3 s)."; break;
    }
    return out;
}

// `binary_path` holds the name that was run, such as "wg", not a full path. `version` may be
// absent for an installed program that printed nothing.
struct WireguardInstall {
    bool installed = false;
    std::optional<std::string> binary_path;
    std::optional<std::string> version;
};
constexpr std::string_view record_name(const WireguardInstall*) {
    return "WireguardInstall";
}
template <typename V, typename R>
requires same_record<R, WireguardInstall>
void visit(V& v, R& r) {
    v.field("installed", r.installed);
    v.field("binary_path", r.binary_path);
    v.field("version", r.version);
}

WireguardInstall install_status(std::optional<std::string_view> program, const std::optional<std::string>& version) {
    return {program.has_value(), program ? std::optional<std::string>(*program) : std::nullopt, version};
}

WireguardInstall vpn_check_installed(Ctx&, const Caller&, const NoArgs&) {
    for (const auto program : kWireguardPrograms) {
        RunResult run;
        try {
            run = run_program({std::string(program), "--version"}, kVersionTimeLimit);
        } catch (const std::system_error&) {
            continue;  // not installed under this name
        }
        // One that does not answer its version in time counts as absent.
        if (run.timed_out || run.exit_code != 0) continue;
        // The output may hold any bytes, so it is made valid UTF-8 before it enters the reply. The
        // line is copied out, since the converted text lasts only until the end of this statement.
        return install_status(program, first_output_line(utf8_lossy(run.output)));
    }
    return install_status(std::nullopt, std::nullopt);
}

// Installs nothing: the reply is the address set in the installation's settings.
std::string vpn_install_wireguard(Ctx& ctx, const Caller&, const NoArgs&) {
    return ctx.state<VpnSettings>().wireguard_install_url;
}

struct VpnStats {
    std::optional<std::string> ip;
    std::uint64_t rx_bytes = 0;
    std::uint64_t tx_bytes = 0;
};
constexpr std::string_view record_name(const VpnStats*) {
    return "VpnStats";
}
template <typename V, typename R>
requires same_record<R, VpnStats>
void visit(V& v, R& r) {
    v.field("ip", r.ip);
    v.field("rx_bytes", r.rx_bytes);
    v.field("tx_bytes", r.tx_bytes);
}

VpnStats vpn_get_stats(Ctx& ctx, const Caller&, const NoArgs&) {
    auto& manager = ctx.state<VpnManager>();
    // A copy taken at once, so the link can be read without holding up other users of the status.
    // Unless the tunnel is connected, the link is not read and the kept counters are the answer.
    const VpnStatus seen = manager.snapshot();
    if (seen.status != VpnState::Connected) return {seen.ip, seen.rx_bytes, seen.tx_bytes};
    // Outside the lock; without the link the counters read before stand.
    const LinkCounters counters = link_counters(kTunnelName).value_or(LinkCounters{seen.rx_bytes, seen.tx_bytes});
    // The fresh counters are written back so that the next call has them to fall back on when the
    // link cannot be read.
    manager.with_status([&](VpnStatus& s) {
        s.rx_bytes = counters.rx_bytes;
        s.tx_bytes = counters.tx_bytes;
    });
    return {seen.ip, counters.rx_bytes, counters.tx_bytes};
}

VpnReachability vpn_check_reachable(Ctx& ctx, const Caller&, const NoArgs&) {
    const auto& servers = ctx.state<VpnSettings>().servers;
    // An empty directory is an error, whereas a name that does not resolve is a normal reply with
    // `reachable` false and its reason.
    if (servers.empty()) fail("Aucun serveur Qu3nzo configuré.");
    const std::string endpoint = servers.front().endpoint;
    return reachability_of(endpoint, resolve_endpoint(endpoint, kResolveTimeout));
}

}  // namespace

// Output without a line feed is taken whole. Empty output gives nothing, but "\nabc" gives an
// empty text, since its first line exists and is blank.
std::optional<std::string> first_output_line(std::string_view output) {
    if (output.empty()) return std::nullopt;
    std::string_view line = output.substr(0, output.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    return std::string(trim_ws(line));
}

EndpointResolution resolve_endpoint(std::string_view endpoint, std::chrono::milliseconds timeout) {
    EndpointResolution out;
    const auto target = split_endpoint(endpoint, out.error);
    // A malformed endpoint ends here with the reason already in `out.error`, before any thread is
    // started.
    if (!target) return out;
    const auto start = Clock::now();
    // getaddrinfo cannot be interrupted: it runs on a thread of its own,
    // which keeps what it needs and ends by itself when it is given up.
    auto answer = std::make_shared<std::promise<EndpointResolution>>();
    // A future obtained from a promise does not wait in its destructor, unlike one from
    // std::async, so a timeout really returns on time. The thread's own share of `answer` keeps
    // the promise alive for a late result, which is then dropped unread.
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
    // This replaces `out` whole, so the elapsed time must be set after it. The clock was started
    // before the thread, so starting the thread counts too.
    out = pending.get();
    out.elapsed_ms =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    return out;
}

const ModuleDescriptor& vpn_presence_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "vpn_check_installed", .fn = bind<vpn_check_installed>()},
        {.name = "vpn_install_wireguard", .fn = bind<vpn_install_wireguard>()},
        {.name = "vpn_get_stats", .fn = bind<vpn_get_stats>()},
        {.name = "vpn_check_reachable", .fn = bind<vpn_check_reachable>()},
    };
    // Returned by reference, so the descriptor needs static storage.
    static constexpr ModuleDescriptor kModule{"vpn_presence", kCommands};
    return kModule;
}

}  // namespace qzn
