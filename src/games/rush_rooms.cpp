/*
 * Ends a player's stay through leave_member_room, handing it two callbacks: drop_match for the
 * whole room, mark_player_gone for one player.
 */
#include "games/rush_rooms.hpp"

#include "games/room_kit.hpp"
#include "games/rush_match.hpp"
#include "games/rush_store.hpp"

namespace qzn::rush {

Nothing rush_leave(Ctx& ctx, const Caller& me, const RoomIdArgs& r) {
    const auto room_id = r.room_id;
    const auto user_id = me.user_id;
    leave_member_room(
        ctx, kRooms, room_id, user_id, [&] { drop_match(ctx, room_id); },
        [&] { mark_player_gone(ctx, room_id, user_id); });
    return nullptr;
}

}  // namespace qzn::rush
