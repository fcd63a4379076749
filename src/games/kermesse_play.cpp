/*
 * Serves the polled view and the dice turn of a board game whose whole state is one JSON document
 * on the room row. A roll locks that row, reads the document, lets the rules change it in memory,
 * writes it back and commits, so two rolls in one room run one after the other. When the turn ends
 * the game, the prizes are paid before that same commit, so the closed room and the payments are
 * stored together. The state view reads the same document without a lock. The module descriptor at
 * the end binds these two commands next to the room kit's and the start and leave commands.
 */
#include "games/kermesse_play.hpp"

#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "games/common.hpp"
#include "games/kermesse_rooms.hpp"
#include "games/kermesse_store.hpp"
#include "market/gems.hpp"

namespace qzn::kermesse {

namespace {

constexpr std::string_view kSelectState = "SELECT state_json FROM kermesse_rooms WHERE id = ? LIMIT 1";
// FOR UPDATE holds the room row until the transaction ends; the turn checks rest on the document
// read under this lock.
constexpr std::string_view kLockRoom = "SELECT status, state_json FROM kermesse_rooms WHERE id = ? LIMIT 1 FOR UPDATE";
constexpr std::string_view kUpdateState = "UPDATE kermesse_rooms SET status = ?, state_json = ? WHERE id = ?";
constexpr std::string_view kSeatUser = "SELECT user_id FROM kermesse_members WHERE room_id = ? AND seat = ? LIMIT 1";
constexpr std::string_view kPayeeGems = "SELECT gems FROM users WHERE id = ? LIMIT 1";
// Together with the reference built in pay_prizes, this is the key that recognises a prize already
// paid; with another text, earlier payments would no longer be found.
constexpr std::string_view kPrizeReason = "kermesse_win";

// The caller's seat in the room, -1 without a row.
std::int32_t seat_of(db::Connection& conn, std::int64_t room_id, std::int32_t user_id) {
    return member_seat(conn, kRooms.rows, room_id, user_id).value_or(-1);
}

// Returns a state or does not return: a document the reader refuses becomes the command's failure,
// carrying the reader's own message.
GameState parse_or_fail(const std::string& text) {
    auto reading = read_state(text);
    if (!reading.state) fail("parse state: {}", reading.error);
    return std::move(*reading.state);
}

// Pays the prizes of a game that just ended, inside the turn's transaction:
// the payees' balance rows locked in ascending user id after the room row,
// each prize once per room and user.
void pay_prizes(db::Connection& tx, std::int64_t room_id, const std::vector<Prize>& prizes) {
    struct Payee {
        std::int32_t user_id;
        std::int32_t gems;
    };
    // Winners are gathered first and credited later, so that all their rows can be locked in one
    // call instead of one by one in ranking order.
    std::vector<Payee> payees;
    std::vector<std::int32_t> ids;
    for (const auto& prize : prizes) {
        auto row = db_step("SELECT gagnant", [&] { return tx.query_one(kSeatUser, room_id, prize.seat); });
        // A seat with no member row is skipped; the other prize is still paid.
        if (!row) continue;
        const auto user_id = i32_or(*row, "user_id", 0);
        payees.push_back({user_id, prize.gems});
        ids.push_back(user_id);
    }
    db_step("SELECT solde", [&] { lock_user_rows(tx, ids); });
    for (const auto& payee : payees) {
        // Room 12 and user 7 give "kermesse:12:7". A ledger line with this reference skips the
        // payment below.
        const auto ref = fmt::format("kermesse:{}:{}", room_id, payee.user_id);
        if (db_step("dedup ledger", [&] { return ledger_holds(tx, payee.user_id, kPrizeReason, ref); })) continue;
        // No account, or a balance that cannot grow: nothing to pay, and the
        // game still ends.
        auto balance = db_step("SELECT solde", [&] { return tx.query_one(kPayeeGems, payee.user_id); });
        // The prize is subtracted from the limit rather than added to the balance, so the test
        // itself cannot overflow: with a prize of 5, a balance of 2147483642 is still paid and
        // 2147483643 is not.
        if (!balance || balance->i64(0) > std::numeric_limits<std::int32_t>::max() - payee.gems) continue;
        credit_gems_in(tx, payee.user_id, payee.gems, kPrizeReason, ref);
    }
}

}  // namespace

StateView kermesse_state(Ctx& ctx, const Caller& me, const RoomIdArgs& r) {
    auto call = open_member_room(ctx, kRooms, r.room_id, me.user_id);
    const auto user_id = me.user_id;
    const auto room_id = call.room.id;
    const auto& room = call.room;
    auto& conn = call.conn;
    const auto my_seat = seat_of(*conn, room_id, user_id);
    auto row = db_step("SELECT state", [&] { return conn->query_one(kSelectState, room_id); });
    auto text = row ? opt_str_or_none(*row, "state_json") : std::nullopt;
    // A missing row and an empty column end alike here: the document is first written by the start
    // command.
    if (!text) fail("La partie n'a pas encore démarré.");
    const auto state = parse_or_fail(*text);
    return build_state_view(count_members(*conn, room, user_id), state, my_seat);
}

StateView kermesse_roll(Ctx& ctx, const Caller& me, const RoomIdArgs& r) {
    const auto room_id = r.room_id;
    const auto user_id = me.user_id;
    ensure_kermesse_tables(ctx);
    ensure_gems_tables(ctx);
    auto conn = ctx.db().acquire();
    const auto seat = seat_of(*conn, room_id, user_id);
    if (seat < 0) fail("Tu n'es pas dans cette partie.");
    // Declared outside the transaction's block because the reply is built from it after the
    // commit.
    GameState state;
    {
        auto tx = db_step("begin tx", [&] { return db::Transaction(*conn); });
        auto row = db_step("SELECT room", [&] { return tx->query_one(kLockRoom, room_id); });
        if (!row) fail(kRoomNotFound);
        // The status is kept twice, in the room's column and inside the document, and both must
        // say "playing" before the dice are rolled.
        if (str_or(*row, "status") != "playing") fail("La partie n'est pas en cours.");
        auto text = opt_str_or_none(*row, "state_json");
        if (!text) fail("État de partie manquant.");
        state = parse_or_fail(*text);
        if (state.status != "playing") fail("La partie est terminée.");
        if (state.current_turn_seat != seat) fail("Ce n'est pas ton tour.");
        // Changes `state` in place; the prize list is empty unless this turn ended the game.
        const auto prizes = play_turn(state, seat, kermesse_dice(ctx));
        const auto written = write_state(state);
        const std::string status = state.status == "done" ? "done" : "playing";
        db_step("UPDATE state", [&] { tx->exec(kUpdateState, status, written, room_id); });
        if (!prizes.empty()) pay_prizes(*tx, room_id, prizes);
        db_step("commit tx", [&] { tx.commit(); });
    }
    // The room is loaded again after the commit, so the reply to the last roll already shows it as
    // "done".
    const auto room = count_members(*conn, load_room(*conn, room_id), user_id);
    return build_state_view(room, state, seat);
}

}  // namespace qzn::kermesse

namespace qzn {

const ModuleDescriptor& kermesse_module() {
    using namespace kermesse;
    // These tables are static because the returned descriptor refers to them after the call. The
    // dice are installed as module state, which is where kermesse_roll gets them.
    static constexpr CommandBinding kCommands[] = {
        {.name = "kermesse_create", .fn = bind<room_create<kRooms>>(), .needs = Needs::Session},
        {.name = "kermesse_join", .fn = bind<room_join<kRooms>>(), .needs = Needs::Session},
        {.name = "kermesse_join_random", .fn = bind<room_join_random<kRooms>>(), .needs = Needs::Session},
        {.name = "kermesse_lobby", .fn = bind<room_lobby_of<GameLobby, kRooms>>(), .needs = Needs::Session},
        {.name = "kermesse_start", .fn = bind<kermesse_start>(), .needs = Needs::Session},
        {.name = "kermesse_leave", .fn = bind<kermesse_leave>(), .needs = Needs::Session},
        {.name = "kermesse_state", .fn = bind<kermesse_state>(), .needs = Needs::Session},
        {.name = "kermesse_roll", .fn = bind<kermesse_roll>(), .needs = Needs::Session},
    };
    static constexpr StateBinding kStates[] = {
        {"KermesseDice", install_kermesse_dice},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_kermesse_tables", ensure_kermesse_tables}};
    static constexpr ModuleDescriptor kModule{"kermesse", kCommands, kSteps, {}, kStates};
    return kModule;
}

}  // namespace qzn
