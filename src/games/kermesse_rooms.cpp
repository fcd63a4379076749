#include "games/kermesse_rooms.hpp"

#include <string>
#include <vector>

#include "core/db_steps.hpp"
#include "games/kermesse_store.hpp"
#include "games/room_kit.hpp"

namespace qzn::kermesse {

namespace {

constexpr RoomStart kStart{
    .lock_room = "SELECT host_user, status FROM kermesse_rooms WHERE id = ? LIMIT 1 FOR UPDATE",
    .select_members =
        "SELECT user_id, seat FROM kermesse_members WHERE room_id = ? ORDER BY joined_at ASC, user_id ASC",
    .set_seat = "UPDATE kermesse_members SET seat = ? WHERE room_id = ? AND user_id = ?",
    .min_players = kMinPlayers};
constexpr std::string_view kUpdateStart = "UPDATE kermesse_rooms SET status = 'playing', state_json = ? WHERE id = ?";

}  // namespace

// The first game document is written with the status, the players in seat
// order with the cards read on the start's transaction.
RoomDTO kermesse_start(Ctx& ctx, const Caller& me, const RoomIdArgs& r) {
    const auto room_id = r.room_id;
    const auto user_id = me.user_id;
    ensure_kermesse_tables(ctx);
    auto conn = ctx.db().acquire();
    RoomStartSteps steps;
    steps.open = [&](db::Connection& tx, const std::vector<PlayerCard>& seats, std::int32_t) {
        std::vector<GamePlayer> players;
        for (const auto& card : seats) {
            GamePlayer player;
            player.seat = static_cast<std::int32_t>(players.size());
            player.user_id = card.user_id;
            player.username = card.pseudo;
            player.avatar_url = card.avatar_url;
            players.push_back(std::move(player));
        }
        const auto text = write_state(initial_state(std::move(players)));
        db_step("UPDATE room start", [&] { tx.exec(kUpdateStart, text, room_id); });
    };
    start_room(*conn, kStart, room_id, user_id, steps);
    return room_reply(*conn, kRooms, room_id, user_id);
}

// The host's leave closes the room; another player leaves an open room, and
// stays seated in a started game.
Nothing kermesse_leave(Ctx& ctx, const Caller& me, const RoomIdArgs& r) {
    leave_member_room(
        ctx, kRooms, r.room_id, me.user_id, [] {}, [] {});
    return nullptr;
}

}  // namespace qzn::kermesse
