#include "servers/rcon_oneshot.hpp"

#include <fmt/format.h>

#include <string>

namespace qzn {

RconReply rcon_exec_once(std::string_view game, std::string_view host, std::uint16_t port, std::string_view password,
                         std::string_view command) {
    const std::string address = rcon_address(host, port);
    if (is_quake_rcon_game(std::string(game))) {
        if (password.empty()) return RconReply::error("Mot de passe RCON requis pour ETLegacy.");
        return quake_rcon_exchange(address, password, command);
    }
    boost::asio::io_context io;
    rcon::tcp::socket socket(io);
    const RconConnectOutcome connected = rcon_tcp_connect(io, socket, address);
    switch (connected.kind) {
        case RconConnectOutcome::Kind::Connected: break;
        case RconConnectOutcome::Kind::Elapsed:
            return RconReply::error(fmt::format("Délai dépassé en joignant {}.", address));
        default:
            return RconReply::error(fmt::format("Connexion TCP impossible vers {} : {}", address, connected.error));
    }
    if (auto refused = rcon_tcp_authenticate(io, socket, password)) return RconReply::error(*refused);
    return rcon_tcp_command(io, socket, command);
}

}  // namespace qzn
