#pragma once
// One RCON command on a game server: its own connection, authentication, the
// command, the whole reply, and the connection dropped. Nothing is kept.
#include <cstdint>
#include <string_view>

#include "servers/rcon_protocol.hpp"

namespace qzn {

// The reply text, or the failure text of the first step that failed.
RconReply rcon_exec_once(std::string_view game, std::string_view host, std::uint16_t port, std::string_view password,
                         std::string_view command);

}  // namespace qzn
