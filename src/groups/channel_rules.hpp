#pragma once
// The one check a member passes before reading or posting in a group
// channel's feed: the per-role capability (view to read, send to post) and
// the channel's stored settings (chat switched on, the caller's group role at
// or above the minimum role). Channel managers pass the settings, since they
// are theirs to change. Membership is the caller's own check, made first.
#include <cstdint>
#include <string_view>

#include "core/ctx.hpp"
#include "core/runtime.hpp"

namespace qzn {

inline constexpr std::string_view kChannelChatOff = "Le chat de ce salon est désactivé.";

// Passes or fails with the French refusal; a channel id that names no group
// channel passes (other rules cover it).
void require_channel_rules(Ctx& ctx, std::int64_t channel_id, std::int32_t user_id, ChannelUse use);

}  // namespace qzn
