#pragma once
// Per-role channel permissions: a group narrows viewing, sending, voice and
// streaming on one channel to chosen custom roles. A capability stays open to
// everybody until a role row of the channel grants it; from then on only the
// holders of a granting role, the group's owners and admins and the channel
// managers have it.
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/json.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

enum class ChannelCapability { View, Send, Voice, Stream };

inline constexpr ChannelCapability kChannelCapabilities[] = {ChannelCapability::View, ChannelCapability::Send,
                                                             ChannelCapability::Voice, ChannelCapability::Stream};

// The column of `group_channel_role_perms` holding the capability.
std::string_view capability_column(ChannelCapability capability);
// "Tu n'as pas accès à ce salon." and the other refusals.
std::string_view capability_refusal(ChannelCapability capability);

// Creates `group_channel_role_perms` once per process and database; fails
// with "group_channel_role_perms create: {e}".
void ensure_group_channel_perms_table(Ctx& ctx);

// Owners and admins of the group, and holders of a custom role with
// `manage_channels` or `manage_guild`. A failed read grants nothing; a
// database server that is down or silent passes on.
bool can_manage_group_channels(Ctx& ctx, std::string_view group_id, std::int32_t user_id);

// Whether the user has the capability on the channel. An id that names no
// group channel answers true; a database failure answers false, except a
// server that is down or silent, whose failure passes on.
bool group_channel_capabilities(Ctx& ctx, std::int64_t channel_id, std::int32_t user_id, ChannelCapability capability);

// The channels of a group whose role rows keep the capability from the
// user, read in one statement (the rule of group_channel_capabilities for
// every channel of the group at once, the manager test aside). Nothing when
// the read fails; a database server that is down or silent passes on.
std::optional<std::set<std::int64_t>> channels_withheld(Ctx& ctx, std::string_view group_id, std::int32_t user_id,
                                                        ChannelCapability capability);

// The rule for a channel whose group the caller already found.
void require_channel_capability_in(Ctx& ctx, std::int64_t channel_id, std::string_view group_id, std::int32_t user_id,
                                   ChannelCapability capability);

// Passes or fails with the capability's refusal ("group_id_of_channel: {e}"
// when the channel cannot be looked up).
void require_channel_capability(Ctx& ctx, std::int64_t channel_id, std::int32_t user_id, ChannelCapability capability);

// For a channel id that arrives as text and may name something other than a
// group channel: passes at once when the text is not a decimal id, else
// checks that channel. Answers the parsed id (when there is one) so that the
// caller binds or stores the same channel it checked, never the raw text.
std::optional<std::int64_t> require_channel_capability_if_group(Ctx& ctx, std::string_view channel_id,
                                                                std::int32_t user_id, ChannelCapability capability);

// The caller's four capabilities on one channel, as answered to the front end.
struct ChannelCaps {
    bool can_view = false;
    bool can_send = false;
    bool can_voice = false;
    bool can_stream = false;
};
constexpr std::string_view record_name(const ChannelCaps*) {
    return "ChannelCaps";
}
template <typename V, typename R>
requires same_record<R, ChannelCaps>
void visit(V& v, R& r) {
    v.field("can_view", r.can_view);
    v.field("can_send", r.can_send);
    v.field("can_voice", r.can_voice);
    v.field("can_stream", r.can_stream);
}
ChannelCaps channel_caps(Ctx& ctx, std::int64_t channel_id, std::int32_t user_id);

const ModuleDescriptor& group_channel_perms_module();

}  // namespace qzn
