#include "games/nitro_rooms.hpp"

#include "core/count_guards.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "games/common.hpp"
#include "games/room_joining.hpp"
#include "games/room_store.hpp"
#include "games/nitro_match.hpp"
#include "games/nitro_store.hpp"

namespace qzn::nitro {

namespace {

// A code held by a room that is not over is in use; one held only by ended
// rooms is refused by the unique index and drawn again.
constexpr std::string_view kCodeHeld = "SELECT COUNT(*) FROM nitro_rooms WHERE code = ? AND status <> 'done'";
constexpr std::string_view kInsertRoom = "INSERT INTO nitro_rooms (code, host_user, status) VALUES (?, ?, 'open')";
constexpr std::string_view kInsertMember = "INSERT INTO nitro_members (room_id, user_id) VALUES (?, ?)";
constexpr std::string_view kLockRoomByCode =
    "SELECT id, status FROM nitro_rooms WHERE code = ? AND status <> 'done' ORDER BY id DESC LIMIT 1 FOR UPDATE";
constexpr std::string_view kLockRoomStatus = "SELECT status FROM nitro_rooms WHERE id = ? LIMIT 1 FOR UPDATE";
constexpr std::string_view kCountMembers = "SELECT COUNT(*) FROM nitro_members WHERE room_id = ?";
constexpr std::string_view kCountMembership = "SELECT COUNT(*) FROM nitro_members WHERE room_id = ? AND user_id = ?";
// Open rooms only (along idx_nt_status), each counted and tested on the
// members' primary key.
constexpr std::string_view kPickRandomRoom =
    "SELECT r.id FROM nitro_rooms r WHERE r.status = 'open' AND (SELECT COUNT(*) FROM nitro_members m WHERE "
    "m.room_id = r.id) < ? AND NOT EXISTS (SELECT 1 FROM nitro_members m2 WHERE m2.room_id = r.id AND m2.user_id = "
    "?) ORDER BY RAND() LIMIT 1";
constexpr std::string_view kSelectMembers =
    "SELECT user_id, seat FROM nitro_members WHERE room_id = ? ORDER BY joined_at ASC, user_id ASC";
constexpr std::string_view kRoomDone = "UPDATE nitro_rooms SET status = 'done' WHERE id = ?";
constexpr std::string_view kDeleteMember = "DELETE FROM nitro_members WHERE room_id = ? AND user_id = ?";

constexpr RoomLeaving kLeaving{kRoomDone, kDeleteMember};

constexpr RoomCreation kCreation{
    {kRoomCodeAlphabet, 12, "Impossible de générer un code unique, réessaie"}, kCodeHeld, kInsertRoom, kInsertMember};
// The random join speaks of races.
constexpr RoomJoining kJoining{kRoomCapacity,
                               kLockRoomByCode,
                               kLockRoomStatus,
                               kCountMembers,
                               kCountMembership,
                               kInsertMember,
                               kPickRandomRoom,
                               "Aucune course ouverte à rejoindre pour le moment. Crée la tienne !",
                               "Les courses se sont remplies, réessaie ou crée la tienne."};

constexpr const char* kNoRoomWithCode = "Aucun salon avec ce code.";

RoomDTO room_reply(db::Connection& conn, std::int64_t room_id, std::int32_t user_id) {
    return build_room_dto(conn, load_room(conn, room_id), user_id);
}

}  // namespace

// The room row and the host's membership in one transaction: no room is
// ever left without its host.
RoomDTO nitro_create(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto user_id = me.user_id;
    ensure_nitro_tables(ctx);
    auto conn = ctx.db().acquire();
    const auto room_id = insert_room_with_host(*conn, kCreation, user_id);
    return room_reply(*conn, room_id, user_id);
}

RoomDTO nitro_join(Ctx& ctx, const Caller& me, const RoomCodeArgs& r) {
    const auto user_id = me.user_id;
    const auto typed = read_typed_room_code(r.code);
    if (!typed) fail(kNoRoomWithCode);
    const auto& code = *typed;
    ensure_nitro_tables(ctx);
    ensure_count_guards(ctx);
    auto conn = ctx.db().acquire();
    const auto room_id = join_room_by_code(*conn, kJoining, code, user_id);
    return room_reply(*conn, room_id, user_id);
}

RoomDTO nitro_join_random(Ctx& ctx, const Caller& me, const NoArgs&) {
    const auto user_id = me.user_id;
    ensure_nitro_tables(ctx);
    ensure_count_guards(ctx);
    auto conn = ctx.db().acquire();
    return room_reply(*conn, join_random_room(*conn, kJoining, user_id), user_id);
}

GameLobby nitro_lobby(Ctx& ctx, const Caller& me, const RoomIdArgs& r) {
    const auto room_id = r.room_id;
    const auto user_id = me.user_id;
    auto [conn, room] = open_room_call(ctx, room_id);
    if (!is_member(*conn, room_id, user_id)) fail(kNotInRoom);
    GameLobby lobby;
    lobby.members = load_lobby_members<LobbyMember>(*conn, kSelectMembers, room_id, room.host_user);
    lobby.room = build_room_dto(*conn, room, user_id);
    return lobby;
}

Nothing nitro_leave(Ctx& ctx, const Caller& me, const RoomIdArgs& r) {
    const auto room_id = r.room_id;
    const auto user_id = me.user_id;
    auto [conn, room] = open_room_call(ctx, room_id);
    if (!is_member(*conn, room_id, user_id)) fail(kNotInRoom);
    leave_room(
        *conn, kLeaving, room_id, room.host_user, room.status, user_id, [&] { drop_race(ctx, room_id); },
        [&] { mark_driver_gone(ctx, room_id, user_id); });
    return nullptr;
}

}  // namespace qzn::nitro
