/*
 * Runs the session commands over two stores: the sessions table for who plays and the netstate
 * table for what each player last pushed. A game goes from create, through repeated pushes and
 * pulls by both players, to leave, which ends the session for both. A pull sees the last stored
 * state, not the ones before it. Status and cancel work on the caller's queue entries instead,
 * which the quick join writes.
 */
#include "games/relay_sessions.hpp"

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "games/relay_store.hpp"

namespace qzn {

namespace {

constexpr std::string_view kInsertCodeSession =
    "INSERT INTO minigame_sessions (code, game_slug, host_user, source, status) VALUES (?, ?, ?, 'code', 'open')";
constexpr std::string_view kEndSession = "UPDATE minigame_sessions SET status = 'ended' WHERE id = ?";
// The membership check and the write in one statement: a caller who is not
// one of the players selects no row and stores nothing.
constexpr std::string_view kUpsertState =
    "INSERT INTO minigame_netstate (session_id, user_id, payload) SELECT id, ?, ? FROM minigame_sessions WHERE id = "
    "? AND (host_user = ? OR guest_user = ?) ON DUPLICATE KEY UPDATE payload = VALUES(payload), updated_at = NOW()";
// The session and the opponent's latest state in one read.
const std::string kSelectPull = fmt::format(
    "SELECT {}, n.payload AS opponent_payload, DATE_FORMAT(n.updated_at, '%Y-%m-%dT%H:%i:%sZ') AS "
    "opponent_updated_at FROM {} LEFT JOIN minigame_netstate n ON n.session_id = s.id AND n.user_id = "
    "IF(s.host_user = ?, s.guest_user, s.host_user) WHERE s.id = ? LIMIT 1",
    kRelaySessionColumns, kRelaySessionFrom);
// Cancelled entries are left out, so a player who withdrew counts as having no request. The id
// settles the order of two entries of the same second, as joined_at holds whole seconds.
constexpr std::string_view kSelectQueueStatus =
    "SELECT status, session_id FROM minigame_mm_queue WHERE user_id = ? AND status IN ('waiting','matched') ORDER "
    "BY joined_at DESC, id DESC LIMIT 1";

MinigameSession minigame_net_create(Ctx& ctx, const Caller& me, const RelayGameArgs& r) {
    const auto game_slug = open_relay_game(ctx, r.game_slug);
    auto conn = ctx.db().acquire();
    const auto id = open_code_session(*conn, kRelayCodeDraw, me.user_id, game_slug);
    return load_minigame_session(*conn, id, me.user_id);
}

Nothing minigame_net_leave(Ctx& ctx, const Caller& me, const RelaySessionArgs& r) {
    const auto session_id = r.session_id;
    const auto user_id = me.user_id;
    ensure_minigame_net_tables(ctx);
    auto conn = ctx.db().acquire();
    // kEndSession filters by id alone, so this check is what keeps anyone but the two players from
    // ending the session.
    require_relay_member(*conn, session_id, user_id);
    // Any status ends: leaving twice succeeds twice.
    db_step("UPDATE session ended", [&] { conn->exec(kEndSession, session_id); });
    return nullptr;
}

struct PushArgs {
    SessionToken token;
    std::int64_t session_id = 0;
    std::string payload;
};
constexpr std::string_view record_name(const PushArgs*) {
    return "RelayPushArgs";
}
template <typename V, typename R>
requires same_record<R, PushArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("sessionId", r.session_id);
    v.field("payload", r.payload);
}

Nothing minigame_net_push(Ctx& ctx, const Caller& me, const PushArgs& r) {
    const auto session_id = r.session_id;
    const auto& payload = r.payload;
    const auto user_id = me.user_id;
    // size() counts bytes, not characters: 16384 bytes pass, 16385 fail, and an "é" counts as two.
    // The test comes first, so an oversized state costs no connection.
    if (payload.size() > kMaxRelayPayloadBytes) fail("Payload trop volumineux");
    ensure_minigame_net_tables(ctx);
    auto conn = ctx.db().acquire();
    const auto stored = db_step(
        "UPSERT netstate", [&] { return conn->exec(kUpsertState, user_id, payload, session_id, user_id, user_id); });
    // No row changed: the caller is no player, or pushed the same state again
    // within the same second.
    if (stored.affected_rows == 0) require_relay_member(*conn, session_id, user_id);
    return nullptr;
}

// The session and the opponent's latest state, when he pushed one.
struct NetPull {
    MinigameSession session;
    std::optional<std::string> opponent_payload;
    std::optional<std::string> opponent_updated_at;
};
constexpr std::string_view record_name(const NetPull*) {
    return "RelayPull";
}
// The order of the calls is the order of the keys in the text. RecordTextWriter writes an empty
// optional as null, so both opponent keys are present even before the opponent's first push.
template <typename V, typename R>
requires same_record<R, NetPull>
void visit(V& v, R& r) {
    v.field("session", r.session);
    v.field("opponent_payload", r.opponent_payload);
    v.field("opponent_updated_at", r.opponent_updated_at);
}

NetPull minigame_net_pull(Ctx& ctx, const Caller& me, const RelaySessionArgs& r) {
    const auto session_id = r.session_id;
    const auto user_id = me.user_id;
    ensure_minigame_net_tables(ctx);
    // The first user_id fills a placeholder inside the shared column and join text, the second the
    // IF that picks the opponent's state row. For a host without a guest the IF gives NULL, which
    // matches no row, and the LEFT JOIN still returns the session with empty opponent fields.
    auto row = db_step("SELECT session", [&] { return ctx.db().query_one(kSelectPull, user_id, user_id, session_id); });
    if (!row) fail(kRelaySessionMissing);
    // The query does not filter by membership; a caller who is not a player fails here.
    const auto session = minigame_session_from_row(*row, session_id, user_id);
    return NetPull{session, opt_str_or_none(*row, "opponent_payload"), opt_str_or_none(*row, "opponent_updated_at")};
}

NetSessionStatus minigame_net_status(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto user_id = me.user_id;
    ensure_minigame_net_tables(ctx);
    auto conn = ctx.db().acquire();
    auto row = db_step("SELECT queue status", [&] { return conn->query_one(kSelectQueueStatus, user_id); });
    if (!row) return {"idle", std::nullopt};
    const auto session_id = opt_i64_or_none(*row, "session_id");
    // An entry counts as matched only with a session to load: 'matched' with a NULL session_id is
    // still answered as "waiting".
    if (str_or(*row, "status", "waiting") != "matched" || !session_id) return {"waiting", std::nullopt};
    return {"matched", load_minigame_session(*conn, *session_id, user_id)};
}

Nothing minigame_net_cancel(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto user_id = me.user_id;
    ensure_minigame_net_tables(ctx);
    // Only entries still waiting change, so cancelling after a match keeps the match, and
    // cancelling with nothing queued succeeds. The temporary connection handle lives until the
    // call returns.
    cancel_waiting_requests(*ctx.db().acquire(), user_id, "cancel queue");
    return nullptr;
}

}  // namespace

// The tables must exist already; minigame_net_create gets that from open_relay_game. The lambda
// leaves out db_step, so that insert_session_with_code can label a failed insert itself.
std::int64_t open_code_session(db::Connection& conn, const CodeDraw& draw, std::int32_t host_user,
                               std::string_view game_slug) {
    return insert_session_with_code(conn, draw, "INSERT code session", [&](const std::string& code) {
        return conn.exec(kInsertCodeSession, code, game_slug, host_user);
    });
}

const ModuleDescriptor& relay_sessions_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "minigame_net_create", .fn = bind<minigame_net_create>(), .needs = Needs::Session},
        {.name = "minigame_net_leave", .fn = bind<minigame_net_leave>(), .needs = Needs::Session},
        {.name = "minigame_net_push", .fn = bind<minigame_net_push>(), .needs = Needs::Session},
        {.name = "minigame_net_pull", .fn = bind<minigame_net_pull>(), .needs = Needs::Session},
        {.name = "minigame_net_status", .fn = bind<minigame_net_status>(), .needs = Needs::Session},
        {.name = "minigame_net_cancel", .fn = bind<minigame_net_cancel>(), .needs = Needs::Session},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_minigame_net_tables", ensure_minigame_net_tables}};
    static constexpr ModuleDescriptor kModule{"relay_sessions", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
