#pragma once
// The viewer's keyboard and mouse of a one-to-one screen share, replayed on
// this machine: a switch that allows or forbids remote input (off at every
// start) and the replay of one browser pointer or key event. Nothing is
// checked but the switch, and nothing touches the database. Switching it off
// lets go of every key and button that the viewer's events hold down.
#include <atomic>

#include "core/module.hpp"
#include "platform/input_synth.hpp"

namespace qzn {

struct ShareInputState {
    std::atomic<bool> enabled{false};
    SharedSynth synth;
};

const ModuleDescriptor& share_input_module();

}  // namespace qzn
