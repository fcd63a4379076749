#pragma once
// The energy race's shared rows: its rooms, their members, the latest picture
// of each running match and each seat's latest direction, in four tables
// every client reads and writes. A room is 'open' while players gather,
// 'playing' from the host's start, 'done' once its match ended or its host
// left. The matches themselves run in the host's process (`RushMatches`).
#include <atomic>
#include <cstdint>
#include <string>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "games/room_kit.hpp"
#include "games/rush_records.hpp"
#include "games/rush_sim.hpp"

namespace qzn::rush {

// A room holds at most this many players.
inline constexpr std::int64_t kRoomCapacity = kMaxPlayers;

inline constexpr const char* kAlreadyStarted = "La partie a déjà démarré.";

// Creates the four tables, once per process; fails with "rush_rooms create:
// {e}", "rush_members create: {e}", "rush_gamestate create: {e}" or
// "rush_inputs create: {e}" (the next call tries again).
void ensure_rush_tables(Ctx& ctx);

// A room as stored.
struct RoomRow {
    std::int64_t id = 0;
    std::string code;
    std::int32_t host_user = 0;
    std::string status = "open";
    std::string mode = "7min";
};

// The room of `room_id`; fails with "Salon introuvable" or "SELECT room: {e}".
// Unreadable columns fall back to the requested id, "", 0, "open", "7min".
RoomRow load_room(db::Connection& conn, std::int64_t room_id);

// The room as `user_id` sees it: the stored fields, `is_host`, the current
// member count and the capacity. Fails with "COUNT members: {e}".
RoomDTO count_members(db::Connection& conn, const RoomRow& room, std::int32_t user_id);

// The race's rooms for the shared room plumbing (games/room_kit).
extern const RoomKit<RoomRow, RoomDTO> kRooms;

// A match this process hosts (see HostedRooms).
struct HostedRush {
    RushMatch match;
    // One more at every rendering; the stored snapshot keeps the greatest,
    // so of two overlapping polls the older picture never wins.
    std::int64_t seq = 0;
};
struct RushMatches : HostedRooms<HostedRush> {};

// The host's monotonic clock in milliseconds: the steady clock, unless a test
// pins it (`pinned_ms` at 0 or more).
struct RushClock {
    std::atomic<std::int64_t> pinned_ms{-1};
    void advance(std::int64_t ms) { pinned_ms += ms; }
};
Instant rush_now(Ctx& ctx);

}  // namespace qzn::rush
