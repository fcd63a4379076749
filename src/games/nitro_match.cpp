/*
 * Runs the kart race's commands: a start builds the race in memory, and from then on the host's
 * state poll is what moves it. The other drivers' controls go to a table, which the host's poll
 * reads and applies before it steps the race; the resulting text is stored with a growing sequence
 * number for those drivers to read. The host's own controls go straight into the live race.
 * `HostStep` carries the results out of the callback on the race, so that storing and paying
 * happen after it. The module descriptor at the end binds the commands and the shared states.
 */
#include "games/nitro_match.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "games/common.hpp"
#include "games/nitro_rooms.hpp"
#include "games/nitro_sim.hpp"
#include "games/nitro_store.hpp"
#include "games/nitro_track.hpp"
#include "market/gems.hpp"

namespace qzn::nitro {

namespace {

// Used both for the ledger check and for the credit; if the two differed, the check would miss
// earlier payments.
constexpr std::string_view kPrizeReason = "nitro_win";

// No control given before the start carries into the race.
constexpr RoomStart kStart{
    .lock_room = "SELECT host_user, status FROM nitro_rooms WHERE id = ? LIMIT 1 FOR UPDATE",
    .select_members = "SELECT user_id FROM nitro_members WHERE room_id = ? ORDER BY joined_at ASC, user_id ASC",
    .set_seat = "UPDATE nitro_members SET seat = ? WHERE room_id = ? AND user_id = ?",
    .mark_playing = "UPDATE nitro_rooms SET status = 'playing' WHERE id = ?",
    .purge_inputs = "DELETE FROM nitro_inputs WHERE room_id = ?",
    .min_players = kMinDrivers,
    .host_only = "Seul l'hôte peut démarrer la course.",
    .started = "La course a déjà démarré.",
    .too_few = "Il faut au moins {} pilotes pour démarrer."};
// MySQL runs the assignments from left to right, so `snapshot` must come before `seq`: the
// comparison needs the old number. With 7 stored, a late write numbered 6 changes nothing, while 8
// replaces both columns.
constexpr RoomSnapshots kSnapshots{
    "INSERT INTO nitro_gamestate (room_id, snapshot, seq) VALUES (?, ?, ?) ON DUPLICATE KEY UPDATE snapshot = "
    "IF(VALUES(seq) > seq, VALUES(snapshot), snapshot), seq = GREATEST(seq, VALUES(seq))",
    "SELECT snapshot FROM nitro_gamestate WHERE room_id = ? LIMIT 1"};
constexpr std::string_view kUpsertInput =
    "INSERT INTO nitro_inputs (room_id, seat, accel, steer, seq) VALUES (?, ?, ?, ?, 1) ON DUPLICATE KEY UPDATE "
    "accel = VALUES(accel), steer = VALUES(steer), seq = seq + 1";
// The host's own seat is left out, because `nitro_input` sets those controls directly in the live
// race.
constexpr std::string_view kSelectInputs =
    "SELECT seat, accel, steer FROM nitro_inputs WHERE room_id = ? AND seat <> ?";
constexpr std::string_view kLockRoomForPrize = "SELECT status FROM nitro_rooms WHERE id = ? LIMIT 1 FOR UPDATE";
constexpr std::string_view kSelectWinner = "SELECT user_id FROM nitro_members WHERE room_id = ? AND seat = ? LIMIT 1";
// A winner's balance row, locked before the ledger is read (the payment rule
// of every mini-game).
constexpr std::string_view kLockWinnerAccount = "SELECT id FROM users WHERE id = ? FOR UPDATE";
// The status condition leaves a room that is no longer playing as it is, so a repeated payment run
// does not change it again.
constexpr std::string_view kRoomDoneIfPlaying =
    "UPDATE nitro_rooms SET status = 'done' WHERE id = ? AND status = 'playing'";

// The hosted races are one shared state, registered in `nitro_module`; every access in these
// commands goes through here.
LiveRaces& races(Ctx& ctx) {
    return ctx.state<LiveRaces>();
}

// Winners are collected before any balance row is locked, so that the list can first be put in
// locking order.
struct Winner {
    std::int32_t user_id = 0;
    std::int32_t gems = 0;
};

// Closes the room and pays the podium (5, 3 and 1 gems) in one transaction:
// the room's row first, then the winners' balance rows in ascending user id,
// each locked before its ledger reference is read, so two polls of the same
// end pay every place once. A place nobody holds, a seat without a member or
// a winner without an account pays nobody; the room still closes.
void pay_podium(Ctx& ctx, db::Connection& conn, std::int64_t room_id, const std::array<std::int32_t, 3>& podium) {
    // Called before the transaction opens: in MySQL a statement that creates a table commits
    // whatever transaction is open.
    ensure_gems_tables(ctx);
    auto tx = db_step("begin tx", [&] { return db::Transaction(conn); });
    // Only the row lock matters here, so the result is dropped. A second payment of the same room
    // waits at this line until the first transaction ends, and then sees its ledger entries.
    db_step("SELECT room", [&] { return tx->query_one(kLockRoomForPrize, room_id); });
    std::vector<Winner> winners;
    for (std::size_t place = 0; place < podium.size(); ++place) {
        if (podium[place] < 0) continue;
        auto row = db_step("SELECT gagnant", [&] { return tx->query_one(kSelectWinner, room_id, podium[place]); });
        if (row) winners.push_back(Winner{i32_or(*row, "user_id", 0), kPodiumGems[place]});
    }
    // With one common order, two payments that share winners cannot each hold a balance row the
    // other is waiting for.
    std::sort(winners.begin(), winners.end(), [](const Winner& l, const Winner& r) { return l.user_id < r.user_id; });
    for (const auto& winner : winners) {
        const auto account = db_step("SELECT solde", [&] { return tx->query_one(kLockWinnerAccount, winner.user_id); });
        if (!account) continue;
        // One reference per room and user: room 12 and user 7 give "nitro:12:7". Changing this
        // format would make prizes already paid look unpaid.
        const auto ref = "nitro:" + std::to_string(room_id) + ":" + std::to_string(winner.user_id);
        const auto paid = db_step("dedup ledger", [&] { return ledger_holds(*tx, winner.user_id, kPrizeReason, ref); });
        if (!paid) credit_gems_in(*tx, winner.user_id, winner.gems, kPrizeReason, ref);
    }
    db_step("UPDATE room done", [&] { tx->exec(kRoomDoneIfPlaying, room_id); });
    db_step("commit tx", [&] { tx.commit(); });
}

// What a host poll found of its race.
struct HostStep {
    // False when this process holds no race for the room; the other fields then keep their
    // defaults.
    bool found = false;
    GameStateDTO state;
    std::string snapshot;
    // The race's counter after this poll's increment, which decides between overlapping writes of
    // the snapshot.
    std::int64_t seq = 0;
    bool pay = false;  // finished, podium not yet settled
    std::array<std::int32_t, 3> podium{-1, -1, -1};
};

// The podium is paid by every host poll until a payment committed; only then
// is the race marked settled. Two overlapping polls may both pay: the ledger
// check inside the payment lets one through per place.
void settle(Ctx& ctx, db::Connection& conn, std::int64_t room_id, const HostStep& step) {
    if (!step.pay) return;
    pay_podium(ctx, conn, room_id, step.podium);
    // Reached only if the payment did not throw. Otherwise the flag stays false and the next host
    // poll tries again.
    races(ctx).with(room_id, [](HostedRace& hosted) { hosted.race.prize_taken = true; });
}

// `start_room` comes first because it supplies the seated drivers from which the race is built.
// The race is then put among the live ones before its first snapshot is stored, and the reply is
// read last.
RoomDTO nitro_start(Ctx& ctx, const Caller& me, const RoomIdArgs& r) {
    const auto room_id = r.room_id;
    const auto user_id = me.user_id;
    ensure_nitro_tables(ctx);
    auto conn = ctx.db().acquire();
    std::vector<GridEntry> drivers;
    for (auto& card : start_room(*conn, kStart, room_id, user_id).seats)
        drivers.push_back(GridEntry{card.user_id, std::move(card.pseudo), std::move(card.avatar_url)});
    // One clock reading serves both the new race and its first step, so no time passes between
    // them.
    const auto now = nitro_now(ctx);
    auto hosted = std::make_unique<HostedRace>();
    hosted->race = nitro_new_race(drivers, now);
    hosted->seq = 1;
    // Seat -1 stands for no viewer; a reader puts in his own seat later. The text must be made
    // before the race is moved away on the next line.
    const auto snapshot = snapshot_text(nitro_step(hosted->race, -1, now));
    races(ctx).put(room_id, std::move(hosted));
    // Stored under number 1, matching `hosted->seq`; the first host poll increments first and so
    // writes number 2, which replaces this picture.
    publish_snapshot(*conn, kSnapshots, room_id, snapshot, 1, "seed gamestate");
    return room_reply(*conn, kRooms, room_id, user_id);
}

struct InputArgs {
    SessionToken token;
    std::int64_t room_id = 0;
    std::int32_t accel = 0;
    std::int32_t steer = 0;
};
constexpr std::string_view record_name(const InputArgs*) {
    return "NitroInputArgs";
}
template <typename V, typename R>
requires same_record<R, InputArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("roomId", r.room_id);
    v.field("accel", r.accel);
    v.field("steer", r.steer);
}

// Takes any integers and keeps only their sign, so 5 becomes 1 and -3 becomes -1. A caller without
// a seat in the room is refused before anything is stored.
Nothing nitro_input(Ctx& ctx, const Caller& me, const InputArgs& r) {
    const auto room_id = r.room_id;
    const auto accel = input_sign(r.accel);
    const auto steer = input_sign(r.steer);
    const auto user_id = me.user_id;
    auto [conn, room] = open_room(ctx, kRooms, room_id);
    const auto seat = member_seat(*conn, kRooms.rows, room_id, user_id);
    if (!seat) fail(kNotInRoom);
    // Only the host's process runs the race, so another driver's controls go through the table and
    // take effect at the next host poll. One row per seat is kept, holding the latest controls.
    if (room.host_user != user_id) {
        db_step("nitro_inputs upsert", [&] { conn->exec(kUpsertInput, room_id, *seat, accel, steer); });
        return nullptr;
    }
    races(ctx).with(room_id, [&](HostedRace& hosted) { nitro_set_input(hosted.race, *seat, accel, steer); });
    return nullptr;
}

// The defaults are harmless: seat -1 marks a row without a readable seat, and zeros mean no
// control pressed.
struct InputRow {
    std::int32_t seat = -1;
    std::int32_t accel = 0;
    std::int32_t steer = 0;
};

// Works in three stages: read the stored controls, step the race inside one callback, then store
// and pay from the copied results. Database calls stay outside the callback on the live race.
GameStateDTO host_state(Ctx& ctx, db::Connection& conn, const RoomDTO& room, std::int32_t seat) {
    const auto room_id = room.id;
    std::vector<InputRow> rows;
    // Spares the query when there is no race to apply it to. The race may still vanish before the
    // callback below, which is why `found` is checked again.
    if (races(ctx).holds(room_id)) {
        const auto read = db_step("SELECT inputs", [&] { return conn.query(kSelectInputs, room_id, seat); });
        for (const auto& r : read)
            rows.push_back(InputRow{i32_or(r, "seat", -1), i32_or(r, "accel", 0), i32_or(r, "steer", 0)});
    }
    const auto now = nitro_now(ctx);
    HostStep step;
    step.found = races(ctx).with(room_id, [&](HostedRace& hosted) {
        // Controls are applied before the step, so they act over the whole interval since the
        // previous one. Rows of finished cars are ignored by `nitro_set_input`.
        for (const auto& row : rows) nitro_set_input(hosted.race, row.seat, row.accel, row.steer);
        step.state = nitro_step(hosted.race, seat, now);
        step.snapshot = snapshot_text(step.state);
        step.seq = ++hosted.seq;
        // Read after the step, so the poll that ends the race also pays for it. The podium is
        // copied because the payment runs outside this callback.
        step.pay = hosted.race.finished && !hosted.race.prize_taken;
        if (step.pay) step.podium = nitro_podium(hosted.race);
    });
    if (!step.found) return nitro_waiting_state(room, seat, room.status == "done");
    // Stored before the payment, so that a payment that throws does not keep the final picture
    // from the other drivers.
    publish_snapshot(conn, kSnapshots, room_id, step.snapshot, step.seq, "UPSERT gamestate");
    settle(ctx, conn, room_id, step);
    // The stored text was made earlier with only the status and the member count in its room; the
    // host's reply gets the full record.
    step.state.room = room;
    return step.state;
}

// The snapshot was made from the host's view, so both the room and `my_seat` are replaced with the
// caller's own before the reply.
GameStateDTO reader_state(db::Connection& conn, const NitroRoom&, const RoomDTO& room, std::int32_t seat) {
    auto state = read_published_state(conn, kSnapshots, room.id, [](const std::string& t) { return read_snapshot(t); });
    if (!state) return nitro_waiting_state(room, seat, room.status == "done");
    state->room = room;
    state->my_seat = seat;
    return std::move(*state);
}

// Both handlers take the same parameters, and `poll_room_state` is given the two of them. The
// host's one is a lambda because it also needs `ctx` to reach the live races.
GameStateDTO nitro_state(Ctx& ctx, const Caller& me, const RoomIdArgs& r) {
    const auto host = [&](db::Connection& conn, const NitroRoom&, const RoomDTO& room, std::int32_t seat) {
        return host_state(ctx, conn, room, seat);
    };
    return poll_room_state(ctx, kRooms, r.room_id, me.user_id, host, reader_state);
}

}  // namespace

// After this, `host_state` finds no race for the room and answers with the waiting state.
void drop_race(Ctx& ctx, std::int64_t room_id) {
    races(ctx).drop(room_id);
}

void mark_driver_gone(Ctx& ctx, std::int64_t room_id, std::int32_t user_id) {
    races(ctx).with(room_id, [&](HostedRace& hosted) { nitro_retire_driver(hosted.race, user_id); });
}

}  // namespace qzn::nitro

namespace qzn {

// The tables and the descriptor are `static constexpr`, so the returned reference stays valid
// after the call.
const ModuleDescriptor& nitro_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "nitro_create", .fn = bind<room_create<nitro::kRooms>>(), .needs = Needs::Session},
        {.name = "nitro_join", .fn = bind<room_join<nitro::kRooms>>(), .needs = Needs::Session},
        {.name = "nitro_join_random", .fn = bind<room_join_random<nitro::kRooms>>(), .needs = Needs::Session},
        {.name = "nitro_lobby", .fn = bind<room_lobby_of<nitro::GameLobby, nitro::kRooms>>(), .needs = Needs::Session},
        {.name = "nitro_leave", .fn = bind<nitro::nitro_leave>(), .needs = Needs::Session},
        {.name = "nitro_start", .fn = bind<nitro::nitro_start>(), .needs = Needs::Session},
        {.name = "nitro_input", .fn = bind<nitro::nitro_input>(), .needs = Needs::Session},
        {.name = "nitro_state", .fn = bind<nitro::nitro_state>(), .needs = Needs::Session},
    };
    // `LiveRaces` must be placed here for `races` to find it.
    static constexpr StateBinding kStates[] = {
        {"NitroRaces", [](Runtime& r) { r.states.emplace<nitro::LiveRaces>(); }},
        {"NitroClock", [](Runtime& r) { r.states.emplace<nitro::NitroClock>(); }},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_nitro_tables", nitro::ensure_nitro_tables}};
    static constexpr ModuleDescriptor kModule{"nitro", kCommands, kSteps, {}, kStates};
    return kModule;
}

}  // namespace qzn
