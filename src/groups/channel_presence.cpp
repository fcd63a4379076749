#include "groups/channel_presence.hpp"

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "groups/channel_tables.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"channels"};

// A heartbeat older than this no longer counts as someone looking.
constexpr std::int32_t kPresenceWindowSeconds = 45;

constexpr std::string_view kMarkRead =
    "INSERT INTO channel_reads (user_id, channel_id, last_read_at) VALUES (?, ?, NOW()) ON DUPLICATE KEY UPDATE "
    "last_read_at = NOW()";
// The channel's group and the caller's membership row in it, for the
// heartbeat a viewer sends every few seconds.
constexpr std::string_view kChannelAndMembership =
    "SELECT c.group_id, m.user_id IS NOT NULL AS member, m.role FROM group_text_channels c LEFT JOIN group_members m "
    "ON m.group_id = c.group_id AND m.user_id = ? WHERE c.id = ? LIMIT 1";
constexpr std::string_view kPing =
    "INSERT INTO channel_view_presence (channel_id, user_id, last_ping_at) VALUES (?, ?, NOW()) ON DUPLICATE KEY "
    "UPDATE last_ping_at = NOW()";
constexpr std::string_view kLeave = "DELETE FROM channel_view_presence WHERE channel_id = ? AND user_id = ?";
constexpr std::string_view kPurgeStale =
    "DELETE FROM channel_view_presence WHERE channel_id = ? AND last_ping_at < NOW() - INTERVAL ? SECOND";
constexpr std::string_view kViewers =
    "SELECT p.user_id, u.username AS pseudo, u.avatar_url FROM channel_view_presence p JOIN users u ON u.id = "
    "p.user_id WHERE p.channel_id = ? ORDER BY p.last_ping_at DESC";

constexpr std::string_view kChannelMissing = "Channel manquant";
constexpr std::string_view kChannelInvalid = "Channel invalide";

json viewer_json(const db::Row& row) {
    json out = json::object();
    out["userId"] = i32_or(row, "user_id");
    out["pseudo"] = str_or(row, "pseudo");
    out["avatarUrl"] = text_or_null(row, "avatar_url");
    return out;
}

// The session, the pool and the channel tables, in that order.
std::int32_t open_channel_command(Ctx& ctx, const SessionToken& token) {
    const auto caller = require_session(ctx, token);
    ctx.require_db();
    ensure_channel_tables(ctx);
    return caller;
}

json channel_mark_read(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto channel_id = a.i64("channelId");
    if (channel_id < 1) fail("channel_id invalide");
    const auto caller = open_channel_command(ctx, token);
    db_step("channel_mark_read", [&] { ctx.db().exec(kMarkRead, caller, channel_id); });
    return nullptr;
}

// The channel id is bound as the number it reads as: compared as text, the
// database would also take "1e1" for channel 10.
json channel_presence_ping(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto text = std::string(trim_ws(a.str("channelId")));
    if (text.empty()) fail(std::string(kChannelMissing));
    const auto caller = open_channel_command(ctx, token);
    const auto channel_id = parse_decimal_i64(text);
    if (!channel_id) fail(std::string(kChannelInvalid));
    auto channel =
        db_step("presence lookup", [&] { return ctx.db().query_one(kChannelAndMembership, caller, *channel_id); });
    if (!channel) fail("Channel supprimé");
    if (!bool_or(*channel, "member")) fail(std::string(kNotGroupMember));
    db_step("presence upsert", [&] { ctx.db().exec(kPing, *channel_id, caller); });
    return nullptr;
}

json channel_presence_leave(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto text = std::string(trim_ws(a.str("channelId")));
    if (text.empty()) return nullptr;
    const auto caller = open_channel_command(ctx, token);
    // Only a channel id can have a presence row to remove.
    if (const auto channel_id = parse_decimal_i64(text))
        best_effort(kLog, "presence leave", [&] { ctx.db().exec(kLeave, *channel_id, caller); });
    return nullptr;
}

json channel_occupancy(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto text = std::string(trim_ws(a.str("channelId")));
    if (text.empty()) fail(std::string(kChannelMissing));
    const auto caller = open_channel_command(ctx, token);
    const auto channel_id = parse_decimal_i64(text);
    if (!channel_id) fail(std::string(kChannelInvalid));
    const auto group = group_id_of_channel(ctx, *channel_id, kChannelGuardTexts);
    require_manage_channels(ctx, group, caller);
    best_effort(kLog, "presence purge", [&] { ctx.db().exec(kPurgeStale, *channel_id, kPresenceWindowSeconds); });
    auto rows = db_step("occupancy select", [&] { return ctx.db().query(kViewers, *channel_id); });
    json out = json::array();
    for (const auto& row : rows) out.push_back(viewer_json(row));
    return out;
}

}  // namespace

const ModuleDescriptor& channel_presence_module() {
    static constexpr CommandBinding kCommands[] = {
        {"channel_mark_read", channel_mark_read},
        {"channel_presence_ping", channel_presence_ping},
        {"channel_presence_leave", channel_presence_leave},
        {"channel_occupancy", channel_occupancy},
    };
    static constexpr ModuleDescriptor kModule{"channel_presence", kCommands};
    return kModule;
}

}  // namespace qzn
