#pragma once
// The signalling of group voice rooms: a member stores an offer, an answer or
// a network candidate addressed to another member of the room, and the
// addressee collects its messages by polling (at most 200 at a time, in the
// order stored; collecting deletes them). A message left more than 30
// seconds is purged by the next collection in the room.
#include "core/module.hpp"

namespace qzn {

const ModuleDescriptor& group_voice_signals_module();

}  // namespace qzn
