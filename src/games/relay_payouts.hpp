#pragma once
// The gems of relay sessions: the loser of a duel settles its 10-gem stake
// with the opponent once per session (the platform adds what the loser
// cannot pay), and the host of a Quiz Time duel played on another player's
// theme rewards that theme's author with 1 gem, once per session.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& relay_payouts_module();

}  // namespace qzn
