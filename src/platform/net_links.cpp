/*
 * Reads link data through three independent functions that share no state. link_counters sends one
 * netlink request on a socket of its own and walks the reply, message by message and then
 * attribute by attribute, until it finds the 64-bit statistics. link_names and interface_ipv4 copy
 * what they need out of lists the C library allocates, then free them. Failure gives an empty
 * result, not an exception.
 */
#include "platform/net_links.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/unique_fd.hpp"

namespace qzn {

namespace {

// One RTM_GETLINK request for a link chosen by name.
struct LinkRequest {
    nlmsghdr header;
    ifinfomsg info;
    std::array<char, RTA_SPACE(IFNAMSIZ)> attributes;
};

}  // namespace

std::optional<LinkCounters> link_counters(std::string_view name) {
    // IFNAMSIZ counts the terminating NUL, so with its 16 bytes the longest name accepted is 15;
    // this bound also keeps the copy below inside `attributes`.
    if (name.empty() || name.size() >= IFNAMSIZ) return std::nullopt;
    UniqueFd sock(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (sock.get() < 0) return std::nullopt;

    LinkRequest request{};
    request.info.ifi_family = AF_UNSPEC;
    auto* attr = reinterpret_cast<rtattr*>(request.attributes.data());
    attr->rta_type = IFLA_IFNAME;
    // The extra byte is the name's NUL. The view need not end with one, so it comes from the
    // zeroed request.
    attr->rta_len = static_cast<unsigned short>(RTA_LENGTH(name.size() + 1));
    std::memcpy(RTA_DATA(attr), name.data(), name.size());
    // Only the part in use is sent: "eth0" gives 32 bytes of headers plus 4 + 5 rounded up to 12,
    // so 44.
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg)) + RTA_ALIGN(attr->rta_len);
    request.header.nlmsg_type = RTM_GETLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = 1;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(sock.get(), &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) < 0)
        return std::nullopt;

    // One link's message, its statistics included, fits well within this.
    alignas(nlmsghdr) std::array<char, 16384> buffer{};
    ssize_t got = 0;
    do {
        got = ::recv(sock.get(), buffer.data(), buffer.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return std::nullopt;

    auto remaining = static_cast<unsigned>(got);
    for (auto* msg = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(msg, remaining);
         msg = NLMSG_NEXT(msg, remaining)) {
        // An unknown name is answered with NLMSG_ERROR, which ends here as nothing.
        if (msg->nlmsg_type == NLMSG_ERROR || msg->nlmsg_type == NLMSG_DONE) return std::nullopt;
        if (msg->nlmsg_type != RTM_NEWLINK) continue;
        auto* info = static_cast<ifinfomsg*>(NLMSG_DATA(msg));
        auto length = static_cast<unsigned>(IFLA_PAYLOAD(msg));
        for (auto* a = IFLA_RTA(info); RTA_OK(a, length); a = RTA_NEXT(a, length)) {
            if (a->rta_type != IFLA_STATS64 || RTA_PAYLOAD(a) < sizeof(rtnl_link_stats64)) continue;
            rtnl_link_stats64 stats{};
            // Copied rather than cast: attributes are aligned to 4 bytes only, while the structure
            // holds 64-bit fields.
            std::memcpy(&stats, RTA_DATA(a), sizeof stats);
            return LinkCounters{stats.rx_bytes, stats.tx_bytes};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::vector<std::string> link_names() {
    std::vector<std::pair<unsigned, std::string>> links;
    if (auto* list = ::if_nameindex()) {
        for (auto* entry = list; entry->if_index != 0 && entry->if_name; ++entry)
            links.emplace_back(entry->if_index, entry->if_name);
        ::if_freenameindex(list);
    }
    // Pairs compare by index first, which gives the kernel's order whatever order the list came
    // in.
    std::sort(links.begin(), links.end());
    std::vector<std::string> names;
    names.reserve(links.size());
    for (auto& link : links) names.push_back(std::move(link.second));
    return names;
}

std::optional<std::string> interface_ipv4(std::string_view name) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return std::nullopt;
    std::optional<std::string> found;
    // Stops through `found` instead of returning, so that the list is freed on every path.
    for (auto* entry = list; entry && !found; entry = entry->ifa_next) {
        // An interface without an address is listed with a null `ifa_addr`.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name) continue;
        if (name != entry->ifa_name) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* sa = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (::inet_ntop(AF_INET, &sa->sin_addr, text, sizeof text)) found = text;
    }
    ::freeifaddrs(list);
    return found;
}

}  // namespace qzn
