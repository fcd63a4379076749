#pragma once
// The shooter's records as the screens receive them, and the match snapshot
// that the host stores and the other players read back.
//
// Every writer emits every field, in the order the screens expect, absent
// optionals as null. Floats are 32-bit and written in the shortest text that
// reads back to the same float, whole values with ".0" (480.0), never the
// digits of its widening to double (0.1, not 0.10000000149011612). In a JSON
// value a float is held as the double nearest to that text, so the reply's
// serialiser prints the same digits; for about one float in a thousand it
// prints a longer text of that double, which still reads back to the same
// float. The stored snapshot is written here and is always the shortest. A
// float that is not finite is written null (the rules never produce one).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace qzn::tac2d {

// A room as one viewer sees it.
struct RoomDTO {
    std::int64_t id = 0;
    std::string code;
    std::int32_t host_user = 0;
    std::string status;  // "open", "playing" or "done"
    std::int32_t team_size = 0;
    std::int32_t target_rounds = 0;  // as stored on the room
    bool is_host = false;
    std::int32_t member_count = 0;  // count_t + count_ct
    std::int32_t count_t = 0;
    std::int32_t count_ct = 0;
};

struct LobbyMember {
    std::int32_t user_id = 0;
    std::string pseudo;
    std::optional<std::string> avatar_url;
    bool is_host = false;
    std::string team;  // "T" or "CT"
};

struct GameLobby {
    RoomDTO room;
    std::vector<LobbyMember> members;
};

// A wall or a bomb site.
struct WallDTO {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
};

struct BulletDTO {
    float x = 0;
    float y = 0;
};

struct BombDTO {
    float x = 0;
    float y = 0;
    std::string state;     // "carried", "planted", "defused" or "exploded"
    bool carried = false;  // a player holds it
    float progress = 0;    // plant progress while carried, defuse progress while planted, else 0
    float fuse = 0;        // seconds left before the explosion
};

struct WeaponDTO {
    std::uint64_t id = 0;
    std::string name;
    std::int32_t price = 0;
    std::int32_t damage = 0;
};

struct PlayerStateDTO {
    std::int32_t user_id = 0;
    std::string team;
    std::string pseudo;
    std::optional<std::string> avatar_url;
    float x = 0;
    float y = 0;
    float angle = 0;
    std::int32_t hp = 0;
    bool dead = false;
    bool is_me = false;
    std::int32_t money = 0;
    std::uint64_t weapon = 0;
};

// The match as one viewer sees it; also the stored snapshot (the host's view).
struct GameStateDTO {
    RoomDTO room;
    float width = 480.0f;
    float height = 360.0f;
    std::vector<WallDTO> walls;
    std::vector<PlayerStateDTO> players;
    std::vector<BulletDTO> bullets;
    std::string phase;  // "lobby", "buy", "live", "round_over" or "match_over"
    float seconds_left = 0;
    std::uint32_t round = 0;
    std::uint32_t score_t = 0;
    std::uint32_t score_ct = 0;
    std::uint32_t target_rounds = 1;  // the match's value, at least 1
    std::optional<std::string> round_winner;
    std::optional<std::string> match_winner;
    std::int32_t my_money = 0;
    std::uint64_t my_weapon = 0;
    std::vector<WeaponDTO> weapons;
    std::optional<BombDTO> bomb;
    std::vector<WallDTO> bomb_sites;
    bool started = false;
};

// A 32-bit float as the records write it: the double of its shortest
// round-trip text, or null when it is not finite.
json float_json(float value);
// The shortest round-trip text of a 32-bit float, with ".0" on whole values
// ("480.0", "0.1", "1e+20" stays as it is); "null" when not finite.
std::string float_text(float value);

json to_json(const RoomDTO& room);
json to_json(const LobbyMember& member);
json to_json(const GameLobby& lobby);
json to_json(const WallDTO& wall);
json to_json(const BulletDTO& bullet);
json to_json(const BombDTO& bomb);
json to_json(const WeaponDTO& weapon);
json to_json(const PlayerStateDTO& player);
json to_json(const GameStateDTO& state);

// The snapshot text stored for the room: the compact JSON of `to_json(state)`,
// every float in its shortest text.
std::string snapshot_text(const GameStateDTO& state);

// What reading a snapshot gives: the record, or the reason it was refused.
struct SnapshotRead {
    std::optional<GameStateDTO> state;
    std::string error;  // set when `state` is empty: the cause and where
    bool ok() const { return state.has_value(); }
};

// Reads a stored snapshot strictly: one object (or the array of its field
// values in field order, for every record), blanks around it and nothing else;
// keys matched exactly, unknown keys skipped with their value, a key given
// twice refused, every required field present (`round_winner`, `match_winner`,
// `bomb` and `avatar_url` may be missing or null), integers only as JSON
// integers within their width (1.0 or -1 in an unsigned field refused), any
// number in a float field, null only in the optional fields.
SnapshotRead read_snapshot(std::string_view text);

// The walls, bomb sites and weapons every snapshot carries.
std::vector<WallDTO> wall_dtos();
std::vector<WallDTO> bomb_site_dtos();
std::vector<WeaponDTO> weapon_dtos();

// Fills the per-viewer fields of a snapshot read back for `viewer`: the room
// becomes `viewer_room`, `is_me` marks the viewer's entries only, `my_money` and
// `my_weapon` come from the viewer's first entry (0 and 0 without one).
void personalize_state(GameStateDTO& state, const RoomDTO& viewer_room, std::int32_t viewer);

// The state shown when no match can be: the viewer's room, the arena, no
// players, phase "match_over" when `room_status` is "done" and "lobby"
// otherwise, every number 0 but `target_rounds` (`room_target_rounds` when it
// is 2 or more, else 1), no winners, no bomb, `started` false.
GameStateDTO placeholder_state(const RoomDTO& viewer_room, std::string_view room_status,
                               std::int32_t room_target_rounds);

}  // namespace qzn::tac2d
