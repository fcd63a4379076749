/*
 * Turns the installation's server list into replies: the list itself, whether an entry is usable,
 * and a peer configuration. Availability and configuration both choose their server through
 * `first_configured`, so they agree while the settings stay the same. The client's address comes
 * from its key's text alone, with no state kept between calls.
 */
#include "servers/vpn_directory.hpp"

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/errors.hpp"
#include "servers/vpn_config.hpp"

namespace qzn {

namespace {

constexpr std::uint16_t kPeerKeepalive = 25;

// The pointer aims into `servers`, so it holds only while that vector lives unchanged. Null covers
// an empty list as well as one of placeholder keys.
const VpnServer* first_configured(const std::vector<VpnServer>& servers) {
    for (const auto& server : servers) {
        if (is_configured_server(server)) return &server;
    }
    return nullptr;
}

std::vector<VpnServer> vpn_list_quenzo_servers(Ctx& ctx, const Caller&, const NoArgs&) {
    return ctx.state<VpnSettings>().servers;
}

bool vpn_is_available(Ctx& ctx, const Caller&, const NoArgs&) {
    return first_configured(ctx.state<VpnSettings>().servers) != nullptr;
}

struct VpnPeerRequestArgs {
    SessionToken token;
    std::string public_key;
};
constexpr std::string_view record_name(const VpnPeerRequestArgs*) {
    return "VpnPeerRequestArgs";
}
template <typename V, typename R>
requires same_record<R, VpnPeerRequestArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("publicKey", r.public_key);
}

// The token is not read here: the binding's `Needs::Session` asks for the session. `dns` stays
// unset.
VpnPeerConfig vpn_request_peer_config(Ctx& ctx, const Caller&, const VpnPeerRequestArgs& r) {
    const std::string& public_key = r.public_key;
    const VpnServer* server = first_configured(ctx.state<VpnSettings>().servers);
    if (!server) fail("VPN non disponible : aucun serveur Qu3nzo configuré.");
    VpnPeerConfig peer;
    peer.server_public_key = server->public_key;
    peer.endpoint = server->endpoint;
    peer.client_ip = fmt::format("10.8.0.{}/32", vpn_host_number(public_key));
    peer.allowed_ips = "10.8.0.0/24";
    peer.keepalive = kPeerKeepalive;
    return peer;
}

}  // namespace

bool is_configured_server(const VpnServer& server) {
    return server.public_key != kVpnPlaceholderKey;
}

std::uint32_t vpn_host_number(std::string_view public_key) {
    std::uint32_t h = 0;
    // The cast keeps bytes above 127 positive where `char` is signed, so the number is the same on
    // every platform. "AB" gives 65, then 65 * 31 + 66 = 2081, and 2081 mod 240 + 10 = 171.
    for (const char c : public_key) h = h * 31 + static_cast<unsigned char>(c);
    return h % 240 + 10;
}

const ModuleDescriptor& vpn_directory_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "vpn_list_quenzo_servers", .fn = bind<vpn_list_quenzo_servers>()},
        {.name = "vpn_is_available", .fn = bind<vpn_is_available>()},
        {.name = "vpn_request_peer_config", .fn = bind<vpn_request_peer_config>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"vpn_directory", kCommands};
    return kModule;
}

}  // namespace qzn
