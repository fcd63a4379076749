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

ChannelCapability capability_of(ChannelUse use) {
    return use == ChannelUse::Send ? ChannelCapability::Send : ChannelCapability::View;
}

// A role outside the four counts as a plain member, on both sides.
GroupRank rank_or_member(std::string_view role) {
    return parse_group_rank(role).value_or(GroupRank::Member);
}

}  // namespace

void require_channel_rules(Ctx& ctx, std::int64_t channel_id, std::int32_t user_id, ChannelUse use) {
    const auto group = db_step(texts::kDatabaseErrorLabel, [&] { return find_channel_group(ctx, channel_id); });
    if (!group) return;
    const auto capability = capability_of(use);
    ensure_group_channel_perms_table(ctx);
    require_channel_capability_in(ctx, channel_id, *group, user_id, capability);
    ensure_channel_settings_table(ctx);
    const auto settings = load_channel_settings(ctx, channel_id);
    const auto& minimum = use == ChannelUse::Send ? settings.min_role_write : settings.min_role_read;
    // The usual channel (chat on, open to members) needs no further read.
    if (settings.allow_chat && rank_or_member(minimum) == GroupRank::Member) return;
    if (is_platform_admin(ctx, user_id) || can_manage_group_channels(ctx, *group, user_id)) return;
    if (!settings.allow_chat) fail(std::string(kChannelChatOff));
    if (rank_or_member(require_group_role(ctx, *group, user_id)) < rank_or_member(minimum))
        fail(std::string(capability_refusal(capability)));
}

}  // namespace qzn
