#pragma once
// The signalling of party voice channels: a member who is in the channel
// stores an offer, an answer or a network candidate addressed to another
// member of the party, and the addressee collects its messages by polling (at
// most 200 at a time, in the order stored; collecting deletes them). A message
// left more than 30 seconds is purged by the next collection in the channel.
#include "core/module.hpp"

namespace qzn {

// `party_voice_send_signal`, `party_voice_consume_signals`.
const ModuleDescriptor& party_voice_signals_module();

}  // namespace qzn
