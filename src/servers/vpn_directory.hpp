#pragma once
// The directory of the maker's WireGuard servers (the installation's
// `VpnSettings`) and the peer configuration derived from it:
// `vpn_list_quenzo_servers`, `vpn_is_available` and
// `vpn_request_peer_config` (session required). Nothing leaves the machine
// and no address is reserved anywhere: a key always gets the same address,
// 10.8.0.N/32 with N from 10 to 249 drawn from the key's text.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/module.hpp"
#include "core/records.hpp"
#include "core/vpn_settings.hpp"

namespace qzn {

// A directory entry as `vpn_list_quenzo_servers` answers it.
constexpr std::string_view record_name(const VpnServer*) {
    return "VpnServer";
}
template <typename V, typename R>
requires same_record<R, VpnServer>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("label", r.label);
    v.field("region", r.region);
    v.field("endpoint", r.endpoint);
    v.field("public_key", r.public_key);
    v.field("latency_hint_ms", r.latency_hint_ms);
}

// A server whose key is anything but the placeholder (compared byte for
// byte; an empty key counts as set up).
bool is_configured_server(const VpnServer& server);

// N of 10.8.0.N for a public key's text: h = h * 31 + byte over its UTF-8
// bytes, modulo 2^32, then h mod 240 + 10.
std::uint32_t vpn_host_number(std::string_view public_key);

const ModuleDescriptor& vpn_directory_module();

}  // namespace qzn
