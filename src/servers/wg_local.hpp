#pragma once
// The machine's WireGuard interfaces and their IPv4 addresses, whoever made
// them (this client's tunnel or the user's own). Command `wg_local_status`
// (no arguments, no token, never fails): {installed, interfaces: [{interface,
// ip}], active, hint}. The front end shows the first address as the one the
// members of a hosted party connect to.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.hpp"
#include "core/module.hpp"

namespace qzn {

struct WgInterface {
    std::string interface;
    std::string ip;  // dotted IPv4, or empty when the interface has none
};
constexpr std::string_view record_name(const WgInterface*) {
    return "WgInterface";
}
template <typename V, typename R>
requires same_record<R, WgInterface>
void visit(V& v, R& r) {
    v.field("interface", r.interface);
    v.field("ip", r.ip);
}

struct WgLocalStatus {
    bool installed = false;
    std::vector<WgInterface> interfaces;
    bool active = false;
    std::optional<std::string> hint;
};
constexpr std::string_view record_name(const WgLocalStatus*) {
    return "WgLocalStatus";
}
template <typename V, typename R>
requires same_record<R, WgLocalStatus>
void visit(V& v, R& r) {
    v.field("installed", r.installed);
    v.field("interfaces", r.interfaces);
    v.field("active", r.active);
    v.field("hint", r.hint);
}

// The web site named in the hint of a machine without WireGuard.
inline constexpr std::string_view kWireGuardSiteHost = "www.wireguard.com";

// The text shown beside the list: how to install WireGuard, how to bring a
// tunnel up, or nothing once an interface has an address.
std::optional<std::string> wg_local_hint(bool installed, bool active);

// The first IPv4 address of a program's report: the value after the first
// colon of a line whose key holds the letters "ip" (any case), when it is
// four numbers from 0 to 255 joined by dots. Nothing when no line gives one.
std::optional<std::string> find_ipv4_in_text(std::string_view text);

// Asks `wg show interfaces`, else looks for links named like a WireGuard
// interface; runs programs, so it blocks while they run.
WgLocalStatus discover_wg_interfaces();

const ModuleDescriptor& wg_local_module();

}  // namespace qzn
