#pragma once
// The machine's outgoing local addresses, one per family: the ones the
// operating system would use to reach the internet. A UDP socket connected to
// a public address (a connect sends nothing) tells which local address was
// chosen. Command `network_local_ip` (no token): {"ipv4": ..., "ipv6": ...},
// each text or null.
#include <optional>
#include <string>
#include <string_view>

#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

struct LocalIps {
    std::optional<std::string> ipv4;
    std::optional<std::string> ipv6;
};
constexpr std::string_view record_name(const LocalIps*) {
    return "LocalIps";
}
template <typename V, typename R>
requires same_record<R, LocalIps>
void visit(V& v, R& r) {
    v.field("ipv4", r.ipv4);
    v.field("ipv6", r.ipv6);
}

struct LocalSocketAddress {
    std::string address;  // dotted decimal or RFC 5952 text, no brackets or zone
    bool is_v6 = false;
    unsigned port = 0;
};

// The local address of a UDP socket connected to `target` ("a.b.c.d:port" or
// "[v6]:port", numeric only); nothing on any failure.
std::optional<LocalSocketAddress> local_ip_via(std::string_view target);
// Loopback and unspecified addresses read as null.
LocalIps detect_local_ips();

const ModuleDescriptor& local_ip_module();

}  // namespace qzn
