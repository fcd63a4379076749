#pragma once
// A streamer's advertising preferences (whether ads are accepted, the
// categories refused, the formats accepted) and the filling of his stream's
// ad slots: at most one ad per cooldown, from the newest running approved
// campaign of the slot's format that still has budget to spend.
#include "core/module.hpp"

namespace qzn {

// The module: `ad_streamer_get_prefs`, `ad_streamer_set_prefs` and
// `ad_serve_for_slot`.
const ModuleDescriptor& ad_slots_module();

}  // namespace qzn
