#include "games/rush_rooms.hpp"

#include "games/room_kit.hpp"
#include "games/rush_match.hpp"
#include "games/rush_store.hpp"

namespace qzn::rush {

// No argument is read (every room is a 7-minute one).
RoomDTO rush_create(Ctx& ctx, const Caller& me, const NoArgs&) {
    return create_room(ctx, kRooms, me.user_id);
}

RoomDTO rush_join(Ctx& ctx, const Caller& me, const RoomCodeArgs& r) {
    return join_room(ctx, kRooms, r.code, me.user_id);
}

RoomDTO rush_join_random(Ctx& ctx, const Caller& me, const NoArgs&) {
    return join_any_room(ctx, kRooms, me.user_id);
}

GameLobby rush_lobby(Ctx& ctx, const Caller& me, const RoomIdArgs& r) {
    return room_lobby<GameLobby>(ctx, kRooms, r.room_id, me.user_id);
}

Nothing rush_leave(Ctx& ctx, const Caller& me, const RoomIdArgs& r) {
    const auto room_id = r.room_id;
    const auto user_id = me.user_id;
    leave_member_room(
        ctx, kRooms, room_id, user_id, [&] { drop_match(ctx, room_id); },
        [&] { mark_player_gone(ctx, room_id, user_id); });
    return nullptr;
}

}  // namespace qzn::rush
