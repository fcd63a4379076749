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
#include "core/records.hpp"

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
constexpr std::string_view record_name(const RoomDTO*) {
    return "RoomDTO";
}
constexpr std::string_view typescript_name(const RoomDTO*) {
    return "Tac2dRoom";
}
template <typename V, typename R>
requires same_record<R, RoomDTO>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("code", r.code);
    v.field("host_user", r.host_user);
    v.field("status", r.status);
    v.field("team_size", r.team_size);
    v.field("target_rounds", r.target_rounds);
    v.field("is_host", r.is_host);
    v.field("member_count", r.member_count);
    v.field("count_t", r.count_t);
    v.field("count_ct", r.count_ct);
}

struct LobbyMember {
    std::int32_t user_id = 0;
    std::string pseudo;
    std::optional<std::string> avatar_url;
    bool is_host = false;
    std::string team;  // "T" or "CT"
};
constexpr std::string_view record_name(const LobbyMember*) {
    return "LobbyMember";
}
constexpr std::string_view typescript_name(const LobbyMember*) {
    return "Tac2dLobbyMember";
}
template <typename V, typename R>
requires same_record<R, LobbyMember>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("avatar_url", r.avatar_url);
    v.field("is_host", r.is_host);
    v.field("team", r.team);
}

struct GameLobby {
    RoomDTO room;
    std::vector<LobbyMember> members;
};
constexpr std::string_view record_name(const GameLobby*) {
    return "GameLobby";
}
constexpr std::string_view typescript_name(const GameLobby*) {
    return "Tac2dLobby";
}
template <typename V, typename R>
requires same_record<R, GameLobby>
void visit(V& v, R& r) {
    v.field("room", r.room);
    v.field("members", r.members);
}

// A wall or a bomb site.
struct WallDTO {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
};
constexpr std::string_view record_name(const WallDTO*) {
    return "WallDTO";
}
constexpr std::string_view typescript_name(const WallDTO*) {
    return "Tac2dWall";
}
constexpr bool short_float_form(const WallDTO*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, WallDTO>
void visit(V& v, R& r) {
    v.field("x", r.x);
    v.field("y", r.y);
    v.field("w", r.w);
    v.field("h", r.h);
}

struct BulletDTO {
    float x = 0;
    float y = 0;
};
constexpr std::string_view record_name(const BulletDTO*) {
    return "BulletDTO";
}
constexpr std::string_view typescript_name(const BulletDTO*) {
    return "Tac2dBullet";
}
constexpr bool short_float_form(const BulletDTO*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, BulletDTO>
void visit(V& v, R& r) {
    v.field("x", r.x);
    v.field("y", r.y);
}

struct BombDTO {
    float x = 0;
    float y = 0;
    std::string state;     // "carried", "planted", "defused" or "exploded"
    bool carried = false;  // a player holds it
    float progress = 0;    // plant progress while carried, defuse progress while planted, else 0
    float fuse = 0;        // seconds left before the explosion
};
constexpr std::string_view record_name(const BombDTO*) {
    return "BombDTO";
}
constexpr std::string_view typescript_name(const BombDTO*) {
    return "Tac2dBomb";
}
constexpr bool short_float_form(const BombDTO*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, BombDTO>
void visit(V& v, R& r) {
    v.field("x", r.x);
    v.field("y", r.y);
    v.field("state", r.state);
    v.field("carried", r.carried);
    v.field("progress", r.progress);
    v.field("fuse", r.fuse);
}

struct WeaponDTO {
    std::uint64_t id = 0;
    std::string name;
    std::int32_t price = 0;
    std::int32_t damage = 0;
};
constexpr std::string_view record_name(const WeaponDTO*) {
    return "WeaponDTO";
}
constexpr std::string_view typescript_name(const WeaponDTO*) {
    return "Tac2dWeapon";
}
template <typename V, typename R>
requires same_record<R, WeaponDTO>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("name", r.name);
    v.field("price", r.price);
    v.field("damage", r.damage);
}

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
constexpr std::string_view record_name(const PlayerStateDTO*) {
    return "PlayerStateDTO";
}
constexpr std::string_view typescript_name(const PlayerStateDTO*) {
    return "Tac2dPlayer";
}
constexpr bool short_float_form(const PlayerStateDTO*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, PlayerStateDTO>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("team", r.team);
    v.field("pseudo", r.pseudo);
    v.field("avatar_url", r.avatar_url);
    v.field("x", r.x);
    v.field("y", r.y);
    v.field("angle", r.angle);
    v.field("hp", r.hp);
    v.field("dead", r.dead);
    v.field("is_me", r.is_me);
    v.field("money", r.money);
    v.field("weapon", r.weapon);
}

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
constexpr std::string_view record_name(const GameStateDTO*) {
    return "GameStateDTO";
}
constexpr std::string_view typescript_name(const GameStateDTO*) {
    return "Tac2dState";
}
constexpr bool short_float_form(const GameStateDTO*) {
    return true;
}
template <typename V, typename R>
requires same_record<R, GameStateDTO>
void visit(V& v, R& r) {
    v.field("room", r.room);
    v.field("width", r.width);
    v.field("height", r.height);
    v.field("walls", r.walls);
    v.field("players", r.players);
    v.field("bullets", r.bullets);
    v.field("phase", r.phase);
    v.field("seconds_left", r.seconds_left);
    v.field("round", r.round);
    v.field("score_t", r.score_t);
    v.field("score_ct", r.score_ct);
    v.field("target_rounds", r.target_rounds);
    v.field("round_winner", r.round_winner);
    v.field("match_winner", r.match_winner);
    v.field("my_money", r.my_money);
    v.field("my_weapon", r.my_weapon);
    v.field("weapons", r.weapons);
    v.field("bomb", r.bomb);
    v.field("bomb_sites", r.bomb_sites);
    v.field("started", r.started);
}

// A 32-bit float as the records write it: the double of its shortest
// round-trip text, or null when it is not finite.
json float_json(float value);
// The shortest round-trip text of a 32-bit float, with ".0" on whole values
// ("480.0", "0.1", "1e+20" stays as it is); "null" when not finite.
std::string float_text(float value);

// The snapshot text stored for the room: the compact JSON of the state's
// record value, every float in its shortest text.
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
