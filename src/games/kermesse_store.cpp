#include "games/kermesse_store.hpp"

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/runtime.hpp"

namespace qzn::kermesse {

namespace {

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
constexpr std::string_view kCountRoomMembers = "SELECT COUNT(*) FROM kermesse_members WHERE room_id = ?";
constexpr std::string_view kCountRoomSeat = "SELECT COUNT(*) FROM kermesse_members WHERE room_id = ? AND user_id = ?";

}  // namespace

void ensure_kermesse_tables(Ctx& ctx) {
    ensure_once(ctx, "kermesse", [&] {
        auto conn = ctx.db().acquire();
        db_step("kermesse_rooms create", [&] { exec_schema_change(*conn, kCreateRooms); });
        db_step("kermesse_members create", [&] { exec_schema_change(*conn, kCreateMembers); });
    });
}

RoomRow load_room(db::Connection& conn, std::int64_t room_id) {
    auto row = db_step("SELECT room", [&] { return conn.query_one(kSelectRoom, room_id); });
    if (!row) fail(kRoomNotFound);
    RoomRow room;
    room.id = i64_or(*row, "id", room_id);
    room.code = str_or(*row, "code");
    room.host_user = i32_or(*row, "host_user", 0);
    room.status = str_or(*row, "status", "open");
    return room;
}

RoomDTO count_members(db::Connection& conn, const RoomRow& room, std::int32_t viewer) {
    const auto count = db_step("COUNT members", [&] {
        auto row = conn.query_one(kCountRoomMembers, room.id);
        return static_cast<std::int32_t>(row ? row->i64(0) : 0);
    });
    return RoomDTO{room.id, room.code, room.host_user, room.status, viewer == room.host_user, count};
}

bool require_member(db::Connection& conn, std::int64_t room_id, std::int32_t user_id) {
    return db_step("membership check", [&] {
        auto row = conn.query_one(kCountRoomSeat, room_id, user_id);
        return row && row->i64(0) > 0;
    });
}

MemberCall open_member_call(Ctx& ctx, std::int32_t user_id, std::int64_t room_id) {
    ensure_kermesse_tables(ctx);
    auto conn = ctx.db().acquire();
    auto room = load_room(*conn, room_id);
    if (!require_member(*conn, room_id, user_id)) fail(kNotInRoom);
    return MemberCall{std::move(conn), std::move(room)};
}

RoomDTO room_reply(db::Connection& conn, std::int64_t room_id, std::int32_t viewer) {
    return count_members(conn, load_room(conn, room_id), viewer);
}

StateView build_state_view(const RoomDTO& room, const GameState& state, std::int32_t my_seat) {
    StateView view;
    view.room = room;
    for (std::size_t i = 0; i < kBoardCells.size(); ++i)
        view.board.push_back(BoardCell{static_cast<std::int32_t>(i), std::string(kBoardCells[i])});
    for (const auto& p : state.players)
        view.players.push_back(PlayerView{p.seat, p.user_id, p.username, p.avatar_url, p.coins, p.stars, p.position});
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

Dice& kermesse_dice(Ctx& ctx) {
    return *ctx.state<KermesseDice>().dice;
}

void install_kermesse_dice(Runtime& runtime) {
    runtime.states.emplace<KermesseDice>();
}

}  // namespace qzn::kermesse
