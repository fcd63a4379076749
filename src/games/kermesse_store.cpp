/*
 * Holds the SQL, table creation and row mapping behind the board game's rooms, and fills the
 * records that clients receive. Most statements are not run here: they are gathered in kRooms,
 * through which the shared room plumbing creates, joins, lists and leaves rooms. A room is read by
 * load_room, turned into the caller's view by count_members, and combined with the game document
 * by build_state_view. The dice are kept apart from all this, in the runtime's states.
 */
#include "games/kermesse_store.hpp"

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/runtime.hpp"

namespace qzn::kermesse {

namespace {

// `state_json` stays NULL after kInsertRoom, which fills only the code, the host and the status.
constexpr std::string_view kCreateRooms =
    "CREATE TABLE IF NOT EXISTS `kermesse_rooms` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`code` VARCHAR(12) NOT NULL, "
    "`host_user` INT(11) NOT NULL, "
    "`status` VARCHAR(16) NOT NULL DEFAULT 'open', "
    "`state_json` LONGTEXT NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "UNIQUE INDEX `uniq_km_code` (`code`), "
    "INDEX `idx_km_status` (`status`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// The primary key allows a user one row per room, so a second insert of the same pair fails
// instead of taking another place. kInsertMember names no seat, which is how a new member gets the
// default -1.
constexpr std::string_view kCreateMembers =
    "CREATE TABLE IF NOT EXISTS `kermesse_members` ("
    "`room_id` BIGINT NOT NULL, "
    "`user_id` INT(11) NOT NULL, "
    "`seat` INT(11) NOT NULL DEFAULT -1, "
    "`joined_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`room_id`, `user_id`), "
    "INDEX `idx_kmm_seat` (`room_id`, `seat`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kSelectRoom = "SELECT id, code, host_user, status FROM kermesse_rooms WHERE id = ? LIMIT 1";
constexpr std::string_view kSelectSeat = "SELECT seat FROM kermesse_members WHERE room_id = ? AND user_id = ? LIMIT 1";
constexpr std::string_view kCountMembers = "SELECT COUNT(*) FROM kermesse_members WHERE room_id = ?";
constexpr std::string_view kCountMembership = "SELECT COUNT(*) FROM kermesse_members WHERE room_id = ? AND user_id = ?";
constexpr std::string_view kCodeInPlay = "SELECT COUNT(*) FROM kermesse_rooms WHERE code = ? AND status <> 'done'";
constexpr std::string_view kInsertRoom = "INSERT INTO kermesse_rooms (code, host_user, status) VALUES (?, ?, 'open')";
constexpr std::string_view kInsertMember = "INSERT INTO kermesse_members (room_id, user_id) VALUES (?, ?)";
// FOR UPDATE keeps the room row locked until the surrounding transaction ends, so the status read
// here cannot change under a join. Outside a transaction the lock would be gone as soon as the
// statement finished.
constexpr std::string_view kLockByCode =
    "SELECT id, status FROM kermesse_rooms WHERE code = ? AND status <> 'done' ORDER BY id DESC LIMIT 1 FOR UPDATE";
constexpr std::string_view kLockStatus = "SELECT status FROM kermesse_rooms WHERE id = ? LIMIT 1 FOR UPDATE";
// Open rooms with a free place that do not hold the caller, drawn at random;
// the status index keeps finished rooms out of the scan.
constexpr std::string_view kPickRandom =
    "SELECT r.id FROM kermesse_rooms r WHERE r.status = 'open' AND (SELECT COUNT(*) FROM kermesse_members m WHERE "
    "m.room_id = r.id) < ? AND NOT EXISTS (SELECT 1 FROM kermesse_members m2 WHERE m2.room_id = r.id AND "
    "m2.user_id = ?) ORDER BY RAND() LIMIT 1";
// `joined_at` counts whole seconds, so two players may share a value; the user id then decides.
// Users 9 and 4 joining in the same second are listed as 4, 9 on every read, which keeps the join
// order stable.
constexpr std::string_view kSelectMembers =
    "SELECT user_id, seat FROM kermesse_members WHERE room_id = ? ORDER BY joined_at ASC, user_id ASC";
constexpr std::string_view kRoomDone = "UPDATE kermesse_rooms SET status = 'done' WHERE id = ?";
constexpr std::string_view kDeleteMember = "DELETE FROM kermesse_members WHERE room_id = ? AND user_id = ?";

}  // namespace

// The labels passed here are the ones that head the error text when a creation fails.
void ensure_kermesse_tables(Ctx& ctx) {
    ensure_room_tables(ctx, "kermesse",
                       {{"kermesse_rooms create", kCreateRooms}, {"kermesse_members create", kCreateMembers}});
}

RoomRow load_room(db::Connection& conn, std::int64_t room_id) {
    auto row = db_step("SELECT room", [&] { return conn.query_one(kSelectRoom, room_id); });
    // Nothing below may run without a row, since each line dereferences it.
    if (!row) fail(kRoomNotFound);
    RoomRow room;
    room.id = i64_or(*row, "id", room_id);
    room.code = str_or(*row, "code");
    room.host_user = i32_or(*row, "host_user", 0);
    room.status = str_or(*row, "status", "open");
    return room;
}

// The count is read afresh on each call, through the statement held in kRooms, while the other
// values come from the row already loaded. The initializer is positional and must follow the field
// order of RoomDTO.
RoomDTO count_members(db::Connection& conn, const RoomRow& room, std::int32_t viewer) {
    const auto count = static_cast<std::int32_t>(room_member_count(conn, kRooms.rows, room.id));
    return RoomDTO{room.id, room.code, room.host_user, room.status, viewer == room.host_user, count};
}

// The places' count guard is the board game's own.
constinit const RoomKit<RoomRow, RoomDTO> kRooms{
    .rows = {.ensure_tables = ensure_kermesse_tables,
             .select_seat = kSelectSeat,
             .count_members = kCountMembers,
             .creation = {kRoomCodeDraw, kCodeInPlay, kInsertRoom, kInsertMember},
             .joining = {.capacity = kCapacity,
                         .lock_by_code = kLockByCode,
                         .lock_status = kLockStatus,
                         .count_members = kCountMembers,
                         .count_membership = kCountMembership,
                         .insert_member = kInsertMember,
                         .pick_random = kPickRandom,
                         .guard_scope = "kermesse_places"},
             .leaving = {kRoomDone, kDeleteMember},
             .select_members = kSelectMembers},
    .load = load_room,
    .view = count_members};

// Pure assembly, with no database access: the caller supplies the room view, the document and the
// seat, and must take them from the same room.
StateView build_state_view(const RoomDTO& room, const GameState& state, std::int32_t my_seat) {
    StateView view;
    view.room = room;
    // The index sent with each cell is its place in kBoardCells.
    for (std::size_t i = 0; i < kBoardCells.size(); ++i)
        view.board.push_back(BoardCell{static_cast<std::int32_t>(i), std::string(kBoardCells[i])});
    // Positional as well: the document's `username` lands in the view's `pseudo`.
    for (const auto& p : state.players)
        view.players.push_back(PlayerView{p.seat, p.user_id, p.username, p.avatar_url, p.coins, p.stars, p.position});
    // From here the values come from the game document; `view.status` is the document's own
    // status, while the room's travels in `view.room`.
    view.current_turn_seat = state.current_turn_seat;
    view.round = state.round;
    view.max_rounds = state.max_rounds;
    view.status = state.status;
    view.last_roll = state.last_roll;
    view.last_event_text = state.last_event_text;
    view.winner_seat = state.winner_seat;
    view.my_seat = my_seat;
    return view;
}

// The reference is valid only as long as the state keeps its shared_ptr to these dice, so it
// should not be stored beyond the call.
Dice& kermesse_dice(Ctx& ctx) {
    return *ctx.state<KermesseDice>().dice;
}

void install_kermesse_dice(Runtime& runtime) {
    runtime.states.emplace<KermesseDice>();
}

}  // namespace qzn::kermesse
