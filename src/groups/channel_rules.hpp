#pragma once
// The one check a member passes before using a group channel: the per-role
// capability (view to read, send to post, voice to join the room, stream to
// broadcast) and the channel's stored settings (the surface switched on, the
// caller's group role at or above the surface's minimum role). Channel
// managers pass the settings, since they are theirs to change. Membership is
// the caller's own check, made first.
#include <cstdint>
#include <string_view>

#include "core/ctx.hpp"
#include "core/runtime.hpp"

namespace qzn {

inline constexpr std::string_view kChannelChatOff = "Le chat de ce salon est désactivé.";
inline constexpr std::string_view kChannelVoiceOff = "Le vocal de ce salon est désactivé.";
inline constexpr std::string_view kChannelStreamOff = "Le stream de ce salon est désactivé.";

// Passes or fails with the French refusal; a channel id that names no group
// channel passes (other rules cover it).
void require_channel_rules(Ctx& ctx, std::int64_t channel_id, std::int32_t user_id, ChannelUse use);

// The same rule for a channel whose group the caller already found.
void require_channel_rules_in(Ctx& ctx, std::int64_t channel_id, std::string_view group_id, std::int32_t user_id,
                              ChannelUse use);

}  // namespace qzn
