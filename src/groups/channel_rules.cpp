#include "groups/channel_rules.hpp"

#include "accounts/staff_roles.hpp"
#include "core/db_steps.hpp"
#include "core/texts.hpp"
#include "groups/channel_perms.hpp"
#include "groups/channel_settings_record.hpp"
#include "groups/channel_tables.hpp"
#include "groups/group_authority.hpp"

namespace qzn {

namespace {

ChannelCapability channel_capability_of(ChannelUse use) {
    switch (use) {
        case ChannelUse::Send: return ChannelCapability::Send;
        case ChannelUse::Voice: return ChannelCapability::Voice;
        case ChannelUse::Stream: return ChannelCapability::Stream;
        case ChannelUse::Read: break;
    }
    return ChannelCapability::View;
}

// The surface's switch, its minimum role and the refusal when it is off.
struct SurfaceRule {
    bool allowed;
    const std::string& minimum;
    std::string_view off_text;
};

SurfaceRule surface_rule(const ChannelSettings& settings, ChannelUse use) {
    switch (use) {
        case ChannelUse::Send: return {settings.allow_chat, settings.min_role_write, kChannelChatOff};
        case ChannelUse::Voice: return {settings.allow_voice, settings.min_role_voice, kChannelVoiceOff};
        case ChannelUse::Stream: return {settings.allow_stream, settings.min_role_stream, kChannelStreamOff};
        case ChannelUse::Read: break;
    }
    return {settings.allow_chat, settings.min_role_read, kChannelChatOff};
}

// A role outside the four counts as a plain member, on both sides.
GroupRank rank_or_member(std::string_view role) {
    return parse_group_rank(role).value_or(GroupRank::Member);
}

}  // namespace

void require_channel_rules(Ctx& ctx, std::int64_t channel_id, std::int32_t user_id, ChannelUse use) {
    const auto group = db_step(texts::kDatabaseErrorLabel, [&] { return find_channel_group(ctx, channel_id); });
    if (!group) return;
    require_channel_rules_in(ctx, channel_id, *group, user_id, use);
}

void require_channel_rules_in(Ctx& ctx, std::int64_t channel_id, std::string_view group_id, std::int32_t user_id,
                              ChannelUse use) {
    const auto capability = channel_capability_of(use);
    ensure_group_channel_perms_table(ctx);
    require_channel_capability_in(ctx, channel_id, group_id, user_id, capability);
    ensure_channel_settings_table(ctx);
    const auto settings = load_channel_settings(ctx, channel_id);
    const auto rule = surface_rule(settings, use);
    // The usual channel (surface on, open to members) needs no further read.
    if (rule.allowed && rank_or_member(rule.minimum) == GroupRank::Member) return;
    if (is_platform_admin(ctx, user_id) || can_manage_group_channels(ctx, group_id, user_id)) return;
    if (!rule.allowed) fail(std::string(rule.off_text));
    if (rank_or_member(require_group_role(ctx, group_id, user_id)) < rank_or_member(rule.minimum))
        fail(std::string(capability_refusal(capability)));
}

}  // namespace qzn
