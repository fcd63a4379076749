#pragma once
// The energy race's shared rows: its rooms, their members, the latest picture
// of each running match and each seat's latest direction, in four tables
// every client reads and writes. A room is 'open' while players gather,
// 'playing' from the host's start, 'done' once its match ended or its host
// left. The matches themselves run in the host's process (`RushMatches`).
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "games/rush_records.hpp"
#include "games/rush_sim.hpp"

namespace qzn::rush {

// A room holds at most this many players.
inline constexpr std::int64_t kRoomCapacity = kMaxPlayers;

inline constexpr const char* kRoomNotFound = "Salon introuvable";
inline constexpr const char* kNotInRoom = "Tu n'es pas dans ce salon.";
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

// What a command on one room opens with once its caller is known: the
// tables, a connection the command keeps and the room.
struct RoomCall {
    db::PooledConnection conn;
    RoomRow room;
};
RoomCall open_room_call(Ctx& ctx, std::int64_t room_id);

// The caller's seat in the room (-1 before the start), or nothing when he is
// not a member; fails with "SELECT seat: {e}".
std::optional<std::int32_t> require_member(db::Connection& conn, std::int64_t room_id, std::int32_t user_id);

// Whether `user_id` holds a member row of the room; fails with "membership
// check: {e}".
bool is_member(db::Connection& conn, std::int64_t room_id, std::int32_t user_id);

// The room's member count; fails with "COUNT members: {e}".
std::int64_t member_count(db::Connection& conn, std::int64_t room_id);

// The room as `user_id` sees it: the stored fields, `is_host`, the current
// member count and the capacity. Fails with "COUNT members: {e}".
RoomDTO count_members(db::Connection& conn, const RoomRow& room, std::int32_t user_id);

// The matches this process hosts, by room id: a match lives in the client
// that started it and nowhere else. The mutex guards the map and every match
// in it; it is held for in-memory work only, never across a database call.
struct HostedRush {
    RushMatch match;
    // One more at every rendering; the stored snapshot keeps the greatest,
    // so of two overlapping polls the older picture never wins.
    std::int64_t seq = 0;
};
struct RushMatches {
    std::mutex mutex;
    std::map<std::int64_t, std::unique_ptr<HostedRush>> rooms;
};

// The host's monotonic clock in milliseconds: the steady clock, unless a test
// pins it (`pinned_ms` at 0 or more).
struct RushClock {
    std::atomic<std::int64_t> pinned_ms{-1};
    void advance(std::int64_t ms) { pinned_ms += ms; }
};
Instant rush_now(Ctx& ctx);

}  // namespace qzn::rush
