#pragma once
// `party_live_stats`: the live figures of a party's game server, asked over
// RCON with the party's configuration, or the waiting queue of a matchmaking
// party.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& party_live_stats_module();

}  // namespace qzn
