#pragma once
// The shooter's store: rooms with their members and teams, the latest
// snapshot of each started room and the pending input of each player, in
// four tables every client shares; plus what this process holds of its own:
// the matches it hosts and the clock they advance by.
//
// A room is "open" while its lobby gathers players, "playing" from its
// host's start and "done" once the host left or the finished match was paid.
// The running match lives only in the host's process (`HostedGames`), which
// alone advances it and stores its snapshots; the other members write their
// input rows and read the stored snapshot. A room's match stops with its
// host's client.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/args.hpp"
#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/guards.hpp"
#include "core/json.hpp"
#include "core/module.hpp"
#include "core/records.hpp"
#include "games/room_kit.hpp"
#include "games/tac2d_records.hpp"
#include "games/tac2d_sim.hpp"

namespace qzn::tac2d {

// Creates the four tables once per process; fails with "tac2d_rooms create:
// {e}", "tac2d_members create: {e}", "tac2d_gamestate create: {e}" or
// "tac2d_inputs create: {e}" for the first one that cannot be made.
void ensure_tac2d_tables(Ctx& ctx);

// One room row.
struct RoomRow {
    std::int64_t id = 0;
    std::string code;
    std::int32_t host_user = 0;
    std::string status = "open";
    std::int32_t team_size = 2;
    std::int32_t target_rounds = 8;
};

// Fails with "Salon introuvable" or "SELECT room: {e}"; unreadable columns
// take their defaults (the requested id, empty code, host 0, "open", 2, 8).
RoomRow load_room(db::Connection& conn, std::int64_t room_id);
// Members of `team` ("COUNT team: {e}").
std::int32_t count_members(db::Connection& conn, std::int64_t room_id, std::string_view team);
// The room as `viewer` sees it, counting T then CT.
RoomDTO build_room_dto(db::Connection& conn, const RoomRow& room, std::int32_t viewer);

// The shooter's rooms for the shared room plumbing (games/room_kit): each
// joiner is seated in a team (tac2d_rooms).
extern const RoomKit<RoomRow, RoomDTO> kRooms;

// The arguments of a command on one room: the token, then the room (the
// session is checked once both are read).
struct Tac2dRoomArgs {
    SessionToken token;
    std::int64_t room_id = 0;
};
constexpr std::string_view record_name(const Tac2dRoomArgs*) {
    return "Tac2dRoomArgs";
}
template <typename V, typename R>
requires same_record<R, Tac2dRoomArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("roomId", r.room_id);
}

// A command of a room's member, once the session is checked: the tables
// made, then in one statement the room read, the seat checked and both teams counted
// (the polled commands run it at every call), on the connection the command
// goes on with.
struct MemberCall {
    std::int32_t user_id = 0;
    db::PooledConnection conn;
    RoomRow room;
    RoomDTO view;  // the room as the caller sees it
    bool by_host() const { return room.host_user == user_id; }
};
MemberCall open_member_call(Ctx& ctx, std::int32_t user_id, std::int64_t room_id);

// The matches this process hosts, by room id. Holders keep the lock for work
// in memory only, never across a database statement.
struct HostedGames {
    std::mutex mutex;
    std::map<std::int64_t, SimGame> matches;
};

// The monotonic millisecond clock the matches advance by; the steady clock
// unless a test set `now_ms`.
struct Tac2dClock {
    std::function<std::int64_t()> now_ms;
};
std::int64_t tac2d_now_ms(Ctx& ctx);

// The states' installers, for the descriptor.
void install_hosted_games(Runtime& runtime);
void install_tac2d_clock(Runtime& runtime);

}  // namespace qzn::tac2d

namespace qzn {

// The shooter: rooms, lobby, teams, start, input, purchases and state.
const ModuleDescriptor& tac2d_module();

}  // namespace qzn
