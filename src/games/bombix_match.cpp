/*
 * Connects a match held in this process's memory with the database rows the other players use.
 * Their inputs arrive as rows, the host's own input goes straight into the match, and pictures go
 * out as one numbered snapshot per room. The host's input and poll work on the match inside a
 * callback given to `with` and copy what they need into a HostStep, so publication and payment run
 * after the callback has returned. Both also report an end not yet paid, so a payment that failed
 * is tried again by the next of these calls.
 */
#include "games/bombix_match.hpp"

#include <algorithm>
#include <vector>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "games/bombix_fields.hpp"
#include "games/bombix_map.hpp"
#include "games/bombix_rooms.hpp"
#include "games/bombix_sim.hpp"
#include "games/bombix_store.hpp"
#include "games/common.hpp"
#include "market/gems.hpp"

namespace qzn::bombix {

namespace {

constexpr std::int32_t kPrize = 3;
// With the reference "bombix:" plus the room id, this text is what the ledger is searched for.
// Changing it would hide earlier payments from that check.
constexpr std::string_view kPrizeReason = "bombix_win";

// The room row is locked first, so two starts of one room cannot both read it as open. Members who
// joined at the same instant are ordered by user id, which keeps the order definite, and the purge
// keeps inputs stored earlier out of the new match.
constexpr RoomStart kStart{
    .lock_room = "SELECT id, code, host_user, status, biome FROM bombix_rooms WHERE id = ? LIMIT 1 FOR UPDATE",
    .select_members = "SELECT user_id FROM bombix_members WHERE room_id = ? ORDER BY joined_at ASC, user_id ASC",
    .set_seat = "UPDATE bombix_members SET seat = ? WHERE room_id = ? AND user_id = ?",
    .mark_playing = "UPDATE bombix_rooms SET status = 'playing' WHERE id = ?",
    .purge_inputs = "DELETE FROM bombix_inputs WHERE room_id = ?",
    .min_players = kMinPlayers,
    .max_players = kRoomCapacity};
// The order of the two assignments matters: MySQL evaluates them from left to right, so `snapshot`
// must be decided while `seq` still holds the stored number. With 7 stored, a late picture 6
// changes nothing, while 8 replaces both columns.
constexpr RoomSnapshots kSnapshots{
    "INSERT INTO bombix_gamestate (room_id, snapshot, seq) VALUES (?, ?, ?) ON DUPLICATE KEY UPDATE snapshot = "
    "IF(VALUES(seq) > seq, VALUES(snapshot), snapshot), seq = GREATEST(seq, VALUES(seq))",
    "SELECT snapshot FROM bombix_gamestate WHERE room_id = ? LIMIT 1"};
// A pending bomb request stays pending against later inputs without one.
constexpr std::string_view kUpsertInput =
    "INSERT INTO bombix_inputs (room_id, seat, dir, drop_bomb, seq) VALUES (?, ?, ?, ?, 1) ON DUPLICATE KEY UPDATE "
    "dir = VALUES(dir), drop_bomb = GREATEST(drop_bomb, VALUES(drop_bomb)), seq = seq + 1";
// The seat left out is the host's own, whose input never passes through this table.
constexpr std::string_view kSelectInputs =
    "SELECT seat, dir, drop_bomb, seq FROM bombix_inputs WHERE room_id = ? AND seat <> ?";
// Claims a bomb request as read: an input stored since has another counter
// and keeps its request for the next poll.
constexpr std::string_view kClaimBomb =
    "UPDATE bombix_inputs SET drop_bomb = 0 WHERE room_id = ? AND seat = ? AND seq = ? AND drop_bomb = 1";
constexpr std::string_view kSelectWinner = "SELECT user_id FROM bombix_members WHERE room_id = ? AND seat = ? LIMIT 1";
// The winner's balance row, locked before the ledger is read (the payment
// rule of every mini-game).
constexpr std::string_view kLockWinnerAccount = "SELECT id FROM users WHERE id = ? FOR UPDATE";
// The status condition makes a repeated close change no row.
constexpr std::string_view kRoomDoneIfPlaying =
    "UPDATE bombix_rooms SET status = 'done' WHERE id = ? AND status = 'playing'";

constexpr const char* kNoMatch = "Partie introuvable ou terminée.";

BombixMatches& matches(Ctx& ctx) {
    return ctx.state<BombixMatches>();
}

// Closes the room and pays its winner 3 gems once, in one transaction: the
// winner's balance row is locked before the ledger is read, so two polls of
// the same end pay once. A draw, a winning seat without a member or a winner
// without an account pays nobody.
void pay_prize(Ctx& ctx, db::Connection& conn, std::int64_t room_id, std::optional<std::int32_t> winner_seat) {
    // Stays ahead of the transaction, because a table definition run inside one would commit it
    // implicitly in MySQL.
    ensure_gems_tables(ctx);
    const auto ref = "bombix:" + std::to_string(room_id);
    auto tx = db_step("begin tx", [&] { return db::Transaction(conn); });
    if (winner_seat) {
        auto row = db_step("SELECT gagnant", [&] { return tx->query_one(kSelectWinner, room_id, *winner_seat); });
        if (row) {
            const auto winner = i32_or(*row, "user_id", 0);
            // An account gone since the start has nobody to pay: the room
            // still closes, rather than every later poll failing on it.
            const auto account = db_step("SELECT solde", [&] { return tx->query_one(kLockWinnerAccount, winner); });
            if (account) {
                // The winner's row lock is already held here, so a second payment of the same room
                // waits and then finds the first one's entry.
                const auto paid = db_step("dedup ledger", [&] { return ledger_holds(*tx, winner, kPrizeReason, ref); });
                if (!paid) credit_gems_in(*tx, winner, kPrize, kPrizeReason, ref);
            }
        }
    }
    // The close shares the transaction with the credit: if a step throws before the commit,
    // neither is kept, and `settle` does not reach the line that marks the match paid.
    db_step("UPDATE room done", [&] { tx->exec(kRoomDoneIfPlaying, room_id); });
    db_step("commit tx", [&] { tx.commit(); });
}

// What a host call found of its match.
struct HostStep {
    bool found = false;
    std::optional<GameStateDTO> state;  // when rendered
    std::int64_t seq = 0;
    bool pay = false;  // finished, not yet paid
    std::optional<std::int32_t> winner_seat;
};

// The end is paid by every host call until a payment committed; only then is
// the match marked paid. Two overlapping calls may both pay: the ledger
// check inside the payment lets one through.
void settle(Ctx& ctx, db::Connection& conn, std::int64_t room_id, const HostStep& step) {
    if (!step.pay) return;
    pay_prize(ctx, conn, room_id, step.winner_seat);
    matches(ctx).with(room_id, [](HostedMatch& hosted) { hosted.match.prize_claimed = true; });
}

// Copies the end out of the match while the callback still has it. An empty `winner_seat` with
// `pay` set is a draw: the room is closed and nobody is credited.
void note_end(const BombixMatch& match, HostStep& step) {
    step.pay = match.finished && !match.prize_claimed;
    step.winner_seat = match.winner_seat;
}

// The rows are settled by `start_room` before a match exists in memory, so a refused start leaves
// `BombixMatches` as it was. The match is then opened, rendered, stored and published in that
// order.
RoomDTO bombix_start(Ctx& ctx, const Caller& me, const RoomIdArgs& r) {
    const auto room_id = r.room_id;
    const auto user_id = me.user_id;
    ensure_bombix_tables(ctx);
    auto conn = ctx.db().acquire();
    const auto [row, seats] = start_room(*conn, kStart, room_id, user_id);
    const RoomRow room{i64_or(row, "id", room_id), str_or(row, "code"), i32_or(row, "host_user", 0), "playing",
                       str_or(row, "biome", "classic")};
    const auto now = bombix_now(ctx);
    auto hosted = std::make_unique<HostedMatch>();
    hosted->match = bombix_open_match(seats, room.biome, now, bombix_os_seed());
    hosted->seq = 1;
    // Taken before `hosted` is moved away on the next statement. Seat -1 belongs to no player, so
    // this first picture marks anyone standing on a bush as hidden; member polls work the flags
    // out again for their own seat.
    const auto snapshot = record_text(bombix_render(hosted->match, -1));
    matches(ctx).put(room_id, std::move(hosted));
    // The number equals `hosted->seq`, so the host's first poll publishes 2 and replaces this
    // picture.
    publish_snapshot(*conn, kSnapshots, room_id, snapshot, 1, "seed gamestate");
    return RoomDTO{
        room.id, room.code, room.host_user, room.status, room.biome, true, static_cast<std::int32_t>(seats.size())};
}

// `dir` may hold any text: only "up", "down", "left" and "right" move a player, and anything else,
// such as "none", stands still.
struct InputArgs {
    SessionToken token;
    std::int64_t room_id = 0;
    std::string dir;
    bool drop_bomb = false;
};
constexpr std::string_view record_name(const InputArgs*) {
    return "BombixInputArgs";
}
template <typename V, typename R>
requires same_record<R, InputArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("roomId", r.room_id);
    v.field("dir", r.dir);
    v.field("dropBomb", r.drop_bomb);
}

// The seat decides nothing about who simulates; being the room's host does. Another member's input
// is only stored and waits for the host's next poll, while the host's is applied and stepped at
// once. No snapshot is written here, so the others see the result after that poll.
Nothing bombix_input(Ctx& ctx, const Caller& me, const InputArgs& r) {
    const auto room_id = r.room_id;
    const auto& dir = r.dir;
    const auto drop_bomb = r.drop_bomb;
    const auto user_id = me.user_id;
    auto [conn, room] = open_room(ctx, kRooms, room_id);
    const auto seat = member_seat(*conn, kRooms.rows, room_id, user_id);
    if (!seat) fail(kNotInRoom);
    if (room.host_user != user_id) {
        db_step("bombix_inputs upsert", [&] { conn->exec(kUpsertInput, room_id, *seat, dir, drop_bomb ? 1 : 0); });
        return nullptr;
    }
    const auto now = bombix_now(ctx);
    HostStep step;
    const bool found = matches(ctx).with(room_id, [&](HostedMatch& hosted) {
        auto& match = hosted.match;
        if (!match.finished) {
            bombix_apply_input(match, *seat, dir, drop_bomb, now);
            bombix_step(match, now);
        }
        // Outside the condition on purpose: a match that finished earlier but is still unpaid must
        // be reported again.
        note_end(match, step);
    });
    // An input needs a running match, so its absence is an error here, whereas a state poll
    // answers with an empty state.
    if (!found) fail(kNoMatch);
    settle(ctx, *conn, room_id, step);
    return nullptr;
}

// The rows whose bomb request this poll claimed keep it; every other row is
// applied without one (a request stored since the read waits for the next
// poll). The claims are one transaction; the rows come back in seat order.
std::vector<InputRow> claim_inputs(db::Connection& conn, std::int64_t room_id, std::vector<InputRow> rows) {
    const bool any = std::any_of(rows.begin(), rows.end(), [](const InputRow& r) { return r.drop_bomb; });
    // A poll without bomb requests opens no transaction and writes nothing.
    if (any) {
        auto tx = db_step("begin tx", [&] { return db::Transaction(conn); });
        for (auto& row : rows) {
            if (!row.drop_bomb) continue;
            const auto claimed =
                db_step("clear input drop", [&] { return tx->exec(kClaimBomb, room_id, row.seat, row.seq); });
            // Suppose a row was read with counter 5 and its player stores another input, making it
            // 6, before the claim. The update then matches no row, this poll applies the direction
            // alone, and the bomb is dropped by a later poll.
            row.drop_bomb = claimed.affected_rows == 1;
        }
        db_step("commit tx", [&] { tx.commit(); });
    }
    // The query promises no order. Sorting makes the outcome definite: if two of these players
    // step onto the same power-up in one poll, the lower seat takes it.
    std::stable_sort(rows.begin(), rows.end(), [](const InputRow& l, const InputRow& r) { return l.seat < r.seat; });
    return rows;
}

// Database reads and claims come first, then one callback applies the inputs, steps, renders and
// numbers the picture, and publication and payment follow. Keeping apply and step in one callback
// means a picture holds all the inputs its poll claimed.
GameStateDTO host_state(Ctx& ctx, db::Connection& conn, const RoomDTO& room, std::int32_t seat) {
    const auto room_id = room.id;
    std::vector<InputRow> rows;
    // Without a match there is nothing to apply, and claiming would use up bomb requests for no
    // effect. The match can still vanish before `with`, which is why `found` is checked again
    // below.
    if (matches(ctx).holds(room_id)) {
        const auto read = db_step("SELECT inputs", [&] { return conn.query(kSelectInputs, room_id, seat); });
        for (const auto& r : read)
            rows.push_back(InputRow{i32_or(r, "seat", -1), str_or(r, "dir", "none"), i64_or(r, "drop_bomb", 0) != 0,
                                    i64_or(r, "seq", 0)});
        rows = claim_inputs(conn, room_id, std::move(rows));
    }
    // Read after the queries, so the match is stepped to the present rather than to the moment the
    // poll began.
    const auto now = bombix_now(ctx);
    HostStep step;
    step.found = matches(ctx).with(room_id, [&](HostedMatch& hosted) {
        for (const auto& row : rows) bombix_apply_input(hosted.match, row.seat, row.dir, row.drop_bomb, now);
        bombix_step(hosted.match, now);
        step.state = bombix_render(hosted.match, seat);
        // Numbered in the same callback as the rendering, so a higher number means a later picture
        // even when two polls publish in the opposite order.
        step.seq = ++hosted.seq;
        note_end(hosted.match, step);
    });
    if (!step.found) return bombix_empty_state(room, seat);
    publish_snapshot(conn, kSnapshots, room_id, record_text(*step.state), step.seq, "UPSERT gamestate");
    // Payment comes after publication, so the others can see the end even if paying throws.
    settle(ctx, conn, room_id, step);
    // The published text keeps the blank room of `bombix_render`, with id 0 and no code. Each
    // reader puts in his own record, since `is_host` depends on who asks.
    step.state->room = room;
    return std::move(*step.state);
}

GameStateDTO member_state(db::Connection& conn, const RoomRow&, const RoomDTO& room, std::int32_t seat) {
    auto state =
        read_published_state(conn, kSnapshots, room.id, [](const std::string& t) { return read_game_state(t); });
    if (!state) return bombix_empty_state(room, seat);
    state->room = room;
    state->my_seat = seat;
    // The stored flags were made for another viewer, usually the host. They are recomputed so that
    // this player sees himself on a bush and not the others there.
    bombix_mark_hidden(*state, seat);
    return std::move(*state);
}

// The host's branch needs `ctx` to reach the hosted match, so it is wrapped in a lambda; a
// member's branch works from the connection alone.
GameStateDTO bombix_state(Ctx& ctx, const Caller& me, const RoomIdArgs& r) {
    const auto host = [&](db::Connection& conn, const RoomRow&, const RoomDTO& room, std::int32_t seat) {
        return host_state(ctx, conn, room, seat);
    };
    return poll_room_state(ctx, kRooms, r.room_id, me.user_id, host, member_state);
}

}  // namespace

// A host poll that comes after this finds no match and answers with the empty state.
void drop_match(Ctx& ctx, std::int64_t room_id) {
    matches(ctx).drop(room_id);
}

// Only the flag changes: bombs he laid stay and go off, and a resulting end is noticed by the next
// `bombix_step`. The inner return leaves the callback after the first match.
void mark_player_gone(Ctx& ctx, std::int64_t room_id, std::int32_t user_id) {
    matches(ctx).with(room_id, [&](HostedMatch& hosted) {
        for (auto& player : hosted.match.players) {
            if (player.user_id == user_id) {
                player.alive = false;
                return;
            }
        }
    });
}

}  // namespace qzn::bombix

namespace qzn {

// The tables are static because the descriptor is returned by reference and must outlive the call.
const ModuleDescriptor& bombix_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "bombix_create", .fn = bind<room_create<bombix::kRooms>>(), .needs = Needs::Session},
        {.name = "bombix_join", .fn = bind<room_join<bombix::kRooms>>(), .needs = Needs::Session},
        {.name = "bombix_join_random", .fn = bind<room_join_random<bombix::kRooms>>(), .needs = Needs::Session},
        {.name = "bombix_lobby",
         .fn = bind<room_lobby_of<bombix::GameLobby, bombix::kRooms>>(),
         .needs = Needs::Session},
        {.name = "bombix_set_map", .fn = bind<bombix::bombix_set_map>(), .needs = Needs::Session},
        {.name = "bombix_leave", .fn = bind<bombix::bombix_leave>(), .needs = Needs::Session},
        {.name = "bombix_start", .fn = bind<bombix::bombix_start>(), .needs = Needs::Session},
        {.name = "bombix_input", .fn = bind<bombix::bombix_input>(), .needs = Needs::Session},
        {.name = "bombix_state", .fn = bind<bombix::bombix_state>(), .needs = Needs::Session},
    };
    // `matches` fetches its state by type, so BombixMatches has to be created here before a
    // command can use it.
    static constexpr StateBinding kStates[] = {
        {"BombixMatches", [](Runtime& r) { r.states.emplace<bombix::BombixMatches>(); }},
        {"BombixClock", [](Runtime& r) { r.states.emplace<bombix::BombixClock>(); }},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_bombix_tables", bombix::ensure_bombix_tables}};
    static constexpr ModuleDescriptor kModule{"bombix", kCommands, kSteps, {}, kStates};
    return kModule;
}

}  // namespace qzn
