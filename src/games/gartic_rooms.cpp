#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "games/common.hpp"
#include "games/gartic_store.hpp"
#include "games/room_kit.hpp"

namespace qzn::gartic {

namespace {

constexpr std::string_view kCreateRooms =
    "CREATE TABLE IF NOT EXISTS `gartic_rooms` ("
    "`id` BIGINT NOT NULL AUTO_INCREMENT, "
    "`code` VARCHAR(12) NOT NULL, "
    "`host_user` INT(11) NOT NULL, "
    "`status` VARCHAR(16) NOT NULL DEFAULT 'open', "
    "`round` INT(11) NOT NULL DEFAULT 0, "
    "`total_rounds` INT(11) NOT NULL DEFAULT 0, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`id`), "
    "UNIQUE INDEX `uniq_gr_code` (`code`), "
    "INDEX `idx_gr_status` (`status`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
constexpr std::string_view kCreateMembers =
    "CREATE TABLE IF NOT EXISTS `gartic_members` ("
    "`room_id` BIGINT NOT NULL, "
    "`user_id` INT(11) NOT NULL, "
    "`seat` INT(11) NOT NULL DEFAULT -1, "
    "`joined_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`room_id`, `user_id`), "
    "INDEX `idx_gm_seat` (`room_id`, `seat`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
constexpr std::string_view kCreateEntries =
    "CREATE TABLE IF NOT EXISTS `gartic_entries` ("
    "`room_id` BIGINT NOT NULL, "
    "`album` INT(11) NOT NULL, "
    "`step` INT(11) NOT NULL, "
    "`author_user` INT(11) NOT NULL, "
    "`kind` VARCHAR(8) NOT NULL, "
    "`content` LONGTEXT NOT NULL, "
    "`created_at` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, "
    "PRIMARY KEY (`room_id`, `album`, `step`), "
    "INDEX `idx_ge_step` (`room_id`, `step`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

constexpr std::string_view kSelectRoom =
    "SELECT id, code, host_user, status, round, total_rounds FROM gartic_rooms WHERE id = ? LIMIT 1";
constexpr std::string_view kCountMembers = "SELECT COUNT(*) FROM gartic_members WHERE room_id = ?";
constexpr std::string_view kCountSeat = "SELECT COUNT(*) FROM gartic_members WHERE room_id = ? AND user_id = ?";
constexpr std::string_view kSelectSeat = "SELECT seat FROM gartic_members WHERE room_id = ? AND user_id = ? LIMIT 1";
constexpr std::string_view kSelectPseudo = "SELECT username FROM users WHERE id = ? LIMIT 1";

constexpr std::string_view kCodeInPlay = "SELECT COUNT(*) FROM gartic_rooms WHERE code = ? AND status <> 'done'";
constexpr std::string_view kInsertRoom = "INSERT INTO gartic_rooms (code, host_user, status) VALUES (?, ?, 'open')";
constexpr std::string_view kInsertMember = "INSERT INTO gartic_members (room_id, user_id) VALUES (?, ?)";
constexpr std::string_view kLockByCode =
    "SELECT id, status FROM gartic_rooms WHERE code = ? AND status <> 'done' ORDER BY id DESC LIMIT 1 FOR UPDATE";
constexpr std::string_view kLockStatus = "SELECT status FROM gartic_rooms WHERE id = ? LIMIT 1 FOR UPDATE";
// Open rooms with a free seat that do not hold the caller; the status index
// keeps the finished rooms out of the scan.
constexpr std::string_view kPickRandom =
    "SELECT r.id FROM gartic_rooms r WHERE r.status = 'open' AND (SELECT COUNT(*) FROM gartic_members m WHERE "
    "m.room_id = r.id) < ? AND NOT EXISTS (SELECT 1 FROM gartic_members m2 WHERE m2.room_id = r.id AND m2.user_id = "
    "?) ORDER BY RAND() LIMIT 1";
constexpr std::string_view kMembersInOrder =
    "SELECT user_id, seat FROM gartic_members WHERE room_id = ? ORDER BY joined_at ASC, user_id ASC";
constexpr std::string_view kRoomDone = "UPDATE gartic_rooms SET status = 'done' WHERE id = ?";
constexpr std::string_view kDeleteMember = "DELETE FROM gartic_members WHERE room_id = ? AND user_id = ?";

// The members keep their seats; the rounds are counted at the start.
constexpr RoomStart kStart{.lock_room = "SELECT host_user, status FROM gartic_rooms WHERE id = ? LIMIT 1 FOR UPDATE",
                           .select_members = kMembersInOrder,
                           .set_seat = "UPDATE gartic_members SET seat = ? WHERE room_id = ? AND user_id = ?",
                           .cards = false,
                           .min_players = kMinPlayers};
constexpr std::string_view kUpdateStart =
    "UPDATE gartic_rooms SET status = 'playing', round = 0, total_rounds = ? WHERE id = ?";

}  // namespace

void ensure_gartic_tables(Ctx& ctx) {
    ensure_room_tables(ctx, "gartic",
                       {{"gartic_rooms create", kCreateRooms},
                        {"gartic_members create", kCreateMembers},
                        {"gartic_entries create", kCreateEntries}});
}

RoomRow load_room(db::Connection& conn, std::int64_t room_id) {
    auto row = db_step("SELECT room", [&] { return conn.query_one(kSelectRoom, room_id); });
    if (!row) fail(kRoomNotFound);
    RoomRow room;
    room.id = i64_or(*row, "id", room_id);
    room.code = str_or(*row, "code");
    room.host_user = i32_or(*row, "host_user", 0);
    room.status = str_or(*row, "status", "open");
    room.round = i32_or(*row, "round", 0);
    room.total_rounds = i32_or(*row, "total_rounds", 0);
    return room;
}

RoomDTO build_room_dto(db::Connection& conn, const RoomRow& room, std::int32_t viewer) {
    const auto members = static_cast<std::int32_t>(room_member_count(conn, kRooms.rows, room.id));
    return RoomDTO{room.id,    room.code,         room.host_user,           room.status,
                   room.round, room.total_rounds, viewer == room.host_user, members};
}

// The places' count guard is the drawing chain's own.
constinit const RoomKit<RoomRow, RoomDTO> kRooms{
    .rows = {.ensure_tables = ensure_gartic_tables,
             .select_seat = kSelectSeat,
             .count_members = kCountMembers,
             .creation = {kRoomCodeDraw, kCodeInPlay, kInsertRoom, kInsertMember},
             .joining = {.capacity = kMaxPlayers,
                         .lock_by_code = kLockByCode,
                         .lock_status = kLockStatus,
                         .count_members = kCountMembers,
                         .count_membership = kCountSeat,
                         .insert_member = kInsertMember,
                         .pick_random = kPickRandom,
                         .guard_scope = "gartic_places"},
             .leaving = {kRoomDone, kDeleteMember},
             .select_members = kMembersInOrder},
    .load = load_room,
    .view = build_room_dto};

std::string load_pseudo(db::Connection& conn, std::int32_t user_id) {
    try {
        auto row = conn.query_one(kSelectPseudo, user_id);
        if (row) {
            auto name = str_or(*row, "username");
            if (!name.empty()) return name;
        }
    } catch (const db::DbError&) {
    }
    return "#" + std::to_string(user_id);
}

// The members with their names only.
GameLobby gartic_lobby(Ctx& ctx, const Caller& me, const RoomIdArgs& r) {
    const auto user_id = me.user_id;
    auto [conn, room] = open_member_room(ctx, kRooms, r.room_id, user_id);
    auto rows = db_step("SELECT members", [&] { return conn->query(kMembersInOrder, room.id); });
    GameLobby lobby;
    for (const auto& row : rows) {
        const auto id = i32_or(row, "user_id", 0);
        lobby.members.push_back(LobbyMember{id, load_pseudo(*conn, id), id == room.host_user, i32_or(row, "seat", -1)});
    }
    lobby.room = build_room_dto(*conn, room, user_id);
    return lobby;
}

RoomDTO gartic_start(Ctx& ctx, const Caller& me, const RoomIdArgs& r) {
    const auto room_id = r.room_id;
    const auto user_id = me.user_id;
    ensure_gartic_tables(ctx);
    auto conn = ctx.db().acquire();
    RoomStartSteps steps;
    steps.open = [&](db::Connection& tx, const std::vector<PlayerCard>&, std::int32_t count) {
        db_step("UPDATE room start", [&] { tx.exec(kUpdateStart, count, room_id); });
    };
    start_room(*conn, kStart, room_id, user_id, steps);
    return room_reply(*conn, kRooms, room_id, user_id);
}

// A chain misses every album of a player gone: any leave of a started game
// ends it, as the host's leave ends an open one.
Nothing gartic_leave(Ctx& ctx, const Caller& me, const RoomIdArgs& r) {
    const auto user_id = me.user_id;
    auto [conn, room] = open_member_room(ctx, kRooms, r.room_id, user_id);
    leave_room(
        *conn, kRooms.rows.leaving, room.id, room.host_user, room.status, user_id, [] {},
        [&] { db_step("UPDATE room done", [&] { conn->exec(kRoomDone, room.id); }); });
    return nullptr;
}

}  // namespace qzn::gartic
