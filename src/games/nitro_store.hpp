#pragma once
// The kart race's shared rows: its rooms, their members, the latest picture
// of each running race and each seat's latest controls, in four tables every
// client reads and writes. A room is 'open' while drivers gather, 'playing'
// from the host's start, 'done' once its race ended or its host left.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "games/nitro_records.hpp"
#include "games/room_kit.hpp"

namespace qzn::nitro {

// A race holds at most this many drivers, its host included.
inline constexpr std::int64_t kRoomCapacity = 16;
inline constexpr std::int64_t kMinDrivers = 2;

// Creates the four tables, once per process; fails with "nitro_rooms
// create: {e}", "nitro_members create: {e}", "nitro_gamestate create: {e}"
// or "nitro_inputs create: {e}" (the next call tries again).
void ensure_nitro_tables(Ctx& ctx);

// A room as stored.
struct NitroRoom {
    std::int64_t id = 0;
    std::string code;
    std::int32_t host_user = 0;
    std::string status = "open";
};

// The room of `room_id`; fails with "Salon introuvable" or "SELECT room: {e}".
// Unreadable columns fall back to the requested id, "", 0 and "open".
NitroRoom load_room(db::Connection& conn, std::int64_t room_id);

// The room as `user_id` sees it: the stored fields, `is_host` and the
// current member count (a non-member is answered too). Fails with "COUNT
// members: {e}".
RoomDTO build_room_dto(db::Connection& conn, const NitroRoom& room, std::int32_t user_id);

// The race's rooms for the shared room plumbing (games/room_kit).
extern const RoomKit<NitroRoom, RoomDTO> kRooms;

// One member as the lobby lists him.
struct LobbyMember {
    std::int32_t user_id = 0;
    std::string pseudo;
    std::optional<std::string> avatar_url;  // null when the card has none
    bool is_host = false;
    std::int32_t seat = -1;  // -1 before the start
};

// The lobby reply: the room built for the caller, the members in join order.
struct GameLobby {
    RoomDTO room;
    std::vector<LobbyMember> members;
};

// A race this process hosts (see HostedRooms).
struct HostedRace {
    NitroRace race;
    // One more at every rendering; the stored snapshot keeps the greatest,
    // so of two overlapping polls the older picture never wins.
    std::int64_t seq = 0;
};
struct LiveRaces : HostedRooms<HostedRace> {};

// The host's monotonic clock: the steady clock, unless a test pins it
// (`pinned_ns` at 0 or more, in nanoseconds from an arbitrary origin).
struct NitroClock {
    std::atomic<std::int64_t> pinned_ns{-1};
    void advance_ms(std::int64_t ms) { pinned_ns += ms * 1'000'000; }
};
Instant nitro_now(Ctx& ctx);

}  // namespace qzn::nitro
