#pragma once
// The one check a member passes before using a group channel: the per-role
// capability (view to read, send to post, voice to join the room, stream to
// broadcast) and the channel's stored settings (the surface switched on, the
// caller's group role at or above the surface's minimum role). Channel
// managers pass the settings, since they are theirs to change. Membership is
// the caller's own check, made first.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/runtime.hpp"
#include "groups/channel_settings_record.hpp"

namespace qzn {

inline constexpr std::string_view kChannelChatOff = "Le chat de ce salon est désactivé.";
inline constexpr std::string_view kChannelVoiceOff = "Le vocal de ce salon est désactivé.";
inline constexpr std::string_view kChannelStreamOff = "Le stream de ce salon est désactivé.";

// What one read tells of a caller and a channel, for the rules of one use:
// the channel's group and type, the caller's membership and group role, the
// channel manager's standing (owner, admin, or a custom role with
// `manage_channels` or `manage_guild`), whether the channel's role rows leave
// the use's capability to the caller, and the channel's stored settings.
struct ChannelEntryFacts {
    std::string group_id;
    std::string channel_type;
    bool member = false;
    // "member" when the membership row has none; empty for a non-member.
    std::string role;
    bool manager = false;
    bool role_rows_allow = false;
    ChannelSettings settings;
};

// The facts in one statement, for the reads a channel's screen polls;
// nothing when no channel has the id. Fails with "Erreur base de données : {e}".
std::optional<ChannelEntryFacts> read_channel_entry(Ctx& ctx, std::int64_t channel_id, std::int32_t user_id,
                                                    ChannelUse use);

// The rules of `use` over facts read for that use, with the refusals and in
// the order of require_channel_rules_in; membership is the caller's own check.
void require_channel_rules(Ctx& ctx, const ChannelEntryFacts& facts, std::int32_t user_id, ChannelUse use);

// A channel's whole entry check from one read: Missing when no channel has
// the id, Outsider when the caller is not a member of its group, Admitted
// once the rules of `use` pass (their refusals are thrown).
ChannelEntry enter_channel(Ctx& ctx, std::int64_t channel_id, std::int32_t user_id, ChannelUse use);

// Passes or fails with the French refusal; a channel id that names no group
// channel passes (other rules cover it).
void require_channel_rules(Ctx& ctx, std::int64_t channel_id, std::int32_t user_id, ChannelUse use);

// The same rule for a channel whose group the caller already found.
void require_channel_rules_in(Ctx& ctx, std::int64_t channel_id, std::string_view group_id, std::int32_t user_id,
                              ChannelUse use);

}  // namespace qzn
