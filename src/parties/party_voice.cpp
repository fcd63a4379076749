#include "parties/party_voice.hpp"

#include <optional>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"
#include "core/sql_text.hpp"
#include "groups/group_voice_records.hpp"
#include "parties/party_access.hpp"
#include "parties/party_channel_perms.hpp"
#include "parties/party_chat_tables.hpp"
#include "parties/party_roles.hpp"
#include "staff/sanctions.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"parties"};

constexpr std::string_view kCreatePresence =
    "CREATE TABLE IF NOT EXISTS `party_voice_presence` ("
    "`channel_id` BIGINT NOT NULL, "
    "`user_id` INT(11) NOT NULL, "
    "`muted` TINYINT(1) NOT NULL DEFAULT 0, "
    "`deafened` TINYINT(1) NOT NULL DEFAULT 0, "
    "`joined_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "`last_ping_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`channel_id`, `user_id`), "
    "INDEX `idx_pvp_user` (`user_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kCreateSignals =
    "CREATE TABLE IF NOT EXISTS `party_voice_signals` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`channel_id` BIGINT NOT NULL, "
    "`from_user` INT(11) NOT NULL, "
    "`to_user` INT(11) NOT NULL, "
    "`kind` VARCHAR(16) NOT NULL, "
    "`payload` MEDIUMTEXT NOT NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "INDEX `idx_pvs_target` (`channel_id`, `to_user`, `id`), "
    "INDEX `idx_pvs_created` (`created_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// Columns of the signals table outside the seven it should have.
constexpr std::string_view kCountForeignSignalColumns =
    "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
    "'party_voice_signals' AND COLUMN_NAME NOT IN ('id','channel_id','from_user','to_user','kind','payload',"
    "'created_at')";
constexpr std::string_view kDropSignals = "DROP TABLE IF EXISTS `party_voice_signals`";

constexpr std::string_view kSelectChannel = "SELECT party_id, kind FROM party_channels WHERE id = ? LIMIT 1";
constexpr std::string_view kSelectPartyGroup = "SELECT group_id FROM group_parties WHERE id = ? LIMIT 1";

constexpr std::string_view kUpsertPresence =
    "INSERT INTO party_voice_presence (channel_id, user_id, muted, deafened, joined_at, last_ping_at) VALUES (?, ?, "
    "0, 0, NOW(), NOW()) ON DUPLICATE KEY UPDATE last_ping_at = NOW()";
constexpr std::string_view kPurgeStale =
    "DELETE FROM party_voice_presence WHERE channel_id = ? AND last_ping_at < (NOW() - INTERVAL ? SECOND)";
// The room's presences on their key, then each one's account by its id:
// never every account first, looked up in the room one by one.
constexpr std::string_view kSelectParticipants =
    "SELECT p.channel_id, p.user_id, p.muted, p.deafened, DATE_FORMAT(p.joined_at, '%Y-%m-%dT%H:%i:%sZ') AS "
    "joined_ts, DATE_FORMAT(p.last_ping_at, '%Y-%m-%dT%H:%i:%sZ') AS ping_ts, u.username AS pseudo, u.avatar_url "
    "FROM party_voice_presence p FORCE INDEX (PRIMARY) STRAIGHT_JOIN users u FORCE INDEX (PRIMARY) ON u.id = "
    "p.user_id WHERE p.channel_id = ? ORDER BY p.joined_at ASC";
// The channel, its party's access facts for the caller and the channel's
// presences in one read, for the listing polled every few seconds: no row
// when the channel does not exist, one row without presence when nobody is
// in it. A presence past the heartbeat window is marked `stale`.
constexpr std::string_view kListingHead = "SELECT c.party_id, c.kind, ";
constexpr std::string_view kListingTail =
    ", v.channel_id, v.user_id, v.muted, v.deafened, DATE_FORMAT(v.joined_at, '%Y-%m-%dT%H:%i:%sZ') AS joined_ts, "
    "DATE_FORMAT(v.last_ping_at, '%Y-%m-%dT%H:%i:%sZ') AS ping_ts, v.last_ping_at < (NOW() - INTERVAL ? SECOND) AS "
    "stale, u.id IS NOT NULL AS listed, u.username AS pseudo, u.avatar_url FROM party_channels c LEFT JOIN "
    "group_parties p ON p.id = c.party_id LEFT JOIN party_voice_presence v ON v.channel_id = c.id LEFT JOIN users u "
    "ON u.id = v.user_id WHERE c.id = ? ORDER BY v.joined_at ASC";
constexpr std::string_view kSelectListing = sql_join<kListingHead, kPartyAccessColumns, kListingTail>;
constexpr std::string_view kPing =
    "UPDATE party_voice_presence SET last_ping_at = NOW() WHERE channel_id = ? AND user_id = ?";
constexpr std::string_view kInsertLazy =
    "INSERT IGNORE INTO party_voice_presence (channel_id, user_id, muted, deafened, joined_at, last_ping_at) VALUES "
    "(?, ?, 0, 0, NOW(), NOW())";
constexpr std::string_view kSetState =
    "UPDATE party_voice_presence SET muted = ?, deafened = ?, last_ping_at = NOW() WHERE channel_id = ? AND user_id "
    "= ?";
constexpr std::string_view kLeave = "DELETE FROM party_voice_presence WHERE channel_id = ? AND user_id = ?";

bool is_voice_kind(std::string_view kind) {
    return kind == "voice" || kind == "hybrid" || kind == "stream";
}

// What every voice command does once the session passed: the pool and the
// tables.
std::int32_t open_voice_command(Ctx& ctx, const Caller& me) {
    const auto caller = me.user_id;
    ctx.require_db();
    ensure_party_voice_tables(ctx);
    // The channel lookups read the chat tables.
    ensure_party_chat_tables(ctx);
    return caller;
}

// The party's group, for a sanction confined to it; none when unreadable.
std::optional<std::string> party_group(Ctx& ctx, std::int64_t party_id) {
    auto group = best_effort(kLog, "SELECT party group", [&] {
        auto row = ctx.db().query_one(kSelectPartyGroup, party_id);
        return row ? std::optional<std::string>(str_or(*row, "group_id")) : std::optional<std::string>();
    });
    return group ? *group : std::nullopt;
}

// Everything a member needs to be in a voice channel, in this order: a voice
// channel, a member of its party, no voice ban (a sanction that cannot be read
// bars), the channel's voice capability.
void require_party_voice_access(Ctx& ctx, std::int64_t channel_id, std::int32_t user_id) {
    const auto party_id = require_party_voice_channel(ctx, channel_id);
    require_party_member(ctx, party_id, user_id);
    if (has_active_sanction(ctx, "party", party_group(ctx, party_id), user_id)) fail(kBannedFromVoice);
    require_party_channel_capability(ctx, party_id, channel_id, user_id, ChannelCapability::Voice);
}

constexpr VoicePresenceQueries kPresenceQueries{kPurgeStale, kSelectParticipants};

std::vector<VoicePresence> channel_participants(Ctx& ctx, std::int64_t channel_id) {
    return voice_participants(ctx, kPresenceQueries, channel_id);
}

// The member passed every check just now: the final listing needs no second
// session, channel or access check.
std::vector<VoicePresence> party_voice_join(Ctx& ctx, const Caller& me, const VoiceRoomArgs& r) {
    const auto channel_id = r.channel_id;
    const auto caller = open_voice_command(ctx, me);
    require_party_voice_access(ctx, channel_id, caller);
    db_step("UPSERT voice presence", [&] { ctx.db().exec(kUpsertPresence, channel_id, caller); });
    return channel_participants(ctx, channel_id);
}

// Whoever may see the party may see who is in its voice channels. Polled
// every few seconds: the channel, its party, the caller's access and the
// presences in one read, with the refusals in their usual order; the rows
// past the heartbeat window are left out, and purged when there are some.
std::vector<VoicePresence> party_voice_list(Ctx& ctx, const Caller& me, const VoiceRoomArgs& r) {
    const auto channel_id = r.channel_id;
    const auto caller = open_voice_command(ctx, me);
    const auto rows = db_step("SELECT channel", [&] {
        return ctx.db().query(kSelectListing, caller, caller, caller, caller, kVoicePresenceWindowSeconds, channel_id);
    });
    if (rows.empty()) fail(std::string(kPartyVoiceChannelNotFound));
    if (!is_voice_kind(str_or(rows.front(), "kind", "text"))) fail(std::string(kPartyNotVoiceChannel));
    require_party_access(party_access_from_row(rows.front()), caller);
    // A participant whose account is gone is not listed.
    bool stale = false;
    auto out = fresh_voice_presences(rows, stale);
    if (stale) {
        best_effort(kLog, "voice presence purge",
                    [&] { ctx.db().exec(kPurgeStale, channel_id, kVoicePresenceWindowSeconds); });
    }
    return out;
}

// The heartbeat checks the channel's rules again (a ban, a membership or a
// role change made since the join): a member they refuse leaves the channel.
Nothing party_voice_ping(Ctx& ctx, const Caller& me, const VoiceRoomArgs& r) {
    const auto channel_id = r.channel_id;
    const auto caller = open_voice_command(ctx, me);
    try {
        require_party_voice_access(ctx, channel_id, caller);
    } catch (const CommandError&) {
        best_effort(kLog, "party voice presence removal", [&] { ctx.db().exec(kLeave, channel_id, caller); });
        throw;
    }
    const auto refreshed = db_step("UPDATE ping", [&] { return ctx.db().exec(kPing, channel_id, caller); });
    if (refreshed.affected_rows == 0)
        db_step("INSERT lazy presence", [&] { ctx.db().exec(kInsertLazy, channel_id, caller); });
    return nullptr;
}

Nothing party_voice_set_state(Ctx& ctx, const Caller& me, const VoiceStateArgs& r) {
    const auto channel_id = r.channel_id;
    const auto muted = r.muted;
    const auto deafened = r.deafened;
    const auto caller = open_voice_command(ctx, me);
    db_step("UPDATE voice state", [&] { ctx.db().exec(kSetState, muted, deafened, channel_id, caller); });
    return nullptr;
}

Nothing party_voice_leave(Ctx& ctx, const Caller& me, const VoiceRoomArgs& r) {
    const auto channel_id = r.channel_id;
    const auto caller = open_voice_command(ctx, me);
    db_step("DELETE voice presence", [&] { ctx.db().exec(kLeave, channel_id, caller); });
    return nullptr;
}

void ensure_party_voice_step(Ctx& ctx) {
    ensure_party_voice_tables(ctx);
}

}  // namespace

void ensure_party_voice_tables(Ctx& ctx) {
    ensure_voice_room_tables(ctx, "party_voice",
                             {"party_voice_presence", "party_voice_signals", kCreatePresence,
                              kCountForeignSignalColumns, kDropSignals, kCreateSignals});
}

PartyChannelInfo party_channel_info(Ctx& ctx, std::int64_t channel_id) {
    auto row = db_step("SELECT channel", [&] { return ctx.db().query_one(kSelectChannel, channel_id); });
    if (!row) fail(std::string(kPartyVoiceChannelNotFound));
    return {i64_or(*row, "party_id"), str_or(*row, "kind", "text")};
}

std::int64_t require_party_voice_channel(Ctx& ctx, std::int64_t channel_id) {
    const auto info = party_channel_info(ctx, channel_id);
    if (!is_voice_kind(info.kind)) fail(std::string(kPartyNotVoiceChannel));
    return info.party_id;
}

const ModuleDescriptor& party_voice_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "party_voice_join", .fn = bind<party_voice_join>(), .needs = Needs::Session},
        {.name = "party_voice_list", .fn = bind<party_voice_list>(), .needs = Needs::Session},
        {.name = "party_voice_ping", .fn = bind<party_voice_ping>(), .needs = Needs::Session},
        {.name = "party_voice_set_state", .fn = bind<party_voice_set_state>(), .needs = Needs::Session},
        {.name = "party_voice_leave", .fn = bind<party_voice_leave>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {
        {"ensure_party_voice_tables", ensure_party_voice_step},
    };
    static constexpr ModuleDescriptor kModule{"party_voice", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
