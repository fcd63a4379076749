#include "servers/vpn_directory.hpp"

#include "core/args.hpp"
#include "core/ctx.hpp"
#include "core/errors.hpp"
#include "core/guards.hpp"
#include "servers/vpn_config.hpp"

namespace qzn {

namespace {

constexpr std::uint16_t kPeerKeepalive = 25;

const VpnServer* first_configured(const std::vector<VpnServer>& servers) {
    for (const auto& server : servers) {
        if (is_configured_server(server)) return &server;
    }
    return nullptr;
}

json vpn_list_quenzo_servers(Ctx& ctx, const Args&) {
    json out = json::array();
    for (const auto& server : ctx.state<VpnSettings>().servers) out.push_back(vpn_server_json(server));
    return out;
}

json vpn_is_available(Ctx& ctx, const Args&) {
    return first_configured(ctx.state<VpnSettings>().servers) != nullptr;
}

json vpn_request_peer_config(Ctx& ctx, const Args& a) {
    const SessionToken token = read_token(a);
    const std::string public_key = a.str("publicKey");
    require_session(ctx, token);
    const VpnServer* server = first_configured(ctx.state<VpnSettings>().servers);
    if (!server) fail("VPN non disponible : aucun serveur Qu3nzo configuré.");
    VpnPeerConfig peer;
    peer.server_public_key = server->public_key;
    peer.endpoint = server->endpoint;
    peer.client_ip = fmt::format("10.8.0.{}/32", vpn_host_number(public_key));
    peer.allowed_ips = "10.8.0.0/24";
    peer.keepalive = kPeerKeepalive;
    return vpn_peer_config_json(peer);
}

}  // namespace

json vpn_server_json(const VpnServer& server) {
    json out = json::object();
    out["id"] = server.id;
    out["label"] = server.label;
    out["region"] = server.region;
    out["endpoint"] = server.endpoint;
    out["public_key"] = server.public_key;
    out["latency_hint_ms"] = server.latency_hint_ms ? json(*server.latency_hint_ms) : json(nullptr);
    return out;
}

bool is_configured_server(const VpnServer& server) {
    return server.public_key != kVpnPlaceholderKey;
}

std::uint32_t vpn_host_number(std::string_view public_key) {
    std::uint32_t h = 0;
    for (const char c : public_key) h = h * 31 + static_cast<unsigned char>(c);
    return h % 240 + 10;
}

const ModuleDescriptor& vpn_directory_module() {
    static constexpr CommandBinding kCommands[] = {
        {"vpn_list_quenzo_servers", vpn_list_quenzo_servers},
        {"vpn_is_available", vpn_is_available},
        {"vpn_request_peer_config", vpn_request_peer_config},
    };
    static constexpr ModuleDescriptor kModule{"vpn_directory", kCommands};
    return kModule;
}

}  // namespace qzn
