/*
 * Creates the voice tables, reads presence rows into records and decides who may be in a room. The
 * table set-up and the participant reads take their SQL as parameters, so one body can serve more
 * than one kind of room; the group kind's table statements are the constants below. Table creation
 * has to come before any presence read. The checks refuse by throwing through `fail`, so a caller
 * that gets past one can rely on what it established.
 */
#include "groups/group_voice_records.hpp"

#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "groups/channel_rules.hpp"
#include "groups/channel_tables.hpp"
#include "groups/membership.hpp"
#include "staff/sanctions.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"voice"};

// The primary key allows one row per member and room. The join's ON DUPLICATE KEY UPDATE and the
// heartbeat's INSERT IGNORE both depend on it: without it, a second join would list the member
// twice.
constexpr std::string_view kCreatePresence =
    "CREATE TABLE IF NOT EXISTS `group_voice_presence` ("
    "`channel_id` BIGINT NOT NULL, "
    "`user_id` INT(11) NOT NULL, "
    "`muted` TINYINT(1) NOT NULL DEFAULT 0, "
    "`deafened` TINYINT(1) NOT NULL DEFAULT 0, "
    "`joined_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "`last_ping_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`channel_id`, `user_id`), "
    "INDEX `idx_gvp_user` (`user_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

// `idx_gvs_target` holds the channel, the addressee and then the id, so one member's pending
// messages are found and read in the order stored without a sort.
constexpr std::string_view kCreateSignals =
    "CREATE TABLE IF NOT EXISTS `group_voice_signals` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`channel_id` BIGINT NOT NULL, "
    "`from_user` INT(11) NOT NULL, "
    "`to_user` INT(11) NOT NULL, "
    "`kind` VARCHAR(16) NOT NULL, "
    "`payload` MEDIUMTEXT NOT NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "INDEX `idx_gvs_target` (`channel_id`, `to_user`, `id`), "
    "INDEX `idx_gvs_created` (`created_at`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

// Columns of the signals table outside the seven it should have.
constexpr std::string_view kCountForeignSignalColumns =
    "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
    "'group_voice_signals' AND COLUMN_NAME NOT IN ('id','channel_id','from_user','to_user','kind','payload',"
    "'created_at')";
constexpr std::string_view kDropSignals = "DROP TABLE IF EXISTS `group_voice_signals`";

constexpr std::string_view kSelectChannel =
    "SELECT group_id, channel_type FROM group_text_channels WHERE id = ? LIMIT 1";

}  // namespace

// The probe runs before the signals table is created, because CREATE TABLE IF NOT EXISTS leaves an
// existing table as it is, whatever its columns. Only a drop in between lets the new definition
// take effect.
void ensure_voice_room_tables(Ctx& ctx, std::string_view name, const VoiceTableStatements& statements) {
    ensure_once(ctx, name, [&] {
        auto conn = ctx.db().acquire();
        db_step(fmt::format("{} create", statements.presence_table),
                [&] { exec_schema_change(*conn, statements.create_presence); });
        // Best effort: a probe that fails gives no value, which counts as 0 below and leaves the
        // table alone. A table that does not exist yet has no columns to count and gives 0 too.
        const auto foreign = best_effort(kLog, fmt::format("{} probe", statements.signals_table), [&] {
            auto row = conn->query_one(statements.count_foreign);
            return row ? row->i64(0) : std::int64_t{0};
        });
        // A count above 0 implies that `foreign` holds a value, so the log line can dereference
        // it.
        if (foreign.value_or(0) > 0) {
            kLog.info("{} has {} unexpected column(s): rebuilding it", statements.signals_table, *foreign);
            best_effort(kLog, fmt::format("{} drop", statements.signals_table),
                        [&] { conn->exec_text(statements.drop_signals); });
        }
        db_step(fmt::format("{} create", statements.signals_table),
                [&] { exec_schema_change(*conn, statements.create_signals); });
    });
}

void ensure_group_voice_tables(Ctx& ctx) {
    // The six texts are matched by position and are all string views, so two swapped ones would
    // still compile. Keep the order of the fields in `VoiceTableStatements`.
    ensure_voice_room_tables(ctx, "group_voice",
                             {"group_voice_presence", "group_voice_signals", kCreatePresence,
                              kCountForeignSignalColumns, kDropSignals, kCreateSignals});
}

std::vector<VoicePresence> voice_participants(Ctx& ctx, const VoicePresenceQueries& queries, std::int64_t room) {
    // The purge comes first because the group rooms' participant query has no heartbeat condition
    // of its own: the rows left in the table are the ones listed. When the purge fails, the
    // listing goes on and may still show expired presences.
    best_effort(kLog, "voice presence purge", [&] { ctx.db().exec(queries.purge, room, kVoicePresenceWindowSeconds); });
    auto rows = db_step("SELECT voice presence", [&] { return ctx.db().query(queries.participants, room); });
    std::vector<VoicePresence> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(read_voice_presence(row));
    return out;
}

json list_voice_participants(Ctx& ctx, const VoicePresenceQueries& queries, std::int64_t room) {
    return record_value(voice_participants(ctx, queries, room));
}

// With user 4 fresh and listed, user 5 stale and user 6 fresh but without an account, the answer
// holds user 4 alone and `stale` ends true.
std::vector<VoicePresence> fresh_voice_presences(const db::Rows& rows, bool& stale) {
    stale = false;
    std::vector<VoicePresence> out;
    for (const auto& row : rows) {
        // The left join gives an empty room one row with a NULL user; it stands for the channel
        // and not for a participant.
        if (row.is_null("user_id")) continue;
        // Tested before `listed`, so an expired row whose account is gone still sets the flag and
        // gets the room purged.
        if (bool_or(row, "stale")) {
            stale = true;
            continue;
        }
        if (bool_or(row, "listed")) out.push_back(read_voice_presence(row));
    }
    return out;
}

VoicePresence read_voice_presence(const db::Row& row) {
    VoicePresence out;
    out.channel_id = i64_or(row, "channel_id");
    out.user_id = i32_or(row, "user_id");
    out.muted = bool_or(row, "muted");
    out.deafened = bool_or(row, "deafened");
    out.pseudo = str_or(row, "pseudo");
    // The avatar stays absent when there is none, while a missing pseudo becomes an empty string.
    out.avatar_url = opt_str_or_none(row, "avatar_url");
    out.joined = str_or(row, "joined_ts");
    out.last_heartbeat = str_or(row, "ping_ts");
    return out;
}

json voice_presence_json(const VoicePresence& presence) {
    return record_value(presence);
}

void require_group_member_strict(Ctx& ctx, std::string_view group_id, std::int32_t user_id) {
    if (!is_group_member(ctx, group_id, user_id)) fail(std::string(kNotGroupMemberStrict));
}

std::string require_voice_channel(Ctx& ctx, std::int64_t channel_id) {
    // The channel type is a late column of the channel table.
    ensure_channel_tables(ctx);
    auto row = db_step("SELECT channel", [&] { return ctx.db().query_one(kSelectChannel, channel_id); });
    if (!row) fail(std::string(kVoiceChannelNotFound));
    // A type that cannot be read counts as "text", so the channel is refused and not taken for a
    // voice one.
    if (str_or(*row, "channel_type", "text") != "voice") fail(std::string(kNotVoiceChannel));
    return str_or(*row, "group_id");
}

// The heartbeat runs it every few seconds: the channel, the membership and
// the room's rules come from one read, the sanction from a second.
std::string require_voice_room_access(Ctx& ctx, std::int64_t channel_id, std::int32_t user_id) {
    const auto facts = read_channel_entry(ctx, channel_id, user_id, ChannelUse::Voice);
    if (!facts) fail(std::string(kVoiceChannelNotFound));
    if (facts->channel_type != "voice") fail(std::string(kNotVoiceChannel));
    if (!facts->member) fail(std::string(kNotGroupMemberStrict));
    // The sanction needs the group found by the first read, and is only looked up for members: a
    // stranger is refused without the second read.
    if (has_active_sanction(ctx, "party", facts->group_id, user_id)) fail(kBannedFromVoice);
    require_channel_rules(ctx, *facts, user_id, ChannelUse::Voice);
    return facts->group_id;
}

}  // namespace qzn
