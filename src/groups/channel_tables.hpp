#pragma once
// The tables a group's channels keep beside `group_text_channels` (their
// categories, the read marks and the view presence of users), the late
// columns of the channel table, and the guards the channel commands call
// before they act.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/json.hpp"
#include "core/records.hpp"
#include "groups/custom_roles.hpp"  // kNotGroupMember

namespace qzn {

inline constexpr std::string_view kManageChannelsRequired = "Permission insuffisante (manage_channels requis)";

// Adds the channel columns (type, category, emoji, colour) and creates the
// categories, read-mark and view-presence tables, once per process and
// database; a failed step fails the caller with its text and the next call
// starts again.
void ensure_channel_tables(Ctx& ctx);

// The caller's role in the group ("member" when unreadable); fails with
// "Tu n'es pas membre de ce groupe" or "Erreur base de données : {e}".
std::string require_group_role(Ctx& ctx, std::string_view group_id, std::int32_t user_id);

// The group that owns a channel, or nothing when no channel has that id.
// Throws the database error.
std::optional<std::string> find_channel_group(Ctx& ctx, std::int64_t channel_id);

// How a caller words the two failures of a channel look-up.
struct ChannelLookupTexts {
    std::string_view not_found;
    std::string_view db_label;
};
// The channel guards: "Channel introuvable", "Erreur base de données : {e}".
inline constexpr ChannelLookupTexts kChannelGuardTexts{"Channel introuvable", "Erreur base de données "};
// The per-role channel permissions: "Channel introuvable.", "group_id_of_channel: {e}".
inline constexpr ChannelLookupTexts kChannelPermsTexts{"Channel introuvable.", "group_id_of_channel"};

// The group that owns the channel, or the caller's failure texts.
std::string group_id_of_channel(Ctx& ctx, std::int64_t channel_id, const ChannelLookupTexts& texts);

// Passes platform admins, the group's owner and admins and holders of a
// custom role with `manage_channels`; otherwise fails with the membership
// refusal or "Permission insuffisante (manage_channels requis)".
void require_manage_channels(Ctx& ctx, std::string_view group_id, std::int32_t user_id);

// One channel as the channel list and channel creation answer it.
struct GroupChannel {
    std::string id;
    std::string group_id;
    std::string name;
    std::string type;
    std::optional<std::string> topic;
    std::int32_t position = 0;
    std::optional<std::int64_t> category_id;
    std::int64_t unread_count = 0;
    std::optional<std::string> emoji;
    std::optional<std::string> color;
};
constexpr std::string_view record_name(const GroupChannel*) {
    return "GroupChannel";
}
template <typename V, typename R>
requires same_record<R, GroupChannel>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("group_id", r.group_id);
    v.field("name", r.name);
    v.field("type", r.type);
    v.field("topic", r.topic);
    v.field("position", r.position);
    v.field("categoryId", r.category_id);
    v.field("unreadCount", r.unread_count);
    v.field("emoji", r.emoji);
    v.field("color", r.color);
}

// `group_id` stands in for an unreadable group column.
GroupChannel group_channel_of(const db::Row& row, std::string_view group_id);

}  // namespace qzn
