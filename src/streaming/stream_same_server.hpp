#pragma once
// Which of a stream's viewers play on the same game server as the caller:
// members of a running party whose RCON host is one of the caller's, then
// the players that the caller's own servers list over RCON, matched by Steam
// id, user name or nickname. Reads only; keeps nothing between calls.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& stream_same_server_module();

}  // namespace qzn
