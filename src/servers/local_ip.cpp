/*
 * Finds which local address the system picks for outgoing traffic, one address family at a time. A
 * numeric target is parsed into a socket address, a UDP socket of that family is bound to the
 * wildcard address and connected to it, and the address the kernel then assigned is read back as
 * text. Detection runs this once with an IPv4 probe and once with an IPv6 probe, and the command
 * returns that result unchanged. No state is kept between calls, and a family that fails at some
 * step stays empty without affecting the other.
 */
#include "servers/local_ip.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/binding.hpp"

namespace qzn {

namespace {

// Any globally routed address of each family serves: nothing is sent to it.
constexpr std::string_view kIpv4Probe = "1.1.1.1:80";
constexpr std::string_view kIpv6Probe = "[2606:4700:4700::1111]:80";

// "host:port" or "[host]:port" with a numeric host, as a socket address.
bool parse_target(std::string_view target, sockaddr_storage& out, socklen_t& len) {
    // Clearing the whole structure leaves the fields not set below, such as the IPv6 flow label
    // and scope, at zero.
    std::memset(&out, 0, sizeof out);
    std::string host;
    std::string_view port_text;
    const bool v6 = !target.empty() && target.front() == '[';
    if (v6) {
        // An IPv6 host contains colons itself, so the closing bracket marks its end. For
        // "[::1]:80" close is 4, which gives the host "::1" and the port text "80".
        const auto close = target.find("]:");
        if (close == std::string_view::npos) return false;
        host = std::string(target.substr(1, close - 1));
        port_text = target.substr(close + 2);
    } else {
        const auto colon = target.rfind(':');
        if (colon == std::string_view::npos) return false;
        host = std::string(target.substr(0, colon));
        port_text = target.substr(colon + 1);
    }
    // Five digits at most keep the sum below 100000, so it cannot wrap; the check after the loop
    // then refuses 65536 to 99999.
    if (port_text.empty() || port_text.size() > 5) return false;
    unsigned port = 0;
    for (const char c : port_text) {
        if (c < '0' || c > '9') return false;
        port = port * 10 + static_cast<unsigned>(c - '0');
    }
    if (port > 65535) return false;
    if (v6) {
        auto* sa = reinterpret_cast<sockaddr_in6*>(&out);
        sa->sin6_family = AF_INET6;
        sa->sin6_port = htons(static_cast<std::uint16_t>(port));
        // inet_pton accepts numeric addresses only, so a host name fails here and no name lookup
        // takes place.
        if (inet_pton(AF_INET6, host.c_str(), &sa->sin6_addr) != 1) return false;
        len = sizeof(sockaddr_in6);
    } else {
        auto* sa = reinterpret_cast<sockaddr_in*>(&out);
        sa->sin_family = AF_INET;
        sa->sin_port = htons(static_cast<std::uint16_t>(port));
        if (inet_pton(AF_INET, host.c_str(), &sa->sin_addr) != 1) return false;
        len = sizeof(sockaddr_in);
    }
    return true;
}

// Owns one descriptor and closes it on every return path of the caller. A negative number means
// there is nothing to close, and copying is deleted because two owners would close the same number
// twice.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

LocalIps network_local_ip(Ctx&, const Caller&, const NoArgs&) {
    return detect_local_ips();
}

}  // namespace

std::optional<LocalSocketAddress> local_ip_via(std::string_view target) {
    sockaddr_storage peer{};
    socklen_t peer_len = 0;
    if (!parse_target(target, peer, peer_len)) return std::nullopt;
    const int family = peer.ss_family;
    Socket socket(::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0) return std::nullopt;
    // Bound to the unspecified address of the family, port chosen by the system.
    sockaddr_storage any{};
    any.ss_family = static_cast<sa_family_t>(family);
    // The length of the peer address fits here too, since both addresses are of the same family.
    if (::bind(socket.fd(), reinterpret_cast<sockaddr*>(&any), peer_len) != 0) return std::nullopt;
    // Connecting makes the kernel choose a route and with it the source address; before this step
    // getsockname would still report the wildcard address. Without a route to the target the call
    // fails and the family has no result.
    if (::connect(socket.fd(), reinterpret_cast<sockaddr*>(&peer), peer_len) != 0) return std::nullopt;
    sockaddr_storage local{};
    socklen_t local_len = sizeof local;
    if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&local), &local_len) != 0) return std::nullopt;
    char text[INET6_ADDRSTRLEN] = {};
    LocalSocketAddress out;
    if (local.ss_family == AF_INET6) {
        const auto* sa = reinterpret_cast<const sockaddr_in6*>(&local);
        if (!inet_ntop(AF_INET6, &sa->sin6_addr, text, sizeof text)) return std::nullopt;
        out.is_v6 = true;
        out.port = ntohs(sa->sin6_port);
    } else if (local.ss_family == AF_INET) {
        const auto* sa = reinterpret_cast<const sockaddr_in*>(&local);
        if (!inet_ntop(AF_INET, &sa->sin_addr, text, sizeof text)) return std::nullopt;
        out.port = ntohs(sa->sin_port);
    } else {
        return std::nullopt;
    }
    out.address = text;
    return out;
}

LocalIps detect_local_ips() {
    LocalIps ips;
    if (const auto v4 = local_ip_via(kIpv4Probe); v4 && !v4->is_v6) {
        if (v4->address != "0.0.0.0" && v4->address.rfind("127.", 0) != 0) ips.ipv4 = v4->address;
    }
    if (const auto v6 = local_ip_via(kIpv6Probe); v6 && v6->is_v6) {
        if (v6->address != "::" && v6->address != "::1") ips.ipv6 = v6->address;
    }
    return ips;
}

const ModuleDescriptor& local_ip_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "network_local_ip", .fn = bind<network_local_ip>()},
    };
    static constexpr ModuleDescriptor kModule{"local_ip", kCommands};
    return kModule;
}

}  // namespace qzn
