#pragma once
// The drawing chain's store and the helpers its commands share: rooms, their
// members with the seats given at the start, and the entries of the albums,
// in three tables every client shares. Nothing of a room stays in memory
// between calls.
//
// Album a is opened by the player in seat a; in round r the player in seat s
// works on album (s - r) mod n, a sentence on even rounds and a drawing on odd
// ones, so every album moves one seat up per round.
#include <cstdint>
#include <optional>
#include <string>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/json.hpp"
#include "core/module.hpp"

namespace qzn::gartic {

inline constexpr const char* kRoomNotFound = "Salon introuvable";
inline constexpr const char* kNotInRoom = "Tu n'es pas dans ce salon.";
inline constexpr std::int32_t kMaxPlayers = 8;
inline constexpr std::int32_t kMinPlayers = 3;

// Creates the three tables once per process ("gartic_rooms create: {e}",
// "gartic_members create: {e}", "gartic_entries create: {e}").
void ensure_gartic_tables(Ctx& ctx);

struct RoomRow {
    std::int64_t id = 0;
    std::string code;
    std::int32_t host_user = 0;
    std::string status = "open";
    std::int32_t round = 0;
    std::int32_t total_rounds = 0;
};

// "Salon introuvable" or "SELECT room: {e}"; unreadable columns take defaults.
RoomRow load_room(db::Connection& conn, std::int64_t room_id);
// The room as `viewer` sees it, with its member count ("COUNT members: {e}").
json build_room_dto(db::Connection& conn, const RoomRow& room, std::int32_t viewer);
// Whether the user has a member row ("membership check: {e}").
bool is_member(db::Connection& conn, std::int64_t room_id, std::int32_t user_id);
// The user's seat (-1 before the start), nothing without a member row.
std::optional<std::int32_t> find_seat(db::Connection& conn, std::int64_t room_id, std::int32_t user_id);
// The user name, else "#" and the id; never fails.
std::string load_pseudo(db::Connection& conn, std::int32_t user_id);

// The number of albums of a started room: its rounds, at least 1.
std::int32_t album_count(std::int32_t total_rounds);
// The album the player in `seat` works on in `round`.
std::int32_t album_for(std::int32_t seat, std::int32_t round, std::int32_t total_rounds);
// "text" on even rounds, "image" on odd ones.
const char* kind_of_round(std::int32_t round);

// The caller's view of the running game (`gartic::StateDTO`), read on `conn`.
json player_state(db::Connection& conn, const RoomRow& room, std::int32_t user_id);

// The room commands.
json gartic_create(Ctx& ctx, const Args& a);
json gartic_join(Ctx& ctx, const Args& a);
json gartic_join_random(Ctx& ctx, const Args& a);
json gartic_lobby(Ctx& ctx, const Args& a);
json gartic_start(Ctx& ctx, const Args& a);
json gartic_leave(Ctx& ctx, const Args& a);
// The game commands.
json gartic_state(Ctx& ctx, const Args& a);
json gartic_submit(Ctx& ctx, const Args& a);
json gartic_albums(Ctx& ctx, const Args& a);

}  // namespace qzn::gartic

namespace qzn {

// The drawing chain: rooms, lobby, start, state, entries and albums.
const ModuleDescriptor& gartic_module();

}  // namespace qzn
