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

#include <vector>

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/guards.hpp"
#include "core/module.hpp"
#include "core/records.hpp"
#include "games/kermesse_rules.hpp"
#include "games/room_kit.hpp"

namespace qzn::kermesse {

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
constexpr std::string_view record_name(const RoomDTO*) {
    return "KermesseRoom";
}
template <typename V, typename R>
requires same_record<R, RoomDTO>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("code", r.code);
    v.field("host_user", r.host_user);
    v.field("status", r.status);
    v.field("is_host", r.is_host);
    v.field("member_count", r.member_count);
}

// One member as the lobby lists him (seat -1 before the start).
struct LobbyMember {
    std::int32_t user_id = 0;
    std::string pseudo;
    std::optional<std::string> avatar_url;
    bool is_host = false;
    std::int32_t seat = -1;
};
constexpr std::string_view record_name(const LobbyMember*) {
    return "KermesseLobbyMember";
}
template <typename V, typename R>
requires same_record<R, LobbyMember>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("avatar_url", r.avatar_url);
    v.field("is_host", r.is_host);
    v.field("seat", r.seat);
}

// The lobby: the room for the caller, the members in join order.
struct GameLobby {
    RoomDTO room;
    std::vector<LobbyMember> members;
};
constexpr std::string_view record_name(const GameLobby*) {
    return "KermesseLobby";
}
template <typename V, typename R>
requires same_record<R, GameLobby>
void visit(V& v, R& r) {
    v.field("room", r.room);
    v.field("members", r.members);
}

// One cell of the ring as the state view shows it.
struct BoardCell {
    std::int32_t index = 0;
    std::string kind;
};
constexpr std::string_view record_name(const BoardCell*) {
    return "KermesseCell";
}
template <typename V, typename R>
requires same_record<R, BoardCell>
void visit(V& v, R& r) {
    v.field("index", r.index);
    v.field("kind", r.kind);
}

struct PlayerView {
    std::int32_t seat = 0;
    std::int32_t user_id = 0;
    std::string pseudo;
    std::optional<std::string> avatar_url;
    std::int32_t coins = 0;
    std::int32_t stars = 0;
    std::int32_t position = 0;
};
constexpr std::string_view record_name(const PlayerView*) {
    return "KermessePlayer";
}
template <typename V, typename R>
requires same_record<R, PlayerView>
void visit(V& v, R& r) {
    v.field("seat", r.seat);
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("avatar_url", r.avatar_url);
    v.field("coins", r.coins);
    v.field("stars", r.stars);
    v.field("position", r.position);
}

// The state view: the room, the board, the players and the document's turn.
struct StateView {
    RoomDTO room;
    std::vector<BoardCell> board;
    std::vector<PlayerView> players;
    std::int32_t current_turn_seat = 0;
    std::int32_t round = 0;
    std::int32_t max_rounds = 0;
    std::string status;
    std::optional<std::int32_t> last_roll;
    std::string last_event_text;
    std::optional<std::int32_t> winner_seat;
    std::int32_t my_seat = -1;
};
constexpr std::string_view record_name(const StateView*) {
    return "KermesseState";
}
template <typename V, typename R>
requires same_record<R, StateView>
void visit(V& v, R& r) {
    v.field("room", r.room);
    v.field("board", r.board);
    v.field("players", r.players);
    v.field("current_turn_seat", r.current_turn_seat);
    v.field("round", r.round);
    v.field("max_rounds", r.max_rounds);
    v.field("status", r.status);
    v.field("last_roll", r.last_roll);
    v.field("last_event_text", r.last_event_text);
    v.field("winner_seat", r.winner_seat);
    v.field("my_seat", r.my_seat);
}

// "Salon introuvable" or "SELECT room: {e}"; unreadable columns fall back to
// the requested id, an empty code, host 0, "open".
RoomRow load_room(db::Connection& conn, std::int64_t room_id);
// The room as `viewer` sees it ("COUNT members: {e}").
RoomDTO count_members(db::Connection& conn, const RoomRow& room, std::int32_t viewer);
// The board game's rooms for the shared room plumbing (games/room_kit).
extern const RoomKit<RoomRow, RoomDTO> kRooms;

StateView build_state_view(const RoomDTO& room, const GameState& state, std::int32_t my_seat);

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
