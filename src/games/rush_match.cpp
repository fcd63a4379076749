/*
 * Runs the match commands around one in-memory match per room and the database rows the other
 * players share with it. `rush_start` seats the members, stores the match under the room id and
 * publishes the first snapshot. After that a member's direction goes to `rush_inputs`, the host's
 * poll applies it, steps the match and publishes the result, and the members' polls read that
 * snapshot. Callbacks given to `matches(ctx).with` only touch the match; what the database needs
 * is carried out in a `HostStep` and used afterwards. A finished match goes through `settle` to
 * `rush_pay_rewards`.
 */
#include "games/rush_match.hpp"

#include <limits>
#include <string>

#include "core/binding.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "games/common.hpp"
#include "games/rush_arena.hpp"
#include "games/rush_rooms.hpp"
#include "games/rush_sim.hpp"
#include "games/rush_store.hpp"
#include "market/gems.hpp"

namespace qzn::rush {

namespace {

// Directions stored before the start are never applied.
constexpr RoomStart kStart{
    .lock_room = "SELECT host_user, status FROM rush_rooms WHERE id = ? LIMIT 1 FOR UPDATE",
    .select_members = "SELECT user_id FROM rush_members WHERE room_id = ? ORDER BY joined_at ASC, user_id ASC",
    .set_seat = "UPDATE rush_members SET seat = ? WHERE room_id = ? AND user_id = ?",
    .mark_playing = "UPDATE rush_rooms SET status = 'playing', started_at = CURRENT_TIMESTAMP WHERE id = ?",
    .purge_inputs = "DELETE FROM rush_inputs WHERE room_id = ?",
    .min_players = kMinPlayers,
    .max_players = kRoomCapacity};
// A snapshot replaces the stored one only with a higher number: with 9 stored, a late 8 changes
// nothing. `snapshot` must be assigned before `seq`, because MySQL works from left to right and
// would otherwise compare the new number with itself.
constexpr RoomSnapshots kSnapshots{
    "INSERT INTO rush_gamestate (room_id, snapshot, seq) VALUES (?, ?, ?) ON DUPLICATE KEY UPDATE snapshot = "
    "IF(VALUES(seq) > seq, VALUES(snapshot), snapshot), seq = GREATEST(seq, VALUES(seq))",
    "SELECT snapshot FROM rush_gamestate WHERE room_id = ? LIMIT 1"};
// On a duplicate key the new direction overwrites the old one, so the host reads a player's latest
// direction and not a queue of them.
constexpr std::string_view kUpsertInput =
    "INSERT INTO rush_inputs (room_id, seat, dir, seq) VALUES (?, ?, ?, 1) ON DUPLICATE KEY UPDATE dir = "
    "VALUES(dir), seq = seq + 1";
// Leaves out the host's seat, whose directions `rush_input` applies straight to the match.
// `read_input_rows` reads by position, so `seat` must stay first and `dir` second.
constexpr std::string_view kSelectInputs = "SELECT seat, dir FROM rush_inputs WHERE room_id = ? AND seat <> ?";
constexpr std::string_view kRoomDoneIfPlaying =
    "UPDATE rush_rooms SET status = 'done' WHERE id = ? AND status = 'playing'";
// The payout's reads, each along a ledger index and locking what it read
// (the payee's balance row is locked already).
constexpr std::string_view kAccount = "SELECT gems FROM users WHERE id = ? LIMIT 1";
// Either reason counts as paid, so one room cannot pay a player once as winner and again as a
// ranked player.
constexpr std::string_view kRefPaid =
    "SELECT id FROM gems_ledger WHERE user_id = ? AND reason IN ('rush_win','rush_reward') AND ref_id = ? LIMIT 1 "
    "FOR UPDATE";
constexpr std::string_view kWinsToday =
    "SELECT COUNT(*) FROM gems_ledger WHERE user_id = ? AND reason = 'rush_win' AND created_at >= CURDATE() AND "
    "created_at < CURDATE() + INTERVAL 1 DAY FOR UPDATE";
// SUM over no rows is NULL; COALESCE turns a day without rush gems into 0.
constexpr std::string_view kSumToday =
    "SELECT COALESCE(SUM(delta), 0) FROM gems_ledger WHERE user_id = ? AND reason IN ('rush_win','rush_reward') AND "
    "created_at >= CURDATE() AND created_at < CURDATE() + INTERVAL 1 DAY FOR UPDATE";

constexpr const char* kNoMatch = "Partie introuvable ou terminée.";
// The widest direction the inputs table keeps; a longer text names no
// direction and is kept as "none".
constexpr std::size_t kDirWidth = 8;

RushMatches& matches(Ctx& ctx) {
    return ctx.state<RushMatches>();
}

// What a host call found of its match.
struct HostStep {
    bool found = false;
    std::optional<RushStateDTO> state;  // when rendered
    std::int64_t seq = 0;
    bool pay = false;  // finished, not yet paid
    std::optional<std::int32_t> winner_seat;
    std::vector<FinalStanding> standings;
};

// Runs inside the `with` callback and copies the winner and standings out, so that `settle` can
// pay without holding on to the match. For a running or paid match `pay` stays false and nothing
// is copied.
void note_end(const RushMatch& match, HostStep& step) {
    step.pay = match.finished && !match.rewards_claimed;
    if (!step.pay) return;
    step.winner_seat = match.winner_seat;
    step.standings = final_standings(match);
}

// The end is paid by every host call until a payment committed; only then is
// the match marked paid. Two overlapping calls may both pay: the room row and
// the ledger checks inside the payment let one through.
void settle(Ctx& ctx, db::Connection& conn, std::int64_t room_id, const HostStep& step) {
    if (!step.pay) return;
    rush_pay_rewards(ctx, conn, room_id, step.winner_seat, step.standings);
    matches(ctx).with(room_id, [](HostedRush& hosted) { hosted.match.rewards_claimed = true; });
}

RoomDTO rush_start(Ctx& ctx, const Caller& me, const RoomIdArgs& r) {
    const auto room_id = r.room_id;
    const auto user_id = me.user_id;
    ensure_rush_tables(ctx);
    auto conn = ctx.db().acquire();
    const auto seats = start_room(*conn, kStart, room_id, user_id).seats;
    const auto now = rush_now(ctx);
    auto hosted = std::make_unique<HostedRush>();
    hosted->match = rush_open_match(seats, now, rush_os_seed());
    // Must equal the number published below; the host's first poll then publishes 2, which
    // replaces this snapshot.
    hosted->seq = 1;
    // Rendered before `put` takes ownership, since `hosted` is empty after the move. Seat -1 makes
    // it nobody's own view.
    const auto snapshot = record_text(rush_render(hosted->match, -1, now));
    matches(ctx).put(room_id, std::move(hosted));
    publish_snapshot(*conn, kSnapshots, room_id, snapshot, 1, "seed gamestate");
    return room_reply(*conn, kRooms, room_id, user_id);
}

struct InputArgs {
    SessionToken token;
    std::int64_t room_id = 0;
    std::string dir;
};
constexpr std::string_view record_name(const InputArgs*) {
    return "RushInputArgs";
}
template <typename V, typename R>
requires same_record<R, InputArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("roomId", r.room_id);
    v.field("dir", r.dir);
}

Nothing rush_input(Ctx& ctx, const Caller& me, const InputArgs& r) {
    const auto room_id = r.room_id;
    const auto& dir = r.dir;
    const auto user_id = me.user_id;
    auto [conn, room] = open_room(ctx, kRooms, room_id);
    const auto seat = member_seat(*conn, kRooms.rows, room_id, user_id);
    if (!seat) fail(kNotInRoom);
    // Only the host's call may touch the match. Anyone else's direction waits in the table until
    // the host's next `rush_state`.
    if (room.host_user != user_id) {
        const std::string stored = dir.size() <= kDirWidth ? std::string(dir) : std::string("none");
        db_step("rush_inputs upsert", [&] { conn->exec(kUpsertInput, room_id, *seat, stored); });
        return nullptr;
    }
    const auto now = rush_now(ctx);
    HostStep step;
    const bool found = matches(ctx).with(room_id, [&](HostedRush& hosted) {
        auto& match = hosted.match;
        // A finished match takes no more input, but `note_end` still runs, so a payment that
        // failed earlier is tried again here.
        if (!match.finished) {
            rush_apply_input(match, *seat, dir, now);
            rush_step(match, now);
        }
        note_end(match, step);
    });
    // An input without a match is an error, whereas `host_state` answers the same case with the
    // idle state.
    if (!found) fail(kNoMatch);
    settle(ctx, *conn, room_id, step);
    return nullptr;
}

RushStateDTO host_state(Ctx& ctx, db::Connection& conn, const RoomDTO& room, bool done, std::int32_t seat) {
    const auto room_id = room.id;
    std::vector<InputRow> rows;
    // The rows are read ahead of the callback to keep the query out of it, and not at all when no
    // match is held. If the match is dropped in between, `with` finds nothing and the idle state
    // is returned.
    if (matches(ctx).holds(room_id))
        rows = read_input_rows(db_step("SELECT inputs", [&] { return conn.query(kSelectInputs, room_id, seat); }));
    const auto now = rush_now(ctx);
    HostStep step;
    step.found = matches(ctx).with(room_id, [&](HostedRush& hosted) {
        for (const auto& row : rows) rush_apply_input(hosted.match, row.seat, row.dir, now);
        rush_step(hosted.match, now);
        step.state = rush_render(hosted.match, seat, now);
        // Numbered in the same callback that renders the picture, so that of two overlapping polls
        // the later picture wins, whichever is stored first.
        step.seq = ++hosted.seq;
        note_end(hosted.match, step);
    });
    if (!step.found) return rush_idle_state(room, seat, done);
    // Published before the payment, so the members see the end even when paying fails.
    publish_snapshot(conn, kSnapshots, room_id, record_text(*step.state), step.seq, "UPSERT gamestate");
    settle(ctx, conn, room_id, step);
    // Set after publishing: the room as this caller sees it goes into his reply, not into the
    // shared snapshot.
    step.state->room = room;
    return std::move(*step.state);
}

RushStateDTO member_state(db::Connection& conn, const RoomRow& row, const RoomDTO& room, std::int32_t seat) {
    auto state =
        read_published_state(conn, kSnapshots, room.id, [](const std::string& t) { return read_rush_state(t); });
    if (!state) return rush_idle_state(room, seat, row.status == "done");
    // The snapshot was rendered for the host, so the room, the seat and the reveal flags are
    // replaced with this reader's own.
    state->room = room;
    state->my_seat = seat;
    rush_reveal_for_seat(*state, seat);
    return std::move(*state);
}

RushStateDTO rush_state(Ctx& ctx, const Caller& me, const RoomIdArgs& r) {
    const auto host = [&](db::Connection& conn, const RoomRow& row, const RoomDTO& room, std::int32_t seat) {
        return host_state(ctx, conn, room, row.status == "done", seat);
    };
    return poll_room_state(ctx, kRooms, r.room_id, me.user_id, host, member_state);
}

}  // namespace

void rush_pay_rewards(Ctx& ctx, db::Connection& conn, std::int64_t room_id, std::optional<std::int32_t> winner_seat,
                      const std::vector<FinalStanding>& standings) {
    // Done ahead of the transaction, because a schema change in MySQL commits whatever its
    // connection has open.
    ensure_gems_tables(ctx);
    const auto lines = rush_reward_lines(standings, winner_seat);
    auto tx = db_step("begin tx", [&] { return db::Transaction(conn); });
    // Comes first so that a second payout of the room waits on this row and then finds the first
    // one's ledger entries. The number of changed rows is not looked at: a room already "done"
    // still goes on to the ledger checks.
    db_step("UPDATE room done", [&] { tx->exec(kRoomDoneIfPlaying, room_id); });
    std::vector<std::int32_t> payees;
    for (const auto& line : lines) payees.push_back(line.user_id);
    // All payees are locked at once in ascending id, so two payouts sharing players cannot each
    // wait for a row the other holds.
    db_step("SELECT solde", [&] { lock_user_rows(*tx, payees); });
    for (const auto& line : lines) {
        const auto ref = rush_reward_ref(room_id, line.user_id);
        const auto account = db_step("SELECT solde", [&] { return tx->query_one(kAccount, line.user_id); });
        if (!account) continue;
        if (db_step("dedup ledger", [&] { return tx->query_one(kRefPaid, line.user_id, ref); })) continue;
        bool no_win_today = false;
        // Only the winner's line needs the count; for the others the flag stays false.
        if (line.winner)
            no_win_today =
                db_step("first-win check", [&] { return tx->query_one(kWinsToday, line.user_id)->i64(0); }) == 0;
        const auto amount = rush_match_amount(line, no_win_today);
        const auto day_sum = db_step("daily cap check", [&] { return tx->query_one(kSumToday, line.user_id)->i64(0); });
        const auto grant = rush_day_grant(amount, day_sum);
        // A balance that cannot grow is passed over too, rather than every
        // later poll failing on it.
        if (grant <= 0 || i64_or(*account, "gems", 0) > std::numeric_limits<std::int32_t>::max() - grant) continue;
        // Reached only with a positive grant that fits the balance. With a grant of 10 the highest
        // balance accepted is 2147483637; subtracting from the maximum, not adding to the balance,
        // keeps the test itself from overflowing.
        credit_gems_in(*tx, line.user_id, grant, rush_reward_reason(line), ref);
    }
    // Until here a failure undoes the "done" status along with every credit, so the host's next
    // call can start the payment afresh.
    db_step("commit tx", [&] { tx.commit(); });
}

void drop_match(Ctx& ctx, std::int64_t room_id) {
    matches(ctx).drop(room_id);
}

void mark_player_gone(Ctx& ctx, std::int64_t room_id, std::int32_t user_id) {
    // Without a hosted match the callback does not run and the call changes nothing.
    matches(ctx).with(room_id, [&](HostedRush& hosted) { rush_disconnect(hosted.match, user_id); });
}

}  // namespace qzn::rush

namespace qzn {

const ModuleDescriptor& rush_module() {
    // The tables are static because the returned reference is used after this function ends.
    static constexpr CommandBinding kCommands[] = {
        {.name = "rush_create", .fn = bind<room_create<rush::kRooms>>(), .needs = Needs::Session},
        {.name = "rush_join", .fn = bind<room_join<rush::kRooms>>(), .needs = Needs::Session},
        {.name = "rush_join_random", .fn = bind<room_join_random<rush::kRooms>>(), .needs = Needs::Session},
        {.name = "rush_lobby", .fn = bind<room_lobby_of<rush::GameLobby, rush::kRooms>>(), .needs = Needs::Session},
        {.name = "rush_leave", .fn = bind<rush::rush_leave>(), .needs = Needs::Session},
        {.name = "rush_start", .fn = bind<rush::rush_start>(), .needs = Needs::Session},
        {.name = "rush_input", .fn = bind<rush::rush_input>(), .needs = Needs::Session},
        {.name = "rush_state", .fn = bind<rush::rush_state>(), .needs = Needs::Session},
    };
    // These create the objects that `matches(ctx)` and the clock look up by type, so they must
    // exist before a match command runs.
    static constexpr StateBinding kStates[] = {
        {"RushMatches", [](Runtime& r) { r.states.emplace<rush::RushMatches>(); }},
        {"RushClock", [](Runtime& r) { r.states.emplace<rush::RushClock>(); }},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_rush_tables", rush::ensure_rush_tables}};
    static constexpr ModuleDescriptor kModule{"rush", kCommands, kSteps, {}, kStates};
    return kModule;
}

}  // namespace qzn
