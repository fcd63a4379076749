#pragma once
// What every mini-game shares: the room codes players type to meet, the card a
// player is shown with, and the rule every gem payment follows.
//
// Payments: a mini-game that moves gems does it in one transaction on one
// connection. It locks the payees' `users` rows first (`lock_user_rows`, in
// ascending id whatever their roles, so two settlements with swapped roles
// never wait on each other), then reads its once-only mark (a claim row or the
// ledger rows of a reason and reference) with a locking read, and only then
// writes the balances and ledger rows through market/gems. Two racing callers
// pay once.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/errors.hpp"
#include "core/records.hpp"

namespace qzn {

// The relay's and the rooms' codes: upper-case letters without I, L and O,
// digits without 0 and 1.
inline constexpr std::string_view kRoomCodeAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
// The quiz lobby keeps L in its codes.
inline constexpr std::string_view kQuizCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr std::size_t kRoomCodeLength = 6;

// `length` characters of `alphabet`, each drawn uniformly from the operating
// system's secure source (rejection sampling, no modulo bias).
std::string draw_code(std::string_view alphabet, std::size_t length);
// Six characters of kRoomCodeAlphabet / kQuizCodeAlphabet.
std::string generate_room_code();
std::string generate_quiz_code();

// The code a player typed: trimmed of Unicode white space, a to z raised,
// every other character kept. Fails with "Code manquant" when nothing is left.
// Answers nothing when the rest is not six characters of kRoomCodeAlphabet:
// such a text names no room, and is never sent to the database, whose
// accent-blind comparison would match "ab2cdé" with AB2CDE.
std::optional<std::string> read_typed_room_code(std::string_view typed);

// How a table's fresh code is drawn: the alphabet, the number of draws and the
// refusal once they are spent.
struct CodeDraw {
    std::string_view alphabet;
    int draws;
    std::string_view exhausted;  // e.g. "Impossible de générer un code unique, réessaie"
};

// Draws a code, asks `in_use(code)` (true discards it), then `insert(code)`.
// A duplicate-key failure of the insert (a code that the check let through,
// for instance one held only by an ended row under a unique key, or one taken
// by another client meanwhile) also discards the draw. Every draw, discarded
// by either way, counts against `draw.draws`; when they are spent the command
// fails with `draw.exhausted`. Answers what `insert` answers.
template <typename InUse, typename Insert>
auto insert_with_fresh_code(const CodeDraw& draw, InUse&& in_use, Insert&& insert) -> decltype(insert(std::string{})) {
    for (int i = 0; i < draw.draws; ++i) {
        std::string code = draw_code(draw.alphabet, kRoomCodeLength);
        if (in_use(code)) continue;
        try {
            return insert(code);
        } catch (const db::DbError& e) {
            if (!e.is_duplicate_key()) throw;
        }
    }
    fail("{}", draw.exhausted);
}

// What the screens show of a player.
struct PlayerCard {
    std::int32_t user_id = 0;
    std::string pseudo;                     // the user name, else "#" and the id
    std::optional<std::string> avatar_url;  // trimmed account avatar, else the newest profile's
};

// Never fails: a missing user, or a failing read, gives "#{id}" and no avatar.
PlayerCard load_player_card(db::Connection& conn, std::int32_t user_id);
// The same card for a list read in one statement: the query LEFT JOINs
// `users` as `u` and selects kPlayerCardColumns; a row without a user gives
// "#{id}" and no avatar.
inline constexpr std::string_view kPlayerCardColumns =
    "u.username AS card_pseudo, COALESCE(NULLIF(TRIM(u.avatar_url), ''), (SELECT up.avatar FROM user_profiles up "
    "WHERE up.user_id = u.id ORDER BY up.updated_at DESC, up.id DESC LIMIT 1)) AS card_avatar_url";
PlayerCard player_card_from_row(const db::Row& row, std::int32_t user_id);
PlayerCard load_player_card(Ctx& ctx, std::int32_t user_id);

// Locks the `users` rows of `user_ids` (duplicates and ids below 1 dropped) in
// ascending id inside the caller's open transaction. Missing rows lock nothing.
void lock_user_rows(db::Connection& tx, std::vector<std::int32_t> user_ids);

// True when the ledger already holds a row of `user_id`, `reason` and
// `ref_id`, read with a locking read inside `tx` (along the ledger's
// user-reason-reference index): the once-only check of payments keyed by the
// ledger. Call it after `lock_user_rows`.
bool ledger_holds(db::Connection& tx, std::int32_t user_id, std::string_view reason, std::string_view ref_id);

// The arguments of the room games' commands on one room: the token, then the
// room (the session is checked once both are read).
struct RoomIdArgs {
    SessionToken token;
    std::int64_t room_id = 0;
};
constexpr std::string_view record_name(const RoomIdArgs*) {
    return "RoomIdArgs";
}
template <typename V, typename R>
requires same_record<R, RoomIdArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("roomId", r.room_id);
}

// The arguments of joining a room by the code a player typed.
struct RoomCodeArgs {
    SessionToken token;
    std::string code;
};
constexpr std::string_view record_name(const RoomCodeArgs*) {
    return "RoomCodeArgs";
}
template <typename V, typename R>
requires same_record<R, RoomCodeArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("code", r.code);
}

}  // namespace qzn
