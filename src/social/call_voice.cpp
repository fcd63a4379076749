#include "social/call_voice.hpp"

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"
#include "social/call_invites.hpp"
#include "social/voice_signals.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"calls"};

// A presence row whose heartbeat is older than this has left the call.
constexpr std::int32_t kPresenceWindowSeconds = 45;

constexpr std::string_view kPurgeStale =
    "DELETE FROM call_voice_presence WHERE call_session_id = ? AND last_ping_at < NOW() - INTERVAL ? SECOND";
constexpr std::string_view kSelectParticipants =
    "SELECT p.call_session_id, p.user_id, p.muted, p.deafened, DATE_FORMAT(p.joined_at, '%Y-%m-%dT%H:%i:%sZ') AS "
    "joined_ts, DATE_FORMAT(p.last_ping_at, '%Y-%m-%dT%H:%i:%sZ') AS ping_ts, u.username AS pseudo, u.avatar_url "
    "FROM call_voice_presence p JOIN users u ON u.id = p.user_id WHERE p.call_session_id = ? ORDER BY p.joined_at "
    "ASC";
constexpr std::string_view kPing =
    "UPDATE call_voice_presence SET last_ping_at = NOW() WHERE call_session_id = ? AND user_id = ?";
constexpr std::string_view kInsertLazy =
    "INSERT IGNORE INTO call_voice_presence (call_session_id, user_id, muted, deafened, joined_at, last_ping_at) "
    "VALUES (?, ?, 0, 0, NOW(), NOW())";
constexpr std::string_view kSetState =
    "UPDATE call_voice_presence SET muted = ?, deafened = ?, last_ping_at = NOW() WHERE call_session_id = ? AND "
    "user_id = ?";
constexpr std::string_view kInsertSignal =
    "INSERT INTO call_voice_signals (call_session_id, from_user, to_user, kind, payload, created_at) VALUES (?, ?, ?, "
    "?, ?, NOW())";
constexpr VoiceSignalQueries kSignalQueries{
    "DELETE FROM call_voice_signals WHERE call_session_id = ? AND created_at < NOW() - INTERVAL ? SECOND",
    "SELECT id, from_user, kind, payload, DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_ts FROM "
    "call_voice_signals WHERE call_session_id = ? AND to_user = ? ORDER BY id ASC LIMIT ?",
    "DELETE FROM call_voice_signals WHERE id IN (",
};

// The opening of the voice commands: the session, the party check, the
// pool, the tables, and a call that still rings or is accepted.
std::int32_t open_call_voice(Ctx& ctx, const Args& a, std::int64_t call_id) {
    const auto caller = require_session(ctx, a);
    require_call_party(call_id, caller);
    ctx.require_db();
    ensure_call_tables(ctx);
    require_live_call(ctx, call_id);
    return caller;
}

json call_presence_json(const db::Row& row) {
    json out = json::object();
    out["call_session_id"] = i64_or(row, "call_session_id");
    out["user_id"] = i32_or(row, "user_id");
    out["pseudo"] = str_or(row, "pseudo");
    out["avatar_url"] = text_or_null(row, "avatar_url");
    out["muted"] = bool_or(row, "muted");
    out["deafened"] = bool_or(row, "deafened");
    out["joined_at"] = str_or(row, "joined_ts");
    out["last_ping_at"] = str_or(row, "ping_ts");
    return out;
}

// Purges the call's stale rows, then answers who is in it.
json call_voice_participants(Ctx& ctx, std::int64_t call_id) {
    best_effort(kLog, "call presence purge", [&] { ctx.db().exec(kPurgeStale, call_id, kPresenceWindowSeconds); });
    auto rows = db_step("SELECT call presence", [&] { return ctx.db().query(kSelectParticipants, call_id); });
    json out = json::array();
    for (const auto& row : rows) out.push_back(call_presence_json(row));
    return out;
}

json call_voice_join(Ctx& ctx, const Args& a) {
    const auto call_id = a.i64("callSessionId");
    const auto caller = open_call_voice(ctx, a, call_id);
    upsert_call_presence(*ctx.db().acquire(), call_id, caller);
    return call_voice_participants(ctx, call_id);
}

json call_voice_list(Ctx& ctx, const Args& a) {
    const auto call_id = a.i64("callSessionId");
    open_call_voice(ctx, a, call_id);
    return call_voice_participants(ctx, call_id);
}

json call_voice_ping(Ctx& ctx, const Args& a) {
    const auto call_id = a.i64("callSessionId");
    const auto caller = open_call_voice(ctx, a, call_id);
    const auto refreshed = db_step("UPDATE call ping", [&] { return ctx.db().exec(kPing, call_id, caller); });
    if (refreshed.affected_rows == 0)
        best_effort(kLog, "call presence insert", [&] { ctx.db().exec(kInsertLazy, call_id, caller); });
    return nullptr;
}

json call_voice_set_state(Ctx& ctx, const Args& a) {
    const auto call_id = a.i64("callSessionId");
    const auto muted = a.boolean("muted");
    const auto deafened = a.boolean("deafened");
    const auto caller = open_call_voice(ctx, a, call_id);
    db_step("UPDATE call state", [&] { ctx.db().exec(kSetState, muted, deafened, call_id, caller); });
    return nullptr;
}

// Leaving is always allowed, also once the call has ended.
json call_voice_leave(Ctx& ctx, const Args& a) {
    end_call(ctx, a, a.i64("callSessionId"));
    return nullptr;
}

json call_voice_consume_signals(Ctx& ctx, const Args& a) {
    const auto call_id = a.i64("callSessionId");
    const auto caller = open_call_voice(ctx, a, call_id);
    return collect_voice_signals(ctx, kSignalQueries, "call signals", call_id, caller);
}

json call_voice_send_signal(Ctx& ctx, const Args& a) {
    const auto call_id = a.i64("callSessionId");
    const auto to_user = a.i32("toUser");
    const auto kind = a.str("kind");
    const auto payload = a.str("payload");
    const auto caller = require_session(ctx, a);
    if (to_user == caller) fail("Destinataire invalide.");
    require_call_party(call_id, caller);
    require_call_party(call_id, to_user);
    check_voice_signal(kind, payload);
    ctx.require_db();
    ensure_call_tables(ctx);
    require_live_call(ctx, call_id);
    db_step("INSERT call signal", [&] { ctx.db().exec(kInsertSignal, call_id, caller, to_user, kind, payload); });
    return nullptr;
}

}  // namespace

const ModuleDescriptor& call_voice_module() {
    static constexpr CommandBinding kCommands[] = {
        {"call_voice_join", call_voice_join},
        {"call_voice_list", call_voice_list},
        {"call_voice_ping", call_voice_ping},
        {"call_voice_set_state", call_voice_set_state},
        {"call_voice_leave", call_voice_leave},
        {"call_voice_consume_signals", call_voice_consume_signals},
        {"call_voice_send_signal", call_voice_send_signal},
    };
    static constexpr ModuleDescriptor kModule{"call_voice", kCommands};
    return kModule;
}

}  // namespace qzn
