#pragma once
// The two-player relay's store: sessions that two players of a mini-game
// meet in, the quick-join queue, the latest game state of each player, and
// the once-only rows of duel settlements and quiz-theme rewards. The tables
// are made once per process by the relay's commands themselves, not by the
// shared bring-up.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/args.hpp"
#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/json.hpp"
#include "core/records.hpp"
#include "games/common.hpp"

namespace qzn {

inline constexpr const char* kRelaySessionMissing = "Session introuvable";
inline constexpr const char* kRelayNotMember = "Tu n'es pas dans cette partie.";
inline constexpr const char* kRelayBadGame = "Jeu invalide (alphanumérique, max 64 caractères)";

// One session as one of its two players sees it.
struct MinigameSession {
    std::int64_t id = 0;
    std::string code;
    std::string game_slug;
    std::string role;  // "host" or "guest"
    std::int32_t host_user = 0;
    std::optional<std::int32_t> guest_user;
    std::optional<std::int32_t> opponent_id;
    std::optional<std::string> opponent_pseudo;
    std::string status;  // open, active, ended
    std::string source;  // code, matchmaking
};
constexpr std::string_view record_name(const MinigameSession*) {
    return "MinigameSession";
}
template <typename V, typename R>
requires same_record<R, MinigameSession>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("code", r.code);
    v.field("game_slug", r.game_slug);
    v.field("role", r.role);
    v.field("host_user", r.host_user);
    v.field("guest_user", r.guest_user);
    v.field("opponent_id", r.opponent_id);
    v.field("opponent_pseudo", r.opponent_pseudo);
    v.field("status", r.status);
    v.field("source", r.source);
}

// The answer of the quick-join queue: idle, waiting or matched (with the
// session).
struct NetSessionStatus {
    std::string status;
    std::optional<MinigameSession> session;
};
constexpr std::string_view record_name(const NetSessionStatus*) {
    return "NetSessionStatus";
}
template <typename V, typename R>
requires same_record<R, NetSessionStatus>
void visit(V& v, R& r) {
    v.field("status", r.status);
    v.field("session", r.session);
}

// The answer of a duel settlement.
struct WagerSettlement {
    bool settled = false;
    std::int32_t stake = 0;
    std::int32_t loser_paid = 0;
    std::int32_t quenzo_topup = 0;
    std::int32_t loser_balance = 0;
    std::int32_t winner_id = 0;
};
constexpr std::string_view record_name(const WagerSettlement*) {
    return "WagerSettlement";
}
template <typename V, typename R>
requires same_record<R, WagerSettlement>
void visit(V& v, R& r) {
    v.field("settled", r.settled);
    v.field("stake", r.stake);
    v.field("loser_paid", r.loser_paid);
    v.field("quenzo_topup", r.quenzo_topup);
    v.field("loser_balance", r.loser_balance);
    v.field("winner_id", r.winner_id);
}

// The answer of a quiz-theme author reward.
struct ThemeRewardResult {
    bool rewarded = false;
    std::int32_t author_id = 0;
    std::int32_t amount = 0;
};
constexpr std::string_view record_name(const ThemeRewardResult*) {
    return "ThemeRewardResult";
}
template <typename V, typename R>
requires same_record<R, ThemeRewardResult>
void visit(V& v, R& r) {
    v.field("rewarded", r.rewarded);
    v.field("author_id", r.author_id);
    v.field("amount", r.amount);
}

// The arguments of a command on one session: the token, then the session
// (checked once both are read).
struct RelaySessionArgs {
    SessionToken token;
    std::int64_t session_id = 0;
};
constexpr std::string_view record_name(const RelaySessionArgs*) {
    return "RelaySessionArgs";
}
template <typename V, typename R>
requires same_record<R, RelaySessionArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("sessionId", r.session_id);
}

// The session's JSON value (keys in the order of the record above).
json minigame_session_json(const MinigameSession& session);

// Creates the five relay tables once per process; fails with
// "{table} create: {e}" for the first table that cannot be made.
void ensure_minigame_net_tables(Ctx& ctx);

// The session `session_id` as `user_id` sees it, with the opponent's name,
// read in one statement; fails with "Session introuvable", "Tu n'es pas dans
// cette partie." or "SELECT session: {e}". Takes no lock.
MinigameSession load_minigame_session(db::Connection& conn, std::int64_t session_id, std::int32_t user_id);
MinigameSession load_minigame_session(Ctx& ctx, std::int64_t session_id, std::int32_t user_id);

// The session's columns and tables as the loaders read them, with the
// opponent's account joined (its `?` is the caller), for queries that read
// more of the session in the same statement: "SELECT {columns} FROM {from}".
// The opponent is the guest for the host and the host for anyone else;
// membership is checked on the row afterwards.
inline constexpr std::string_view kRelaySessionColumns =
    "s.id, s.code, s.game_slug, s.host_user, s.guest_user, s.source, s.status, u.username AS opponent_pseudo";
inline constexpr std::string_view kRelaySessionFrom =
    "minigame_sessions s LEFT JOIN users u ON u.id = IF(s.host_user = ?, s.guest_user, s.host_user)";
// Builds the caller's view from a row read with those columns.
// Fails with "Tu n'es pas dans cette partie." when the caller is neither player.
MinigameSession minigame_session_from_row(const db::Row& row, std::int64_t session_id, std::int32_t user_id);

// The arguments of a command on one game: the token, then the game's slug
// (the session is checked once both are read).
struct RelayGameArgs {
    SessionToken token;
    std::string game_slug;
};
constexpr std::string_view record_name(const RelayGameArgs*) {
    return "RelayGameArgs";
}
template <typename V, typename R>
requires same_record<R, RelayGameArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("gameSlug", r.game_slug);
}

// The game of such a command, once the session is checked: cleaned (trimmed,
// lower case) or refused with "Jeu invalide (alphanumérique, max 64
// caractères)", then the tables made.
std::string open_relay_game(Ctx& ctx, std::string_view raw_slug);

// Withdraws every waiting quick-join request of the player; fails with
// "{label}: {e}".
void cancel_waiting_requests(db::Connection& conn, std::int32_t user_id, std::string_view label);

// The relay's room codes: six characters, checked against every session row
// (ended ones keep their code under the unique index), at most 12 draws.
inline constexpr CodeDraw kRelayCodeDraw{kRoomCodeAlphabet, 12, "Impossible de générer un code unique, réessaie"};

// Inserts a session with a fresh code drawn by `draw`: `insert(code)` runs
// the INSERT; a database failure other than a taken code fails with
// "{insert_label}: {e}". Answers the new session's id.
std::int64_t insert_session_with_code(db::Connection& conn, const CodeDraw& draw, std::string_view insert_label,
                                      const std::function<db::ExecResult(const std::string&)>& insert);

// Fails with "Session introuvable" or "Tu n'es pas dans cette partie." unless
// `user_id` is one of the session's players ("SELECT session: {e}" when the
// read fails).
void require_relay_member(db::Connection& conn, std::int64_t session_id, std::int32_t user_id);

}  // namespace qzn
