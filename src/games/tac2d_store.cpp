/*
 * Keeps the shooter's rooms, seats and clock reachable for its commands. A member's command enters
 * through `open_member_call`, which makes the tables, then reads the room, the seat and both team
 * counts in one statement and hands on the connection it used. `load_room` and `build_room_dto` do
 * the same work in separate statements on a connection the caller already holds. Both paths share
 * one row reader and one DTO builder, so defaults and derived fields cannot differ between them.
 * The hosted matches and the clock live in the runtime's states, not in the database.
 */
#include "games/tac2d_store.hpp"

#include <chrono>

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/runtime.hpp"

namespace qzn::tac2d {

namespace {

// An existing table is left as it is, so a column changed here does not reach a database that
// already has it. The unique index stops two rooms from sharing a code.
constexpr std::string_view kCreateRooms =
    "CREATE TABLE IF NOT EXISTS `tac2d_rooms` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`code` VARCHAR(12) NOT NULL, "
    "`host_user` INT(11) NOT NULL, "
    "`status` VARCHAR(16) NOT NULL DEFAULT 'open', "
    "`team_size` INT(11) NOT NULL DEFAULT 2, "
    "`target_rounds` INT(11) NOT NULL DEFAULT 8, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "UNIQUE INDEX `uniq_t2_code` (`code`), "
    "INDEX `idx_t2_status` (`status`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// The key is room and user without the team, so a user holds one seat per room and cannot stand in
// both teams.
constexpr std::string_view kCreateMembers =
    "CREATE TABLE IF NOT EXISTS `tac2d_members` ("
    "`room_id` BIGINT NOT NULL, "
    "`user_id` INT(11) NOT NULL, "
    "`team` VARCHAR(4) NOT NULL DEFAULT 'T', "
    "`joined_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`room_id`, `user_id`), "
    "INDEX `idx_t2m_team` (`room_id`, `team`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// `seq` is the number of the snapshot stored: a host poll stores only a
// later one than the row holds.
constexpr std::string_view kCreateGamestate =
    "CREATE TABLE IF NOT EXISTS `tac2d_gamestate` ("
    "`room_id` BIGINT NOT NULL, "
    "`snapshot` MEDIUMTEXT NOT NULL, "
    "`seq` BIGINT NOT NULL DEFAULT 0, "
    "`updated_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`room_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// One row per player and room, so a player's newer input takes the place of the older.
// `buy_weapon` starts at -1 because 0 is already a valid weapon index.
constexpr std::string_view kCreateInputs =
    "CREATE TABLE IF NOT EXISTS `tac2d_inputs` ("
    "`room_id` BIGINT NOT NULL, "
    "`user_id` INT(11) NOT NULL, "
    "`dx` FLOAT NOT NULL DEFAULT 0, "
    "`dy` FLOAT NOT NULL DEFAULT 0, "
    "`angle` FLOAT NOT NULL DEFAULT 0, "
    "`shoot` TINYINT(1) NOT NULL DEFAULT 0, "
    "`plant` TINYINT(1) NOT NULL DEFAULT 0, "
    "`defuse` TINYINT(1) NOT NULL DEFAULT 0, "
    "`buy_weapon` INT(11) NOT NULL DEFAULT -1, "
    "`seq` BIGINT NOT NULL DEFAULT 0, "
    "`updated_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`room_id`, `user_id`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// The column names must match those `room_from_row` looks up; `kSelectMemberRoom` returns the same
// six.
constexpr std::string_view kSelectRoom =
    "SELECT id, code, host_user, status, team_size, target_rounds FROM tac2d_rooms WHERE id = ? LIMIT 1";
constexpr std::string_view kCountTeam = "SELECT COUNT(*) FROM tac2d_members WHERE room_id = ? AND team = ?";
// The first placeholder is the user, the second the room. `seated` is 0 or 1, since the members'
// primary key allows one row per user in a room.
constexpr std::string_view kSelectMemberRoom =
    "SELECT r.id, r.code, r.host_user, r.status, r.team_size, r.target_rounds, (SELECT COUNT(*) FROM tac2d_members m "
    "WHERE m.room_id = r.id AND m.user_id = ?) AS seated, (SELECT COUNT(*) FROM tac2d_members m WHERE m.room_id = "
    "r.id AND m.team = 'T') AS count_t, (SELECT COUNT(*) FROM tac2d_members m WHERE m.room_id = r.id AND m.team = "
    "'CT') AS count_ct FROM tac2d_rooms r WHERE r.id = ? LIMIT 1";

// `room_id` stands in when the id column cannot be read. The other fallbacks repeat the defaults
// of `RoomRow`.
RoomRow room_from_row(const db::Row& row, std::int64_t room_id) {
    RoomRow room;
    room.id = i64_or(row, "id", room_id);
    room.code = str_or(row, "code");
    room.host_user = i32_or(row, "host_user", 0);
    room.status = str_or(row, "status", "open");
    room.team_size = i32_or(row, "team_size", 2);
    room.target_rounds = i32_or(row, "target_rounds", 8);
    return room;
}

// With 2 in T and 1 in CT, `member_count` is 3; it is summed here, not queried, so it agrees with
// the two counts shown beside it.
RoomDTO room_dto(const RoomRow& room, std::int32_t viewer, std::int32_t count_t, std::int32_t count_ct) {
    RoomDTO dto;
    dto.id = room.id;
    dto.code = room.code;
    dto.host_user = room.host_user;
    dto.status = room.status;
    dto.team_size = room.team_size;
    dto.target_rounds = room.target_rounds;
    dto.is_host = viewer == room.host_user;
    dto.member_count = count_t + count_ct;
    dto.count_t = count_t;
    dto.count_ct = count_ct;
    return dto;
}

}  // namespace

void ensure_tac2d_tables(Ctx& ctx) {
    ensure_room_tables(ctx, "tac2d",
                       {{"tac2d_rooms create", kCreateRooms},
                        {"tac2d_members create", kCreateMembers},
                        {"tac2d_gamestate create", kCreateGamestate},
                        {"tac2d_inputs create", kCreateInputs}});
}

RoomRow load_room(db::Connection& conn, std::int64_t room_id) {
    auto row = db_step("SELECT room", [&] { return conn.query_one(kSelectRoom, room_id); });
    if (!row) fail(kRoomNotFound);
    return room_from_row(*row, room_id);
}

std::int32_t count_members(db::Connection& conn, std::int64_t room_id, std::string_view team) {
    return db_step("COUNT team", [&] {
        auto row = conn.query_one(kCountTeam, room_id, team);
        // Column 0 is the count; no row counts as an empty team.
        return static_cast<std::int32_t>(row ? row->i64(0) : 0);
    });
}

RoomDTO build_room_dto(db::Connection& conn, const RoomRow& room, std::int32_t viewer) {
    const auto count_t = count_members(conn, room.id, "T");
    const auto count_ct = count_members(conn, room.id, "CT");
    return room_dto(room, viewer, count_t, count_ct);
}

MemberCall open_member_call(Ctx& ctx, std::int32_t user_id, std::int64_t room_id) {
    ensure_tac2d_tables(ctx);
    auto conn = ctx.db().acquire();
    // The arguments follow the order of the placeholders: user first, although the room is the
    // main key.
    auto row = db_step("SELECT room", [&] { return conn->query_one(kSelectMemberRoom, user_id, room_id); });
    if (!row) fail(kRoomNotFound);
    auto room = room_from_row(*row, room_id);
    // Tested after the missing room, so a stranger to an existing room gets a different error from
    // someone naming a room that does not exist.
    if (i64_or(*row, "seated", 0) == 0) fail(kNotInRoom);
    // The view is built before `room` is moved into the result, as it copies the room's fields.
    auto view = room_dto(room, user_id, i32_or(*row, "count_t", 0), i32_or(*row, "count_ct", 0));
    return MemberCall{user_id, std::move(conn), std::move(room), std::move(view)};
}

std::int64_t tac2d_now_ms(Ctx& ctx) {
    // Falls through to the steady clock both when no clock state is installed and when its
    // function is empty, which is how `install_tac2d_clock` leaves it.
    if (auto clock = ctx.runtime().states.find<Tac2dClock>(); clock && clock->now_ms) return clock->now_ms();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void install_hosted_games(Runtime& runtime) {
    runtime.states.emplace<HostedGames>();
}

void install_tac2d_clock(Runtime& runtime) {
    runtime.states.emplace<Tac2dClock>();
}

}  // namespace qzn::tac2d
