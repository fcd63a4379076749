#include "games/relay_sessions.hpp"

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
constexpr std::string_view kSelectQueueStatus =
    "SELECT status, session_id FROM minigame_mm_queue WHERE user_id = ? AND status IN ('waiting','matched') ORDER "
    "BY joined_at DESC, id DESC LIMIT 1";

json minigame_net_create(Ctx& ctx, const Args& a) {
    const auto caller = open_relay_game_call(ctx, a);
    auto conn = ctx.db().acquire();
    const auto id = open_code_session(*conn, kRelayCodeDraw, caller.user_id, caller.game_slug);
    return minigame_session_json(load_minigame_session(*conn, id, caller.user_id));
}

json minigame_net_leave(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto session_id = a.i64("sessionId");
    const auto user_id = require_session(ctx, token);
    ensure_minigame_net_tables(ctx);
    auto conn = ctx.db().acquire();
    require_relay_member(*conn, session_id, user_id);
    // Any status ends: leaving twice succeeds twice.
    db_step("UPDATE session ended", [&] { conn->exec(kEndSession, session_id); });
    return nullptr;
}

json minigame_net_push(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto session_id = a.i64("sessionId");
    const auto payload = a.str("payload");
    const auto user_id = require_session(ctx, token);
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

json minigame_net_pull(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto session_id = a.i64("sessionId");
    const auto user_id = require_session(ctx, token);
    ensure_minigame_net_tables(ctx);
    auto row = db_step("SELECT session", [&] { return ctx.db().query_one(kSelectPull, user_id, user_id, session_id); });
    if (!row) fail(kRelaySessionMissing);
    const auto session = minigame_session_from_row(*row, session_id, user_id);
    return json{{"session", minigame_session_json(session)},
                {"opponent_payload", text_or_null(*row, "opponent_payload")},
                {"opponent_updated_at", text_or_null(*row, "opponent_updated_at")}};
}

json minigame_net_status(Ctx& ctx, const Args& a) {
    const auto user_id = require_session(ctx, a);
    ensure_minigame_net_tables(ctx);
    auto conn = ctx.db().acquire();
    auto row = db_step("SELECT queue status", [&] { return conn->query_one(kSelectQueueStatus, user_id); });
    if (!row) return net_session_status_json({"idle", std::nullopt});
    const auto session_id = opt_i64_or_none(*row, "session_id");
    if (str_or(*row, "status", "waiting") != "matched" || !session_id)
        return net_session_status_json({"waiting", std::nullopt});
    return net_session_status_json({"matched", load_minigame_session(*conn, *session_id, user_id)});
}

json minigame_net_cancel(Ctx& ctx, const Args& a) {
    const auto user_id = require_session(ctx, a);
    ensure_minigame_net_tables(ctx);
    cancel_waiting_requests(*ctx.db().acquire(), user_id, "cancel queue");
    return nullptr;
}

}  // namespace

std::int64_t open_code_session(db::Connection& conn, const CodeDraw& draw, std::int32_t host_user,
                               std::string_view game_slug) {
    return insert_session_with_code(conn, draw, "INSERT code session", [&](const std::string& code) {
        return conn.exec(kInsertCodeSession, code, game_slug, host_user);
    });
}

const ModuleDescriptor& relay_sessions_module() {
    static constexpr CommandBinding kCommands[] = {
        {"minigame_net_create", minigame_net_create}, {"minigame_net_leave", minigame_net_leave},
        {"minigame_net_push", minigame_net_push},     {"minigame_net_pull", minigame_net_pull},
        {"minigame_net_status", minigame_net_status}, {"minigame_net_cancel", minigame_net_cancel},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_minigame_net_tables", ensure_minigame_net_tables}};
    static constexpr ModuleDescriptor kModule{"relay_sessions", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
