/*
 * Runs the voice session of a one-to-one call: who is in it, their muted and deafened state, and
 * the signals the two clients send each other through the database. Commands other than leaving
 * demand a call that is still ringing or accepted, so ending the invitation closes the session for
 * both users. Presence lives by its heartbeat: joining, pinging and setting the state renew it,
 * and reading the participants first deletes the rows that have gone silent. Signals are rows
 * addressed to one user, stored by the sender's command and collected by the recipient's next
 * poll. The tables, the party check and the hang-up come from call_invites.
 */
#include "social/call_voice.hpp"

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"
#include "social/call_invites.hpp"
#include "social/voice_signals.hpp"

namespace qzn {

namespace {

// The same tag as in call_invites, so both halves of a call log under one name.
constexpr Logger kLog{"calls"};

// A presence row whose heartbeat is older than this has left the call.
constexpr std::int32_t kPresenceWindowSeconds = 45;

// Limited to one call, so silent rows of other calls stay until their own participants are read.
// With the window of 45 seconds, a last ping at 12:00:00 still counts at 12:00:45 and is purged at
// 12:00:46.
constexpr std::string_view kPurgeStale =
    "DELETE FROM call_voice_presence WHERE call_session_id = ? AND last_ping_at < NOW() - INTERVAL ? SECOND";
// The heartbeat is not filtered here, which is why the purge runs first. The inner join leaves out
// a row whose user no longer exists. The `Z` in the times is literal text: nothing is converted,
// so they are UTC only if the database session is.
constexpr std::string_view kSelectParticipants =
    "SELECT p.call_session_id, p.user_id, p.muted, p.deafened, DATE_FORMAT(p.joined_at, '%Y-%m-%dT%H:%i:%sZ') AS "
    "joined_ts, DATE_FORMAT(p.last_ping_at, '%Y-%m-%dT%H:%i:%sZ') AS ping_ts, u.username AS pseudo, u.avatar_url "
    "FROM call_voice_presence p JOIN users u ON u.id = p.user_id WHERE p.call_session_id = ? ORDER BY p.joined_at "
    "ASC";
constexpr std::string_view kPing =
    "UPDATE call_voice_presence SET last_ping_at = NOW() WHERE call_session_id = ? AND user_id = ?";
// IGNORE leaves a row that is already there untouched, with its muted and deafened flags.
constexpr std::string_view kInsertLazy =
    "INSERT IGNORE INTO call_voice_presence (call_session_id, user_id, muted, deafened, joined_at, last_ping_at) "
    "VALUES (?, ?, 0, 0, NOW(), NOW())";
// Counts as a heartbeat too, but creates no row: for a user who is not in the session it changes
// nothing.
constexpr std::string_view kSetState =
    "UPDATE call_voice_presence SET muted = ?, deafened = ?, last_ping_at = NOW() WHERE call_session_id = ? AND "
    "user_id = ?";
constexpr std::string_view kInsertSignal =
    "INSERT INTO call_voice_signals (call_session_id, from_user, to_user, kind, payload, created_at) VALUES (?, ?, ?, "
    "?, ?, NOW())";
// The order is positional: purge, read, delete. The last text stops at an open parenthesis because
// the list of ids has to be appended to it. The read takes the oldest ids first, so signals arrive
// in the order they were stored even when the limit splits them over several polls.
constexpr VoiceSignalQueries kSignalQueries{
    "DELETE FROM call_voice_signals WHERE call_session_id = ? AND created_at < NOW() - INTERVAL ? SECOND",
    "SELECT id, from_user, kind, payload, DATE_FORMAT(created_at, '%Y-%m-%dT%H:%i:%sZ') AS created_ts FROM "
    "call_voice_signals WHERE call_session_id = ? AND to_user = ? ORDER BY id ASC LIMIT ?",
    "DELETE FROM call_voice_signals WHERE id IN (",
};

// Both flags are sent each time; there is no way to change one and leave the other as it is.
struct CallVoiceStateArgs {
    std::int64_t call_session_id = 0;
    bool muted = false;
    bool deafened = false;
    SessionToken token;
};
constexpr std::string_view record_name(const CallVoiceStateArgs*) {
    return "CallVoiceStateArgs";
}
template <typename V, typename R>
requires same_record<R, CallVoiceStateArgs>
void visit(V& v, R& r) {
    v.field("callSessionId", r.call_session_id);
    v.field("muted", r.muted);
    v.field("deafened", r.deafened);
    v.field("token", r.token);
}

struct CallVoiceSignalArgs {
    // The sender is not an argument: it is taken from the session, so a client cannot name another
    // user as the origin.
    std::int64_t call_session_id = 0;
    std::int32_t to_user = 0;
    std::string kind;
    std::string payload;
    SessionToken token;
};
constexpr std::string_view record_name(const CallVoiceSignalArgs*) {
    return "CallVoiceSignalArgs";
}
template <typename V, typename R>
requires same_record<R, CallVoiceSignalArgs>
void visit(V& v, R& r) {
    v.field("callSessionId", r.call_session_id);
    v.field("toUser", r.to_user);
    v.field("kind", r.kind);
    v.field("payload", r.payload);
    v.field("token", r.token);
}

// One user in a call's voice session.
struct CallParticipant {
    std::int64_t call_session_id = 0;
    std::int32_t user_id = 0;
    std::string pseudo;
    std::optional<std::string> avatar_url;
    bool muted = false;
    bool deafened = false;
    std::string joined_at;
    std::string last_ping_at;
};
constexpr std::string_view record_name(const CallParticipant*) {
    return "CallParticipant";
}
template <typename V, typename R>
requires same_record<R, CallParticipant>
void visit(V& v, R& r) {
    v.field("call_session_id", r.call_session_id);
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("avatar_url", r.avatar_url);
    v.field("muted", r.muted);
    v.field("deafened", r.deafened);
    v.field("joined_at", r.joined_at);
    v.field("last_ping_at", r.last_ping_at);
}

// What the voice commands check once the session is known: the party
// check, the pool, the tables, and a call that still rings or is accepted.
void open_call_voice(Ctx& ctx, std::int64_t call_id, std::int32_t caller) {
    // Also creates the call tables, which require_live_call reads without creating them; the order
    // cannot be swapped.
    open_call(ctx, call_id, caller);
    require_live_call(ctx, call_id);
}

// Purges the call's stale rows, then answers who is in it.
std::vector<CallParticipant> call_voice_participants(Ctx& ctx, std::int64_t call_id) {
    // Best effort: if the purge fails, the list is still answered and may show a user who has gone
    // silent.
    best_effort(kLog, "call presence purge", [&] { ctx.db().exec(kPurgeStale, call_id, kPresenceWindowSeconds); });
    auto rows = db_step("SELECT call presence", [&] { return ctx.db().query(kSelectParticipants, call_id); });
    std::vector<CallParticipant> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        // The values follow the order of CallParticipant's fields; the two times come from the
        // formatted aliases `joined_ts` and `ping_ts`.
        out.push_back(CallParticipant{i64_or(row, "call_session_id"), i32_or(row, "user_id"), str_or(row, "pseudo"),
                                      opt_str_or_none(row, "avatar_url"), bool_or(row, "muted"),
                                      bool_or(row, "deafened"), str_or(row, "joined_ts"), str_or(row, "ping_ts")});
    }
    return out;
}

std::vector<CallParticipant> call_voice_join(Ctx& ctx, const Caller& me, const CallSessionArgs& r) {
    const auto call_id = r.call_session_id;
    const auto caller = me.user_id;
    open_call_voice(ctx, call_id, caller);
    // Written before the list is read, so the caller appears in the answer, and with a fresh
    // heartbeat that the purge passes over. Joining again keeps the flags and the join time.
    upsert_call_presence(*ctx.db().acquire(), call_id, caller);
    return call_voice_participants(ctx, call_id);
}

std::vector<CallParticipant> call_voice_list(Ctx& ctx, const Caller& me, const CallSessionArgs& r) {
    const auto call_id = r.call_session_id;
    open_call_voice(ctx, call_id, me.user_id);
    // Reading the list does not renew the caller's own heartbeat: a client that lists but never
    // pings is purged like any other.
    return call_voice_participants(ctx, call_id);
}

Nothing call_voice_ping(Ctx& ctx, const Caller& me, const CallSessionArgs& r) {
    const auto call_id = r.call_session_id;
    const auto caller = me.user_id;
    open_call_voice(ctx, call_id, caller);
    const auto refreshed = db_step("UPDATE call ping", [&] { return ctx.db().exec(kPing, call_id, caller); });
    // Zero rows usually means that the user was purged or never joined, and the insert puts them
    // in with both flags off. If the database counts only changed rows, a second ping within the
    // same second gives zero as well; the row then exists and INSERT IGNORE leaves it alone.
    if (refreshed.affected_rows == 0)
        best_effort(kLog, "call presence insert", [&] { ctx.db().exec(kInsertLazy, call_id, caller); });
    return nullptr;
}

Nothing call_voice_set_state(Ctx& ctx, const Caller& me, const CallVoiceStateArgs& r) {
    const auto call_id = r.call_session_id;
    const auto muted = r.muted;
    const auto deafened = r.deafened;
    const auto caller = me.user_id;
    open_call_voice(ctx, call_id, caller);
    // The flags are bound first and the key after them, in the order of the statement's
    // placeholders.
    db_step("UPDATE call state", [&] { ctx.db().exec(kSetState, muted, deafened, call_id, caller); });
    return nullptr;
}

// Leaving is always allowed, also once the call has ended.
Nothing call_voice_leave(Ctx& ctx, const Caller& me, const CallSessionArgs& r) {
    // Goes through end_call, which makes the party check but does not ask for a live call. It also
    // ends the invitation, so one user leaving closes the call for the other.
    end_call(ctx, r.call_session_id, me.user_id);
    return nullptr;
}

std::vector<VoiceSignal> call_voice_consume_signals(Ctx& ctx, const Caller& me, const CallSessionArgs& r) {
    const auto call_id = r.call_session_id;
    const auto caller = me.user_id;
    open_call_voice(ctx, call_id, caller);
    // The call and the caller fill the read's `call_session_id` and `to_user`, so users collect
    // only what was addressed to them.
    return collect_voice_signal_records(ctx, kSignalQueries, "call signals", call_id, caller);
}

Nothing call_voice_send_signal(Ctx& ctx, const Caller& me, const CallVoiceSignalArgs& r) {
    const auto call_id = r.call_session_id;
    const auto to_user = r.to_user;
    const auto& kind = r.kind;
    const auto& payload = r.payload;
    const auto caller = me.user_id;
    // Needed beside the two party checks below, which the caller's own id would pass. Together the
    // three leave one possible recipient, the other user of the pair.
    if (to_user == caller) fail("Destinataire invalide.");
    require_call_party(call_id, caller);
    require_call_party(call_id, to_user);
    // Kind and payload are checked before the database is used, so a refused signal costs no
    // query.
    check_voice_signal(kind, payload);
    ctx.require_db();
    // The steps of open_call_voice written out, as the party checks have already been made; the
    // tables again come before the live check.
    ensure_call_tables(ctx);
    require_live_call(ctx, call_id);
    // Neither user needs a presence row: a signal can be stored before the other has joined and
    // waits there until collected or purged.
    db_step("INSERT call signal", [&] { ctx.db().exec(kInsertSignal, call_id, caller, to_user, kind, payload); });
    return nullptr;
}

}  // namespace

const ModuleDescriptor& call_voice_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "call_voice_join", .fn = bind<call_voice_join>(), .needs = Needs::Session},
        {.name = "call_voice_list", .fn = bind<call_voice_list>(), .needs = Needs::Session},
        {.name = "call_voice_ping", .fn = bind<call_voice_ping>(), .needs = Needs::Session},
        {.name = "call_voice_set_state", .fn = bind<call_voice_set_state>(), .needs = Needs::Session},
        {.name = "call_voice_leave", .fn = bind<call_voice_leave>(), .needs = Needs::Session},
        {.name = "call_voice_consume_signals", .fn = bind<call_voice_consume_signals>(), .needs = Needs::Session},
        {.name = "call_voice_send_signal", .fn = bind<call_voice_send_signal>(), .needs = Needs::Session},
    };
    // Registers no schema step: the tables are created by call_invites, and each command here also
    // ensures them before its first query.
    static constexpr ModuleDescriptor kModule{"call_voice", kCommands};
    return kModule;
}

}  // namespace qzn
