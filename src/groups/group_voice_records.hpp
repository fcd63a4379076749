#pragma once
// The tables of group voice rooms (who is in which room, and the signalling
// messages the members' clients exchange to connect peer to peer), the two
// records the voice commands answer, and the checks a member passes to be in
// a room. Sound never passes through the back end: it keeps the room's
// presence and carries the signalling as rows that the clients poll.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "core/args.hpp"
#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/json.hpp"
#include "core/records.hpp"

namespace qzn {

inline constexpr std::string_view kNotGroupMemberStrict = "Tu n'es pas membre de ce groupe.";
inline constexpr std::string_view kVoiceChannelNotFound = "Channel introuvable.";
inline constexpr std::string_view kNotVoiceChannel = "Channel non vocal.";

// A presence row whose heartbeat is older than this has left the room.
inline constexpr std::int32_t kVoicePresenceWindowSeconds = 45;

// Creates `group_voice_presence` and `group_voice_signals` once per process
// and database. A signals table with a column outside the expected seven
// (left by an older client) is dropped and created again, pending messages
// included. Fails with "group_voice_presence create: {e}" or
// "group_voice_signals create: {e}".
void ensure_group_voice_tables(Ctx& ctx);

// The arguments every voice room command shares, group or party: the room,
// then the token.
struct VoiceRoomArgs {
    std::int64_t channel_id = 0;
    SessionToken token;
};
constexpr std::string_view record_name(const VoiceRoomArgs*) {
    return "VoiceRoomArgs";
}
template <typename V, typename R>
requires same_record<R, VoiceRoomArgs>
void visit(V& v, R& r) {
    v.field("channelId", r.channel_id);
    v.field("token", r.token);
}

struct VoiceStateArgs {
    std::int64_t channel_id = 0;
    bool muted = false;
    bool deafened = false;
    SessionToken token;
};
constexpr std::string_view record_name(const VoiceStateArgs*) {
    return "VoiceStateArgs";
}
template <typename V, typename R>
requires same_record<R, VoiceStateArgs>
void visit(V& v, R& r) {
    v.field("channelId", r.channel_id);
    v.field("muted", r.muted);
    v.field("deafened", r.deafened);
    v.field("token", r.token);
}

// A signalling message for one peer of the room, then the token.
struct VoiceSignalArgs {
    std::int64_t channel_id = 0;
    std::int32_t to_user = 0;
    std::string kind;
    std::string payload;
    SessionToken token;
};
constexpr std::string_view record_name(const VoiceSignalArgs*) {
    return "VoiceSignalArgs";
}
template <typename V, typename R>
requires same_record<R, VoiceSignalArgs>
void visit(V& v, R& r) {
    v.field("channelId", r.channel_id);
    v.field("toUser", r.to_user);
    v.field("kind", r.kind);
    v.field("payload", r.payload);
    v.field("token", r.token);
}

// One participant of a voice room.
struct VoicePresence {
    std::int64_t channel_id = 0;
    std::int32_t user_id = 0;
    bool muted = false;
    bool deafened = false;
    std::string pseudo;
    std::optional<std::string> avatar_url;
    std::string joined;
    std::string last_heartbeat;
};
constexpr std::string_view record_name(const VoicePresence*) {
    return "VoicePresence";
}
template <typename V, typename R>
requires same_record<R, VoicePresence>
void visit(V& v, R& r) {
    v.field("channel_id", r.channel_id);
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("avatar_url", r.avatar_url);
    v.field("muted", r.muted);
    v.field("deafened", r.deafened);
    v.field("joined_at", r.joined);
    v.field("last_ping_at", r.last_heartbeat);
}

// Row reader: never fails, a column that cannot be read gives its neutral
// value. It reads `channel_id`, `user_id`, `muted`, `deafened`, `pseudo`,
// `avatar_url`, `joined_ts` and `ping_ts`.
VoicePresence read_voice_presence(const db::Row& row);

json voice_presence_json(const VoicePresence& presence);

// The statements of one room kind's presence table: `purge` takes the room
// and the window in seconds, `participants` the room (its columns as
// `read_voice_presence` reads them).
struct VoicePresenceQueries {
    std::string_view purge;
    std::string_view participants;
};
// Purges the room's rows whose heartbeat is older than the window (best
// effort), then answers who is in it; fails "SELECT voice presence: {e}".
std::vector<VoicePresence> voice_participants(Ctx& ctx, const VoicePresenceQueries& queries, std::int64_t room);
json list_voice_participants(Ctx& ctx, const VoicePresenceQueries& queries, std::int64_t room);

// The presences of a listing read that joins the room's presence rows (its
// `user_id` NULL when nobody is in the room) with a `stale` flag (the
// heartbeat is past the window) and a `listed` one (the account still
// exists): the rows that are neither stale nor unlisted, in order. `stale`
// tells whether the read met a stale row.
std::vector<VoicePresence> fresh_voice_presences(const db::Rows& rows, bool& stale);

// The statements that bring one room kind's two voice tables up:
// `count_foreign` counts the signals table's columns outside the seven it
// should have, `drop_signals` drops it when there are any.
struct VoiceTableStatements {
    std::string_view presence_table;
    std::string_view signals_table;
    std::string_view create_presence;
    std::string_view count_foreign;
    std::string_view drop_signals;
    std::string_view create_signals;
};
// Creates both tables once per process under the ensured name `name`,
// rebuilding a signals table that carries a foreign column; fails with
// "{presence_table} create: {e}" or "{signals_table} create: {e}".
void ensure_voice_room_tables(Ctx& ctx, std::string_view name, const VoiceTableStatements& statements);

// "Tu n'es pas membre de ce groupe." unless the user is a member; a failed
// read refuses too.
void require_group_member_strict(Ctx& ctx, std::string_view group_id, std::int32_t user_id);

// The group of a voice channel; fails with "Channel introuvable.",
// "SELECT channel: {e}" or "Channel non vocal.".
std::string require_voice_channel(Ctx& ctx, std::int64_t channel_id);

// Everything a member needs to be in a voice room, in this order: the
// channel is a voice channel, the user is a member of its group, has no
// voice ban ("party" sanction, platform-wide or of this group; a sanction
// that cannot be read bars), holds the voice capability of the channel and
// passes its settings (voice on, group role at or above the minimum).
// Answers the channel's group. Fails "Erreur base de données : {e}" when the
// channel cannot be read.
std::string require_voice_room_access(Ctx& ctx, std::int64_t channel_id, std::int32_t user_id);

}  // namespace qzn
