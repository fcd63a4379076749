#pragma once
// The bomb maze's shared rows: its rooms, their members, the latest picture
// of each running match and each seat's latest input, in four tables every
// client reads and writes. A room is 'open' while players gather, 'playing'
// from the host's start, 'done' once its match ended or its host left.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "games/bombix_records.hpp"
#include "games/room_kit.hpp"

namespace qzn::bombix {

// A room holds at most this many players, one per spawn point.
inline constexpr std::int64_t kRoomCapacity = 9;
inline constexpr std::int64_t kMinPlayers = 2;

inline constexpr const char* kAlreadyStarted = "La partie a déjà démarré.";

// Creates the four tables, once per process; fails with "bombix_rooms
// create: {e}", "bombix_members create: {e}", "bombix_gamestate create: {e}"
// or "bombix_inputs create: {e}" (the next call tries again).
void ensure_bombix_tables(Ctx& ctx);

// A room as stored.
struct RoomRow {
    std::int64_t id = 0;
    std::string code;
    std::int32_t host_user = 0;
    std::string status = "open";
    std::string biome = "classic";
};

// The room of `room_id`; fails with "Salon introuvable" or "SELECT room: {e}".
// Unreadable columns fall back to the requested id, "", 0, "open", "classic".
RoomRow load_room(db::Connection& conn, std::int64_t room_id);

// The room as `user_id` sees it: the stored fields, `is_host` and the
// current member count (a non-member is answered too). Fails with "COUNT
// members: {e}".
RoomDTO count_members(db::Connection& conn, const RoomRow& room, std::int32_t user_id);

// The maze's rooms for the shared room plumbing (games/room_kit).
extern const RoomKit<RoomRow, RoomDTO> kRooms;

// A match this process hosts (see HostedRooms).
struct HostedMatch {
    BombixMatch match;
    // One more at every rendering; the stored snapshot keeps the greatest,
    // so of two overlapping polls the older picture never wins.
    std::int64_t seq = 0;
};
struct BombixMatches : HostedRooms<HostedMatch> {};

// The host's monotonic clock in milliseconds: the steady clock, unless a test
// pins it (`pinned_ms` at 0 or more).
struct BombixClock {
    std::atomic<std::int64_t> pinned_ms{-1};
    void advance(std::int64_t ms) { pinned_ms += ms; }
};
Instant bombix_now(Ctx& ctx);

// The five biomes a host may choose.
bool is_biome(std::string_view name);

}  // namespace qzn::bombix
