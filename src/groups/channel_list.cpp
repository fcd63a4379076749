#include "groups/channel_list.hpp"

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "groups/channel_perms.hpp"
#include "groups/channel_tables.hpp"
#include "groups/group_authority.hpp"

namespace qzn {

namespace {

constexpr std::string_view kIsMember = "SELECT COUNT(*) FROM group_members WHERE group_id = ? AND user_id = ?";
// Unread posts are those strictly later than the caller's read mark (every
// post when there is none); the count runs on the posts index (channel_id,
// created_at).
constexpr std::string_view kListChannels =
    "SELECT c.id, c.group_id, c.name, c.description, c.display_order, c.channel_type, c.category_id, c.emoji, "
    "c.color, COALESCE((SELECT COUNT(*) FROM posts p WHERE p.channel_id = c.id AND p.created_at > "
    "COALESCE(cr.last_read_at, '1970-01-01 00:00:00')), 0) AS unread_count FROM group_text_channels c LEFT JOIN "
    "channel_reads cr ON cr.channel_id = c.id AND cr.user_id = ? WHERE c.group_id = ? ORDER BY c.display_order";

bool is_group_member(Ctx& ctx, std::string_view group_id, std::int32_t user_id) {
    constexpr Logger kLog{"channels"};
    return check_read(kLog, "channel list membership",
                      [&] {
                          auto row = ctx.db().query_one(kIsMember, group_id, user_id);
                          return row && row->i64(0) > 0;
                      })
        .value_or(false);
}

std::vector<GroupChannel> channels_list(Ctx& ctx, const Caller&, const GroupArgs& r) {
    const auto group_id = checked_group_id(r.group_id);
    const auto caller = require_session(ctx, r.token);
    ctx.require_db();
    ensure_channel_tables(ctx);
    if (!is_group_member(ctx, group_id, caller)) fail(std::string(kNotGroupMember));
    auto rows = db_step("Erreur lecture channels ", [&] { return ctx.db().query(kListChannels, caller, group_id); });
    ensure_group_channel_perms_table(ctx);
    // Every channel belongs to this group: the manager test holds for all,
    // and one read finds the channels whose role rows withhold viewing. When
    // that read fails no channel can be shown.
    const bool manager = can_manage_group_channels(ctx, group_id, caller);
    const auto withheld =
        manager ? std::set<std::int64_t>() : channels_withheld(ctx, group_id, caller, ChannelCapability::View);
    std::vector<GroupChannel> out;
    for (const auto& row : rows) {
        if (!withheld || withheld->contains(i64_or(row, "id"))) continue;
        out.push_back(group_channel_of(row, group_id));
    }
    return out;
}

}  // namespace

const ModuleDescriptor& channel_list_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "channels_list", .fn = bind<channels_list>(), .needs = Needs::None}};
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_channel_tables", ensure_channel_tables}};
    static constexpr ModuleDescriptor kModule{"channel_list", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
