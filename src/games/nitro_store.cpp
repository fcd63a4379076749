/*
 * Holds the SQL and the few functions through which the shared room plumbing runs the race's rooms
 * on MySQL. kRooms bundles the statements with load_room and build_room_dto: the first turns a
 * stored row into a NitroRoom, the second turns that into one user's view with a fresh member
 * count. Values are bound by position, so the order of the question marks is part of each
 * statement's contract. The statements ending in FOR UPDATE hold their lock only inside an open
 * transaction. nitro_now stands apart and gives the host's time.
 */
#include "games/nitro_store.hpp"

#include <chrono>

#include "core/db_steps.hpp"
#include "core/errors.hpp"

namespace qzn::nitro {

namespace {

// `idx_nt_status` serves the random join's search among open rooms, the
// members' primary key the counts and the membership tests, `idx_ntm_seat`
// the winners' lookup by seat. The snapshot row carries the race's write
// counter, so that of two overlapping host polls the older picture never
// replaces the newer.
constexpr std::string_view kCreateRooms =
    "CREATE TABLE IF NOT EXISTS `nitro_rooms` (\n"
    "          `id` BIGINT NOT NULL AUTO_INCREMENT,\n"
    "          `code` VARCHAR(12) NOT NULL,\n"
    "          `host_user` INT(11) NOT NULL,\n"
    "          `status` VARCHAR(16) NOT NULL DEFAULT 'open',\n"
    "          `created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
    "          PRIMARY KEY (`id`),\n"
    "          UNIQUE INDEX `uniq_nt_code` (`code`),\n"
    "          INDEX `idx_nt_status` (`status`)\n"
    "         ) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// The primary key lets a user be in a room once. The seat index is not unique, because members
// share seat -1 until they are given one.
constexpr std::string_view kCreateMembers =
    "CREATE TABLE IF NOT EXISTS `nitro_members` (\n"
    "          `room_id` BIGINT NOT NULL,\n"
    "          `user_id` INT(11) NOT NULL,\n"
    "          `seat` INT(11) NOT NULL DEFAULT -1,\n"
    "          `joined_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
    "          PRIMARY KEY (`room_id`, `user_id`),\n"
    "          INDEX `idx_ntm_seat` (`room_id`, `seat`)\n"
    "         ) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// One row per room. MEDIUMTEXT leaves room for pictures above the 65,535 bytes at which TEXT
// stops.
constexpr std::string_view kCreateGamestate =
    "CREATE TABLE IF NOT EXISTS `nitro_gamestate` (\n"
    "          `room_id` BIGINT NOT NULL,\n"
    "          `snapshot` MEDIUMTEXT NOT NULL,\n"
    "          `seq` BIGINT NOT NULL DEFAULT 0,\n"
    "          `updated_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,\n"
    "          PRIMARY KEY (`room_id`)\n"
    "         ) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// Keyed by seat and not by user, so controls can be told apart only once each driver has his own
// seat: two drivers still at -1 would share one row.
constexpr std::string_view kCreateInputs =
    "CREATE TABLE IF NOT EXISTS `nitro_inputs` (\n"
    "          `room_id` BIGINT NOT NULL,\n"
    "          `seat` INT(11) NOT NULL,\n"
    "          `accel` INT(11) NOT NULL DEFAULT 0,\n"
    "          `steer` INT(11) NOT NULL DEFAULT 0,\n"
    "          `seq` BIGINT NOT NULL DEFAULT 0,\n"
    "          `updated_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,\n"
    "          PRIMARY KEY (`room_id`, `seat`)\n"
    "         ) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kSelectRoom = "SELECT id, code, host_user, status FROM nitro_rooms WHERE id = ? LIMIT 1";
// No row means the user is not a member; a seat of -1 means he is one without a seat.
constexpr std::string_view kSelectSeat = "SELECT seat FROM nitro_members WHERE room_id = ? AND user_id = ? LIMIT 1";
constexpr std::string_view kCountMembers = "SELECT COUNT(*) FROM nitro_members WHERE room_id = ?";
constexpr std::string_view kCountMembership = "SELECT COUNT(*) FROM nitro_members WHERE room_id = ? AND user_id = ?";
// A code held by a room that is not over is in use; one held only by ended
// rooms is refused by the unique index and drawn again.
constexpr std::string_view kCodeHeld = "SELECT COUNT(*) FROM nitro_rooms WHERE code = ? AND status <> 'done'";
constexpr std::string_view kInsertRoom = "INSERT INTO nitro_rooms (code, host_user, status) VALUES (?, ?, 'open')";
// Leaves the seat at its default of -1. As a plain INSERT it fails on the primary key when the
// member is already there.
constexpr std::string_view kInsertMember = "INSERT INTO nitro_members (room_id, user_id) VALUES (?, ?)";
constexpr std::string_view kLockRoomByCode =
    "SELECT id, status FROM nitro_rooms WHERE code = ? AND status <> 'done' ORDER BY id DESC LIMIT 1 FOR UPDATE";
// kPickRandomRoom locks nothing, so the room it picks can fill or start a moment later. The status
// read here, under the row lock, holds until the transaction ends.
constexpr std::string_view kLockRoomStatus = "SELECT status FROM nitro_rooms WHERE id = ? LIMIT 1 FOR UPDATE";
// Open rooms only (along idx_nt_status), each counted and tested on the
// members' primary key.
constexpr std::string_view kPickRandomRoom =
    "SELECT r.id FROM nitro_rooms r WHERE r.status = 'open' AND (SELECT COUNT(*) FROM nitro_members m WHERE "
    "m.room_id = r.id) < ? AND NOT EXISTS (SELECT 1 FROM nitro_members m2 WHERE m2.room_id = r.id AND m2.user_id = "
    "?) ORDER BY RAND() LIMIT 1";
// joined_at has whole seconds only; user_id settles the order of two joins within the same second.
constexpr std::string_view kSelectMembers =
    "SELECT user_id, seat FROM nitro_members WHERE room_id = ? ORDER BY joined_at ASC, user_id ASC";
// The row stays and keeps its code in the unique index, while kCodeHeld and kLockRoomByCode stop
// seeing it.
constexpr std::string_view kRoomDone = "UPDATE nitro_rooms SET status = 'done' WHERE id = ?";
constexpr std::string_view kDeleteMember = "DELETE FROM nitro_members WHERE room_id = ? AND user_id = ?";

}  // namespace

void ensure_nitro_tables(Ctx& ctx) {
    // IF NOT EXISTS leaves a table that is already there untouched, so a column added to a
    // statement above does not reach an existing database by itself.
    ensure_room_tables(ctx, "nitro_tables",
                       {{"nitro_rooms create", kCreateRooms},
                        {"nitro_members create", kCreateMembers},
                        {"nitro_gamestate create", kCreateGamestate},
                        {"nitro_inputs create", kCreateInputs}});
}

NitroRoom load_room(db::Connection& conn, std::int64_t room_id) {
    auto row = db_step("SELECT room", [&] { return conn.query_one(kSelectRoom, room_id); });
    // Fails outside db_step, so the message goes out without the step's label.
    if (!row) fail(kRoomNotFound);
    return NitroRoom{i64_or(*row, "id", room_id), str_or(*row, "code"), i32_or(*row, "host_user", 0),
                     str_or(*row, "status", "open")};
}

RoomDTO build_room_dto(db::Connection& conn, const NitroRoom& room, std::int32_t user_id) {
    // Counted after the room was loaded: status and count can come from slightly different
    // moments.
    const auto count = room_member_count(conn, kRooms.rows, room.id);
    return RoomDTO{
        room.id, room.code, room.host_user, room.status, room.host_user == user_id, static_cast<std::int32_t>(count)};
}

// The random join speaks of races.
constinit const RoomKit<NitroRoom, RoomDTO> kRooms{
    .rows = {.ensure_tables = ensure_nitro_tables,
             .select_seat = kSelectSeat,
             .count_members = kCountMembers,
             .creation = {kRoomCodeDraw, kCodeHeld, kInsertRoom, kInsertMember},
             .joining = {.capacity = kRoomCapacity,
                         .lock_by_code = kLockRoomByCode,
                         .lock_status = kLockRoomStatus,
                         .count_members = kCountMembers,
                         .count_membership = kCountMembership,
                         .insert_member = kInsertMember,
                         .pick_random = kPickRandomRoom,
                         .none_open = "Aucune course ouverte à rejoindre pour le moment. Crée la tienne !",
                         .all_filled = "Les courses se sont remplies, réessaie ou crée la tienne."},
             .leaving = {kRoomDone, kDeleteMember},
             .select_members = kSelectMembers},
    .load = load_room,
    .view = build_room_dto};

// Without a registered NitroClock the value is -1, which means not pinned. Steady instants have an
// origin of their own on each machine, so they must not be compared across hosts.
Instant nitro_now(Ctx& ctx) {
    auto clock = ctx.runtime().states.find<NitroClock>();
    return pinned_or_steady<std::chrono::nanoseconds>(clock ? clock->pinned_ns.load() : -1);
}

}  // namespace qzn::nitro
