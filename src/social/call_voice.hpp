#pragma once
// The voice session of a one-to-one call: who of the two is in it (a
// presence row kept alive by a heartbeat, purged 45 seconds after the last
// one), the mute and deafen flags, and the signalling messages the two
// clients exchange to connect peer to peer. Sound and video never pass
// through the back end. The session is open while the call rings or is
// accepted and neither party blocks the other; leaving ends the call.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& call_voice_module();

}  // namespace qzn
