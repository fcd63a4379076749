#include "groups/group_voice.hpp"

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"
#include "groups/channel_tables.hpp"
#include "groups/group_voice_records.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"voice"};

constexpr std::string_view kUpsertPresence =
    "INSERT INTO group_voice_presence (channel_id, user_id, muted, deafened, joined_at, last_ping_at) VALUES (?, ?, "
    "0, 0, NOW(), NOW()) ON DUPLICATE KEY UPDATE last_ping_at = NOW()";
constexpr std::string_view kPurgeStale =
    "DELETE FROM group_voice_presence WHERE channel_id = ? AND last_ping_at < NOW() - INTERVAL ? SECOND";
// The room's presences on their key, then each one's account by its id:
// never every account first, looked up in the room one by one.
constexpr std::string_view kSelectParticipants =
    "SELECT p.channel_id, p.user_id, p.muted, p.deafened, DATE_FORMAT(p.joined_at, '%Y-%m-%dT%H:%i:%sZ') AS "
    "joined_ts, DATE_FORMAT(p.last_ping_at, '%Y-%m-%dT%H:%i:%sZ') AS ping_ts, u.username AS pseudo, u.avatar_url "
    "FROM group_voice_presence p FORCE INDEX (PRIMARY) STRAIGHT_JOIN users u FORCE INDEX (PRIMARY) ON u.id = "
    "p.user_id WHERE p.channel_id = ? ORDER BY p.joined_at ASC";
// The channel, whether the caller is a member of its group and the room's
// presences in one read, for the listing polled every few seconds: no row
// when the channel does not exist, one row without presence when nobody is
// in it. A presence past the heartbeat window is marked `stale`.
constexpr std::string_view kSelectListing =
    "SELECT c.group_id, c.channel_type, EXISTS (SELECT 1 FROM group_members m WHERE m.group_id = c.group_id AND "
    "m.user_id = ?) AS member, v.channel_id, v.user_id, v.muted, v.deafened, DATE_FORMAT(v.joined_at, "
    "'%Y-%m-%dT%H:%i:%sZ') AS joined_ts, DATE_FORMAT(v.last_ping_at, '%Y-%m-%dT%H:%i:%sZ') AS ping_ts, "
    "v.last_ping_at < NOW() - INTERVAL ? SECOND AS stale, u.id IS NOT NULL AS listed, u.username AS pseudo, "
    "u.avatar_url FROM group_text_channels c LEFT JOIN group_voice_presence v ON v.channel_id = c.id LEFT JOIN users "
    "u ON u.id = v.user_id WHERE c.id = ? ORDER BY v.joined_at ASC";
constexpr std::string_view kPing =
    "UPDATE group_voice_presence SET last_ping_at = NOW() WHERE channel_id = ? AND user_id = ?";
constexpr std::string_view kInsertLazy =
    "INSERT IGNORE INTO group_voice_presence (channel_id, user_id, muted, deafened, joined_at, last_ping_at) VALUES "
    "(?, ?, 0, 0, NOW(), NOW())";
constexpr std::string_view kSetState =
    "UPDATE group_voice_presence SET muted = ?, deafened = ?, last_ping_at = NOW() WHERE channel_id = ? AND user_id "
    "= ?";
constexpr std::string_view kLeave = "DELETE FROM group_voice_presence WHERE channel_id = ? AND user_id = ?";

// What every voice command does first: the pool and the tables.
std::int32_t open_voice_command(Ctx& ctx, const Caller& me) {
    ctx.require_db();
    ensure_group_voice_tables(ctx);
    return me.user_id;
}

constexpr VoicePresenceQueries kPresenceQueries{kPurgeStale, kSelectParticipants};

std::vector<VoicePresence> group_voice_join(Ctx& ctx, const Caller& me, const VoiceRoomArgs& r) {
    const auto channel_id = r.channel_id;
    const auto caller = open_voice_command(ctx, me);
    require_voice_room_access(ctx, channel_id, caller);
    db_step("UPSERT voice presence", [&] { ctx.db().exec(kUpsertPresence, channel_id, caller); });
    return voice_participants(ctx, kPresenceQueries, channel_id);
}

// Polled every few seconds: the channel, the caller's membership and the
// presences in one read, with the refusals in their usual order; the rows
// past the heartbeat window are left out, and purged when there are some, so
// that a room whose members all ping writes nothing.
std::vector<VoicePresence> group_voice_list(Ctx& ctx, const Caller& me, const VoiceRoomArgs& r) {
    const auto channel_id = r.channel_id;
    const auto caller = open_voice_command(ctx, me);
    // The channel type is a late column of the channel table.
    ensure_channel_tables(ctx);
    const auto rows = db_step("SELECT channel", [&] {
        return ctx.db().query(kSelectListing, caller, kVoicePresenceWindowSeconds, channel_id);
    });
    if (rows.empty()) fail(std::string(kVoiceChannelNotFound));
    if (str_or(rows.front(), "channel_type", "text") != "voice") fail(std::string(kNotVoiceChannel));
    if (!bool_or(rows.front(), "member")) fail(std::string(kNotGroupMemberStrict));
    bool stale = false;
    auto out = fresh_voice_presences(rows, stale);
    if (stale) {
        best_effort(kLog, "voice presence purge",
                    [&] { ctx.db().exec(kPurgeStale, channel_id, kVoicePresenceWindowSeconds); });
    }
    return out;
}

// The heartbeat checks the room's rules again (a ban, a role change or a
// setting made since the join): a member they refuse leaves the room.
Nothing group_voice_ping(Ctx& ctx, const Caller& me, const VoiceRoomArgs& r) {
    const auto channel_id = r.channel_id;
    const auto caller = open_voice_command(ctx, me);
    try {
        require_voice_room_access(ctx, channel_id, caller);
    } catch (const CommandError&) {
        best_effort(kLog, "voice presence removal", [&] { ctx.db().exec(kLeave, channel_id, caller); });
        throw;
    }
    const auto refreshed = db_step("UPDATE ping", [&] { return ctx.db().exec(kPing, channel_id, caller); });
    if (refreshed.affected_rows == 0)
        db_step("INSERT lazy presence", [&] { ctx.db().exec(kInsertLazy, channel_id, caller); });
    return nullptr;
}

Nothing group_voice_set_state(Ctx& ctx, const Caller& me, const VoiceStateArgs& r) {
    const auto channel_id = r.channel_id;
    const auto muted = r.muted;
    const auto deafened = r.deafened;
    const auto caller = open_voice_command(ctx, me);
    db_step("UPDATE voice state", [&] { ctx.db().exec(kSetState, muted, deafened, channel_id, caller); });
    return nullptr;
}

Nothing group_voice_leave(Ctx& ctx, const Caller& me, const VoiceRoomArgs& r) {
    const auto channel_id = r.channel_id;
    const auto caller = open_voice_command(ctx, me);
    db_step("DELETE voice presence", [&] { ctx.db().exec(kLeave, channel_id, caller); });
    return nullptr;
}

}  // namespace

const ModuleDescriptor& group_voice_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "group_voice_join", .fn = bind<group_voice_join>(), .needs = Needs::Session},
        {.name = "group_voice_list", .fn = bind<group_voice_list>(), .needs = Needs::Session},
        {.name = "group_voice_ping", .fn = bind<group_voice_ping>(), .needs = Needs::Session},
        {.name = "group_voice_set_state", .fn = bind<group_voice_set_state>(), .needs = Needs::Session},
        {.name = "group_voice_leave", .fn = bind<group_voice_leave>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_group_voice_tables", ensure_group_voice_tables}};
    static constexpr ModuleDescriptor kModule{"group_voice", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
