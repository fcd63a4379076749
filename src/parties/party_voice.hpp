#pragma once
// Presence in a party's voice channels (kinds voice, hybrid and stream):
// joining, the heartbeat, the mute and deafen flags, the participant list and
// leaving. Sound goes peer to peer between the members' clients; the back end
// keeps who is in which channel and carries their signalling messages
// (party_voice_signals). A row whose heartbeat is more than 45 seconds old is
// purged when its channel is listed. The rules of the channel hold for as long
// as the member stays: every heartbeat checks them again and takes the member
// out of the channel when they refuse.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

inline constexpr std::string_view kPartyVoiceChannelNotFound = "Channel introuvable.";
inline constexpr std::string_view kPartyNotVoiceChannel = "Channel non vocal.";

// Creates `party_voice_presence` and `party_voice_signals` once per process
// and database. A signals table with a column outside the expected seven
// (left by an older client) is dropped and created again, pending messages
// included. Fails with "party_voice_presence create: {e}" or
// "party_voice_signals create: {e}".
void ensure_party_voice_tables(Ctx& ctx);

struct PartyChannelInfo {
    std::int64_t party_id = 0;
    std::string kind;
};
// The channel's party and kind (a NULL kind reads as "text"); fails with
// "Channel introuvable." or "SELECT channel: {e}".
PartyChannelInfo party_channel_info(Ctx& ctx, std::int64_t channel_id);
// The channel's party when it is a voice channel (voice, hybrid or stream,
// exactly); else the lookup's texts or "Channel non vocal.".
std::int64_t require_party_voice_channel(Ctx& ctx, std::int64_t channel_id);

// `party_voice_join`, `party_voice_leave`, `party_voice_ping`,
// `party_voice_list`, `party_voice_set_state`; the voice tables' bring-up step.
const ModuleDescriptor& party_voice_module();

}  // namespace qzn
