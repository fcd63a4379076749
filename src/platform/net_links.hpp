#pragma once
// The network links of this process's network namespace, read from the
// kernel (rtnetlink and getifaddrs), never from /sys: under `nsenter --net`
// /sys still shows the namespace it was mounted in.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qzn {

struct LinkCounters {
    std::uint64_t rx_bytes = 0;
    std::uint64_t tx_bytes = 0;
};

// The 64-bit byte counters of the link named `name`; nothing when no such
// link exists or the kernel cannot be asked.
std::optional<LinkCounters> link_counters(std::string_view name);

// The names of the links, in the kernel's index order; empty when the kernel
// cannot be asked.
std::vector<std::string> link_names();

// The first IPv4 address of the interface named `name`, in dotted form;
// nothing when it has none.
std::optional<std::string> interface_ipv4(std::string_view name);

}  // namespace qzn
