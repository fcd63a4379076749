#include "groups/channel_presence.hpp"

#include "core/binding.hpp"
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
// The channel's presences on their key, then each viewer's account by its
// id: never every account first, looked up in the channel one by one.
constexpr std::string_view kViewers =
    "SELECT p.user_id, u.username AS pseudo, u.avatar_url FROM channel_view_presence p FORCE INDEX (PRIMARY) "
    "STRAIGHT_JOIN users u FORCE INDEX (PRIMARY) ON u.id = p.user_id WHERE p.channel_id = ? ORDER BY p.last_ping_at "
    "DESC";

constexpr std::string_view kChannelMissing = "Channel manquant";
constexpr std::string_view kChannelInvalid = "Channel invalide";

// Someone looking at the channel now.
struct ChannelViewer {
    std::int32_t user_id = 0;
    std::string pseudo;
    std::optional<std::string> avatar_url;
};
constexpr std::string_view record_name(const ChannelViewer*) {
    return "ChannelViewer";
}
template <typename V, typename R>
requires same_record<R, ChannelViewer>
void visit(V& v, R& r) {
    v.field("userId", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("avatarUrl", r.avatar_url);
}

struct MarkReadArgs {
    SessionToken token;
    std::int64_t channel_id = 0;
};
constexpr std::string_view record_name(const MarkReadArgs*) {
    return "MarkReadArgs";
}
template <typename V, typename R>
requires same_record<R, MarkReadArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("channelId", r.channel_id);
}

// A channel named by its text, the token read first.
struct PresenceChannelArgs {
    SessionToken token;
    std::string channel_id;
};
constexpr std::string_view record_name(const PresenceChannelArgs*) {
    return "PresenceChannelArgs";
}
template <typename V, typename R>
requires same_record<R, PresenceChannelArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("channelId", r.channel_id);
}

// The session, the pool and the channel tables, in that order.
std::int32_t open_channel_command(Ctx& ctx, const SessionToken& token) {
    const auto caller = require_session(ctx, token);
    ctx.require_db();
    ensure_channel_tables(ctx);
    return caller;
}

// A channel id below 1 is refused before the session.
Nothing channel_mark_read(Ctx& ctx, const Caller&, const MarkReadArgs& r) {
    const auto channel_id = r.channel_id;
    if (channel_id < 1) fail("channel_id invalide");
    const auto caller = open_channel_command(ctx, r.token);
    db_step("channel_mark_read", [&] { ctx.db().exec(kMarkRead, caller, channel_id); });
    return nullptr;
}

// The channel id is bound as the number it reads as: compared as text, the
// database would also take "1e1" for channel 10.
Nothing channel_presence_ping(Ctx& ctx, const Caller&, const PresenceChannelArgs& r) {
    const auto text = std::string(trim_ws(r.channel_id));
    if (text.empty()) fail(std::string(kChannelMissing));
    const auto caller = open_channel_command(ctx, r.token);
    const auto channel_id = parse_decimal_i64(text);
    if (!channel_id) fail(std::string(kChannelInvalid));
    auto channel =
        db_step("presence lookup", [&] { return ctx.db().query_one(kChannelAndMembership, caller, *channel_id); });
    if (!channel) fail("Channel supprimé");
    if (!bool_or(*channel, "member")) fail(std::string(kNotGroupMember));
    db_step("presence upsert", [&] { ctx.db().exec(kPing, *channel_id, caller); });
    return nullptr;
}

Nothing channel_presence_leave(Ctx& ctx, const Caller&, const PresenceChannelArgs& r) {
    const auto text = std::string(trim_ws(r.channel_id));
    if (text.empty()) return nullptr;
    const auto caller = open_channel_command(ctx, r.token);
    // Only a channel id can have a presence row to remove.
    if (const auto channel_id = parse_decimal_i64(text))
        best_effort(kLog, "presence leave", [&] { ctx.db().exec(kLeave, *channel_id, caller); });
    return nullptr;
}

std::vector<ChannelViewer> channel_occupancy(Ctx& ctx, const Caller&, const PresenceChannelArgs& r) {
    const auto text = std::string(trim_ws(r.channel_id));
    if (text.empty()) fail(std::string(kChannelMissing));
    const auto caller = open_channel_command(ctx, r.token);
    const auto channel_id = parse_decimal_i64(text);
    if (!channel_id) fail(std::string(kChannelInvalid));
    const auto group = group_id_of_channel(ctx, *channel_id, kChannelGuardTexts);
    require_manage_channels(ctx, group, caller);
    best_effort(kLog, "presence purge", [&] { ctx.db().exec(kPurgeStale, *channel_id, kPresenceWindowSeconds); });
    auto rows = db_step("occupancy select", [&] { return ctx.db().query(kViewers, *channel_id); });
    std::vector<ChannelViewer> out;
    out.reserve(rows.size());
    for (const auto& row : rows)
        out.push_back(ChannelViewer{i32_or(row, "user_id"), str_or(row, "pseudo"), opt_str_or_none(row, "avatar_url")});
    return out;
}

}  // namespace

const ModuleDescriptor& channel_presence_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "channel_mark_read", .fn = bind<channel_mark_read>(), .needs = Needs::None},
        {.name = "channel_presence_ping", .fn = bind<channel_presence_ping>(), .needs = Needs::None},
        {.name = "channel_presence_leave", .fn = bind<channel_presence_leave>(), .needs = Needs::None},
        {.name = "channel_occupancy", .fn = bind<channel_occupancy>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"channel_presence", kCommands};
    return kModule;
}

}  // namespace qzn
