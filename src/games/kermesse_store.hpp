#pragma once
// The board game's store: one row per room (holding the game document once
// started) and one per member, shared by every client; the records the
// screens receive; and the dice the turns draw from.
//
// A room is "open" while its lobby gathers players (the only joinable
// status), "playing" from the host's start, "done" once the last turn was
// played or the host left. Members keep seat -1 until the start seats them
// in join order (joined_at, then user id).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/args.hpp"
#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/guards.hpp"
#include "core/json.hpp"
#include "core/module.hpp"
#include "games/kermesse_rules.hpp"

namespace qzn::kermesse {

inline constexpr const char* kRoomNotFound = "Salon introuvable";
inline constexpr const char* kNotInRoom = "Tu n'es pas dans ce salon.";
inline constexpr std::int32_t kCapacity = 8;
inline constexpr std::int32_t kMinPlayers = 2;

// Creates both tables once per process ("kermesse_rooms create: {e}",
// "kermesse_members create: {e}").
void ensure_kermesse_tables(Ctx& ctx);

struct RoomRow {
    std::int64_t id = 0;
    std::string code;
    std::int32_t host_user = 0;
    std::string status = "open";
};

struct RoomDTO {
    std::int64_t id = 0;
    std::string code;
    std::int32_t host_user = 0;
    std::string status;
    bool is_host = false;
    std::int32_t member_count = 0;
};
json to_json(const RoomDTO& room);

// "Salon introuvable" or "SELECT room: {e}"; unreadable columns fall back to
// the requested id, an empty code, host 0, "open".
RoomRow load_room(db::Connection& conn, std::int64_t room_id);
// The room as `viewer` sees it ("COUNT members: {e}").
RoomDTO count_members(db::Connection& conn, const RoomRow& room, std::int32_t viewer);
// Whether the user has a row in the room ("membership check: {e}").
bool require_member(db::Connection& conn, std::int64_t room_id, std::int32_t user_id);
// The caller resolved from the trimmed token, then the tables made.
std::int32_t open_kermesse_call(Ctx& ctx, const SessionToken& token);
// A command of a room's member: the caller resolved, the tables made, the
// room read ("Salon introuvable") and the membership checked ("Tu n'es pas
// dans ce salon."), on the connection the command goes on with.
struct MemberCall {
    std::int32_t user_id = 0;
    db::PooledConnection conn;
    RoomRow room;
};
MemberCall open_member_call(Ctx& ctx, const Args& a);
// The room read back and its record for `viewer`: the reply of the room
// commands.
json room_reply(db::Connection& conn, std::int64_t room_id, std::int32_t viewer);

// The state view: the room, the board, the players and the document's turn.
json build_state_view(const RoomDTO& room, const GameState& state, std::int32_t my_seat);

// Where the turns draw their chance: the OS secure source unless a test
// installed its own.
struct KermesseDice {
    std::shared_ptr<Dice> dice = std::make_shared<SecureDice>();
};
Dice& kermesse_dice(Ctx& ctx);
void install_kermesse_dice(Runtime& runtime);

}  // namespace qzn::kermesse

namespace qzn {

// The board game: rooms, lobby, start, dice turns and state view.
const ModuleDescriptor& kermesse_module();

}  // namespace qzn
