/*
 * Holds the SQL of the race's four tables and binds it to the shared room kit. Most statements are
 * not run here: kRooms hands them over, along with load_room and count_members, which turn a
 * stored row into the view one user gets. ensure_rush_tables creates the tables and is itself part
 * of that descriptor. rush_now stands apart from the database and supplies the instants the match
 * rules work with.
 */
#include "games/rush_store.hpp"

#include <chrono>

#include "core/db_steps.hpp"
#include "core/errors.hpp"

namespace qzn::rush {

namespace {

// `idx_rush_status` serves the quick join's search among open rooms, the
// members' primary key the counts and the membership tests. The snapshot row
// carries the match's write counter, so that of two overlapping host polls
// the older picture never replaces the newer.
constexpr std::string_view kCreateRooms =
    "CREATE TABLE IF NOT EXISTS `rush_rooms` (\n"
    "          `id` BIGINT NOT NULL AUTO_INCREMENT,\n"
    "          `code` VARCHAR(12) NOT NULL,\n"
    "          `host_user` INT(11) NOT NULL,\n"
    "          `status` VARCHAR(16) NOT NULL DEFAULT 'open',\n"
    "          `mode` VARCHAR(16) NOT NULL DEFAULT '7min',\n"
    "          `created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
    "          `started_at` TIMESTAMP NULL DEFAULT NULL,\n"
    "          PRIMARY KEY (`id`),\n"
    "          UNIQUE INDEX `uniq_rush_code` (`code`),\n"
    "          INDEX `idx_rush_status` (`status`)\n"
    "         ) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// The primary key allows a user one row per room, so a second insert of the same pair fails. A
// seat of -1 means that none has been given yet.
constexpr std::string_view kCreateMembers =
    "CREATE TABLE IF NOT EXISTS `rush_members` (\n"
    "          `room_id` BIGINT NOT NULL,\n"
    "          `user_id` INT(11) NOT NULL,\n"
    "          `seat` INT(11) NOT NULL DEFAULT -1,\n"
    "          `joined_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
    "          PRIMARY KEY (`room_id`, `user_id`),\n"
    "          INDEX `idx_rushm_seat` (`room_id`, `seat`)\n"
    "         ) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// One row per room, since room_id alone is the key: a newer picture replaces the old one instead
// of adding history.
constexpr std::string_view kCreateGamestate =
    "CREATE TABLE IF NOT EXISTS `rush_gamestate` (\n"
    "          `room_id` BIGINT NOT NULL,\n"
    "          `snapshot` MEDIUMTEXT NOT NULL,\n"
    "          `seq` BIGINT NOT NULL DEFAULT 0,\n"
    "          `updated_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,\n"
    "          PRIMARY KEY (`room_id`)\n"
    "         ) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// Keeps one direction per seat, not a queue. The default 'none' is not a direction the match rules
// know, so it moves nobody.
constexpr std::string_view kCreateInputs =
    "CREATE TABLE IF NOT EXISTS `rush_inputs` (\n"
    "          `room_id` BIGINT NOT NULL,\n"
    "          `seat` INT(11) NOT NULL,\n"
    "          `dir` VARCHAR(8) NOT NULL DEFAULT 'none',\n"
    "          `seq` BIGINT NOT NULL DEFAULT 0,\n"
    "          `updated_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,\n"
    "          PRIMARY KEY (`room_id`, `seat`)\n"
    "         ) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kSelectRoom =
    "SELECT id, code, host_user, status, mode FROM rush_rooms WHERE id = ? LIMIT 1";
constexpr std::string_view kSelectSeat = "SELECT seat FROM rush_members WHERE room_id = ? AND user_id = ? LIMIT 1";
constexpr std::string_view kCountMembers = "SELECT COUNT(*) FROM rush_members WHERE room_id = ?";
// Gives 0 or 1, as the primary key rules out duplicates.
constexpr std::string_view kCountMembership = "SELECT COUNT(*) FROM rush_members WHERE room_id = ? AND user_id = ?";
// Every row counts, finished rooms included: the unique index covers them
// all, so a code that only an ended room holds is drawn again.
constexpr std::string_view kCodeHeld = "SELECT COUNT(*) FROM rush_rooms WHERE code = ?";
// The id comes from AUTO_INCREMENT, and started_at stays NULL because the room is only open.
constexpr std::string_view kInsertRoom =
    "INSERT INTO rush_rooms (code, host_user, status, mode) VALUES (?, ?, 'open', '7min')";
// Leaves the seat out, so a new member starts at the default -1.
constexpr std::string_view kInsertMember = "INSERT INTO rush_members (room_id, user_id) VALUES (?, ?)";
// FOR UPDATE locks the room row until the transaction ends, so joins that take this lock before
// counting go one after another. With 11 of 12 places taken, the second join then counts 12
// instead of also seeing 11. A code held by a finished room finds no row.
constexpr std::string_view kLockRoomByCode =
    "SELECT id, status FROM rush_rooms WHERE code = ? AND status <> 'done' ORDER BY id DESC LIMIT 1 FOR UPDATE";
// Unlike the lookup by code, this one also returns finished rooms, so the status has to be checked
// by whoever reads it.
constexpr std::string_view kLockRoomStatus = "SELECT status FROM rush_rooms WHERE id = ? LIMIT 1 FOR UPDATE";
// Open rooms only (along idx_rush_status), each counted and tested on the
// members' primary key.
constexpr std::string_view kPickRandomRoom =
    "SELECT r.id FROM rush_rooms r WHERE r.status = 'open' AND (SELECT COUNT(*) FROM rush_members m WHERE "
    "m.room_id = r.id) < ? AND NOT EXISTS (SELECT 1 FROM rush_members m2 WHERE m2.room_id = r.id AND m2.user_id = "
    "?) ORDER BY RAND() LIMIT 1";
// TIMESTAMP columns without a precision hold whole seconds, so two joins in the same second tie;
// user_id then keeps the order the same from one read to the next.
constexpr std::string_view kSelectMembers =
    "SELECT user_id, seat FROM rush_members WHERE room_id = ? ORDER BY joined_at ASC, user_id ASC";
// The room row stays in place and keeps holding its code.
constexpr std::string_view kRoomDone = "UPDATE rush_rooms SET status = 'done' WHERE id = ?";
constexpr std::string_view kDeleteMember = "DELETE FROM rush_members WHERE room_id = ? AND user_id = ?";

}  // namespace

// Each statement is IF NOT EXISTS, so trying again after a failure halfway passes over the tables
// already made. The label beside each one names the step in its error.
void ensure_rush_tables(Ctx& ctx) {
    ensure_room_tables(ctx, "rush_tables",
                       {{"rush_rooms create", kCreateRooms},
                        {"rush_members create", kCreateMembers},
                        {"rush_gamestate create", kCreateGamestate},
                        {"rush_inputs create", kCreateInputs}});
}

RoomRow load_room(db::Connection& conn, std::int64_t room_id) {
    auto row = db_step("SELECT room", [&] { return conn.query_one(kSelectRoom, room_id); });
    // Must stay ahead of the return, which reads the row without a further test.
    if (!row) fail(kRoomNotFound);
    return RoomRow{i64_or(*row, "id", room_id), str_or(*row, "code"), i32_or(*row, "host_user", 0),
                   str_or(*row, "status", "open"), str_or(*row, "mode", "7min")};
}

// The result belongs to one viewer, because is_host compares the host with user_id; it must not be
// reused for another user. The count is queried at each call, while the other room fields come
// from the row passed in.
RoomDTO count_members(db::Connection& conn, const RoomRow& room, std::int32_t user_id) {
    const auto count = room_member_count(conn, kRooms.rows, room.id);
    return RoomDTO{room.id,
                   room.code,
                   room.host_user,
                   room.status,
                   room.mode,
                   room.host_user == user_id,
                   static_cast<std::int32_t>(count),
                   kMaxPlayers};
}

// constinit demands initialization at compile time, so other units can use the descriptor during
// their own startup. The creation and leaving statements are given by position and share one type:
// swapping kRoomDone and kDeleteMember would still compile. Note that .count_members takes the SQL
// text, while .view takes the function count_members.
constinit const RoomKit<RoomRow, RoomDTO> kRooms{
    .rows = {.ensure_tables = ensure_rush_tables,
             .select_seat = kSelectSeat,
             .count_members = kCountMembers,
             .creation = {kRoomCodeDraw, kCodeHeld, kInsertRoom, kInsertMember},
             .joining = {.capacity = kRoomCapacity,
                         .lock_by_code = kLockRoomByCode,
                         .lock_status = kLockRoomStatus,
                         .count_members = kCountMembers,
                         .count_membership = kCountMembership,
                         .insert_member = kInsertMember,
                         .pick_random = kPickRandomRoom},
             .leaving = {kRoomDone, kDeleteMember},
             .select_members = kSelectMembers},
    .load = load_room,
    .view = count_members};

Instant rush_now(Ctx& ctx) {
    auto clock = ctx.runtime().states.find<RushClock>();
    // With no RushClock registered, -1 selects the steady clock. Its readings start at an
    // arbitrary point, so only differences between them mean something, and they should not be
    // compared across machines.
    return pinned_or_steady<std::chrono::milliseconds>(clock ? clock->pinned_ms.load() : -1);
}

}  // namespace qzn::rush
