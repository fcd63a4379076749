#include "games/nitro_rooms.hpp"

#include "games/nitro_match.hpp"
#include "games/nitro_store.hpp"
#include "games/room_kit.hpp"

namespace qzn::nitro {

RoomDTO nitro_create(Ctx& ctx, const Caller& me, const NoArgs&) {
    return create_room(ctx, kRooms, me.user_id);
}

RoomDTO nitro_join(Ctx& ctx, const Caller& me, const RoomCodeArgs& r) {
    return join_room(ctx, kRooms, r.code, me.user_id);
}

RoomDTO nitro_join_random(Ctx& ctx, const Caller& me, const NoArgs&) {
    return join_any_room(ctx, kRooms, me.user_id);
}

GameLobby nitro_lobby(Ctx& ctx, const Caller& me, const RoomIdArgs& r) {
    return room_lobby<GameLobby>(ctx, kRooms, r.room_id, me.user_id);
}

Nothing nitro_leave(Ctx& ctx, const Caller& me, const RoomIdArgs& r) {
    const auto room_id = r.room_id;
    const auto user_id = me.user_id;
    leave_member_room(
        ctx, kRooms, room_id, user_id, [&] { drop_race(ctx, room_id); },
        [&] { mark_driver_gone(ctx, room_id, user_id); });
    return nullptr;
}

}  // namespace qzn::nitro
