/*
 * Lets the host choose the biome of an open room and lets a player leave. The biome is checked
 * before the room is opened, so an unknown one costs no query; leaving passes the room kit two
 * callbacks that act on the match in memory.
 */
#include "games/bombix_rooms.hpp"

#include <algorithm>

#include "core/db_steps.hpp"
#include "core/text.hpp"
#include "games/bombix_match.hpp"
#include "games/bombix_store.hpp"
#include "games/room_kit.hpp"

namespace qzn::bombix {

namespace {

constexpr std::string_view kSetBiome = "UPDATE bombix_rooms SET biome = ? WHERE id = ?";

// Trimmed, ASCII letters lowered; every other byte kept, so "Forêt" stays
// unknown.
std::string normalise_biome(std::string_view raw) {
    std::string out(trim_ws(raw));
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

}  // namespace

RoomDTO bombix_set_map(Ctx& ctx, const Caller& me, const SetMapArgs& r) {
    const auto room_id = r.room_id;
    const auto user_id = me.user_id;
    const auto biome = normalise_biome(r.biome);
    if (!is_biome(biome)) fail("Biome inconnu.");
    auto [conn, room] = open_room(ctx, kRooms, room_id);
    if (room.host_user != user_id) fail("Seul l'hôte peut changer la carte.");
    // The match takes its biome when it is opened, so a later change would only make the room's
    // row disagree with the arena in play.
    if (room.status != "open") fail(kAlreadyStarted);
    db_step("UPDATE biome", [&] { conn->exec(kSetBiome, biome, room_id); });
    return room_reply(*conn, kRooms, room_id, user_id);
}

Nothing bombix_leave(Ctx& ctx, const Caller& me, const RoomIdArgs& r) {
    const auto room_id = r.room_id;
    const auto user_id = me.user_id;
    // The first callback discards the whole match, the second only fells the leaving player.
    leave_member_room(
        ctx, kRooms, room_id, user_id, [&] { drop_match(ctx, room_id); },
        [&] { mark_player_gone(ctx, room_id, user_id); });
    return nullptr;
}

}  // namespace qzn::bombix
