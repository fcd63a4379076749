/*
 * Handles a driver leaving: the shared leave routine gets one callback that drops the race and
 * another that retires the leaver's car.
 */
#include "games/nitro_rooms.hpp"

#include "games/nitro_match.hpp"
#include "games/nitro_store.hpp"
#include "games/room_kit.hpp"

namespace qzn::nitro {

Nothing nitro_leave(Ctx& ctx, const Caller& me, const RoomIdArgs& r) {
    const auto room_id = r.room_id;
    const auto user_id = me.user_id;
    leave_member_room(
        ctx, kRooms, room_id, user_id, [&] { drop_race(ctx, room_id); },
        [&] { mark_driver_gone(ctx, room_id, user_id); });
    return nullptr;
}

}  // namespace qzn::nitro
