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

json optional_int_json(const std::optional<std::int32_t>& v) {
    return v ? json(*v) : json(nullptr);
}

}  // namespace

void ensure_kermesse_tables(Ctx& ctx) {
    ensure_once(ctx, "kermesse", [&] {
        auto conn = ctx.db().acquire();
        db_step("kermesse_rooms create", [&] { conn->exec_text(kCreateRooms); });
        db_step("kermesse_members create", [&] { conn->exec_text(kCreateMembers); });
    });
}

json to_json(const RoomDTO& room) {
    json o = json::object();
    o["id"] = room.id;
    o["code"] = room.code;
    o["host_user"] = room.host_user;
    o["status"] = room.status;
    o["is_host"] = room.is_host;
    o["member_count"] = room.member_count;
    return o;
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

std::int32_t open_kermesse_call(Ctx& ctx, const SessionToken& token) {
    const auto user_id = require_session(ctx, token);
    ensure_kermesse_tables(ctx);
    return user_id;
}

MemberCall open_member_call(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto room_id = a.i64("roomId");
    const auto user_id = open_kermesse_call(ctx, token);
    auto conn = ctx.db().acquire();
    auto room = load_room(*conn, room_id);
    if (!require_member(*conn, room_id, user_id)) fail(kNotInRoom);
    return MemberCall{user_id, std::move(conn), std::move(room)};
}

json room_reply(db::Connection& conn, std::int64_t room_id, std::int32_t viewer) {
    return to_json(count_members(conn, load_room(conn, room_id), viewer));
}

json build_state_view(const RoomDTO& room, const GameState& state, std::int32_t my_seat) {
    json board = json::array();
    for (std::size_t i = 0; i < kBoardCells.size(); ++i) {
        json cell = json::object();
        cell["index"] = static_cast<std::int32_t>(i);
        cell["kind"] = kBoardCells[i];
        board.push_back(std::move(cell));
    }
    json players = json::array();
    for (const auto& p : state.players) {
        json o = json::object();
        o["seat"] = p.seat;
        o["user_id"] = p.user_id;
        o["pseudo"] = p.username;
        o["avatar_url"] = p.avatar_url ? json(*p.avatar_url) : json(nullptr);
        o["coins"] = p.coins;
        o["stars"] = p.stars;
        o["position"] = p.position;
        players.push_back(std::move(o));
    }
    json view = json::object();
    view["room"] = to_json(room);
    view["board"] = std::move(board);
    view["players"] = std::move(players);
    view["current_turn_seat"] = state.current_turn_seat;
    view["round"] = state.round;
    view["max_rounds"] = state.max_rounds;
    view["status"] = state.status;
    view["last_roll"] = optional_int_json(state.last_roll);
    view["last_event_text"] = state.last_event_text;
    view["winner_seat"] = optional_int_json(state.winner_seat);
    view["my_seat"] = my_seat;
    return view;
}

Dice& kermesse_dice(Ctx& ctx) {
    return *ctx.state<KermesseDice>().dice;
}

void install_kermesse_dice(Runtime& runtime) {
    runtime.states.emplace<KermesseDice>();
}

}  // namespace qzn::kermesse
