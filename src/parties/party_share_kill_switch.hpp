#pragma once
// The host's safeguards while guests drive his machine: the kill switch
// (flipped on screen or by a system-wide shortcut that works while the game
// has the focus) cuts off every guest's input at once and lets go of what
// their input held; and the elevation commands, which on X11 have nothing to
// do (no elevation stands between synthesised input and a game).
#include <memory>

#include "core/module.hpp"
#include "core/runtime.hpp"

namespace qzn {

class PartyShareInjectState;

// Flips the kill switch at each press of its registered shortcut (the
// global shortcuts' events), writing "[kill-switch] toggled via shortcut:
// {old} -> {new}".
void listen_for_kill_switch_shortcut(Runtime& runtime, std::weak_ptr<PartyShareInjectState> state);

const ModuleDescriptor& party_share_kill_switch_module();

}  // namespace qzn
