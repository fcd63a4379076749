#pragma once
// The bomb maze's records: what the screens and the stored snapshot carry
// (room, state, players, power-ups, cells, lobby), the row of a stored input,
// and the in-memory match the host's client runs.
//
// JSON: every writer puts the keys in the order the fields are declared here,
// compact, absent optionals as null. The snapshot reader is strict: one
// record, nothing but white space after it, objects with every required key
// once (unknown keys skipped) or arrays of every value in field order, exact
// JSON types and integer widths.
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace qzn::bombix {

// A reading of the host's monotonic clock, in milliseconds. Every deadline of
// a match is one; the rules never read a clock themselves.
using Instant = std::int64_t;

// The one generator of a match: seeded once at the start, it draws the map,
// the power-up drops and the gusts, so that a seed replays a whole match.
using Rng = std::mt19937_64;

inline constexpr std::int32_t kWidth = 15;
inline constexpr std::int32_t kHeight = 13;
inline constexpr std::int32_t kMaxPlayers = 9;

// ---- records of the screens and the snapshot ----

struct RoomDTO {
    std::int64_t id = 0;
    std::string code;
    std::int32_t host_user = 0;
    std::string status;  // "open", "playing", "done"
    std::string biome;
    bool is_host = false;
    std::int32_t member_count = 0;
    bool operator==(const RoomDTO&) const = default;
};

struct PlayerDTO {
    std::int32_t seat = 0;
    std::int32_t user_id = 0;
    std::string pseudo;
    std::optional<std::string> avatar_url;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool alive = true;
    bool hidden = false;
    std::int32_t range = 1;
    std::int32_t max_bombs = 1;
    std::int32_t speed = 0;
    bool can_kick = false;
    bool pierce = false;
    bool shield = false;
    bool operator==(const PlayerDTO&) const = default;
};

struct PowerUpDTO {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::string kind;  // "bomb", "fire", "speed", "kick", "shield", "pierce"
    bool operator==(const PowerUpDTO&) const = default;
};

struct CellDTO {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const CellDTO&) const = default;
};

struct GameStateDTO {
    RoomDTO room;
    std::int32_t width = kWidth;
    std::int32_t height = kHeight;
    std::vector<std::string> grid;  // one text per row: '.', '#', '+', '*'
    std::vector<PlayerDTO> players;
    std::vector<CellDTO> bombs;
    std::vector<CellDTO> explosions;
    std::vector<PowerUpDTO> powerups;
    std::int32_t my_seat = -1;
    bool finished = false;
    std::optional<std::int32_t> winner_seat;
    bool operator==(const GameStateDTO&) const = default;
};

struct LobbyMember {
    std::int32_t user_id = 0;
    std::string pseudo;
    std::optional<std::string> avatar_url;
    bool is_host = false;
    std::int32_t seat = -1;
    bool operator==(const LobbyMember&) const = default;
};

struct GameLobby {
    RoomDTO room;
    std::vector<LobbyMember> members;
    bool operator==(const GameLobby&) const = default;
};

// One stored input as the host reads it; unreadable columns take these
// defaults. Never written as JSON.
struct InputRow {
    std::int32_t seat = -1;
    std::string dir = "none";
    bool drop_bomb = false;
    std::int64_t seq = 0;
};

// JSON values (ordered keys) of the records, for replies that return JSON.
json record_json(const RoomDTO& room);
json record_json(const PlayerDTO& player);
json record_json(const PowerUpDTO& powerup);
json record_json(const CellDTO& cell);
json record_json(const GameStateDTO& state);
json record_json(const LobbyMember& member);
json record_json(const GameLobby& lobby);

// Compact JSON text of the records (the stored snapshot is record_text of a
// GameStateDTO). Never fails: invalid UTF-8 in a text is replaced.
std::string record_text(const RoomDTO& room);
std::string record_text(const GameStateDTO& state);
std::string record_text(const GameLobby& lobby);

// The strict snapshot reader: the state, or the message naming what failed
// (a missing or repeated key, or the expected form, e.g. "struct CellDTO with
// 2 elements").
struct GameStateRead {
    std::optional<GameStateDTO> state;
    std::string error;
    bool ok() const { return state.has_value(); }
};
GameStateRead read_game_state(std::string_view text);

// Recomputes every player's `hidden` for `viewer_seat` from the record's own
// grid: hidden exactly when the player stands on a '*' inside the grid texts
// and is not the viewer. Changes nothing else.
void bombix_mark_hidden(GameStateDTO& state, std::int32_t viewer_seat);

// The state a caller sees when no match is running (or no snapshot is
// stored): 15 × 13, empty lists, finished when the room is "done", no winner.
GameStateDTO bombix_empty_state(const RoomDTO& room, std::int32_t my_seat);

// The 143 inner cells (x 1..13, y 1..11), ring by ring from the outside in,
// each ring clockwise from its top-left cell: the order the volcano walls
// the arena up.
std::vector<CellDTO> bombix_closing_order();

// ---- the running match ----

enum class CellKind : std::uint8_t { Empty = 0, Wall = 1, Block = 2, Bush = 3 };

enum class PowerUpKind : std::uint8_t { Bomb = 0, Fire = 1, Speed = 2, Kick = 3, Shield = 4, Pierce = 5 };
// "bomb" … "pierce".
std::string_view powerup_kind_name(PowerUpKind kind);

struct MatchPlayer {
    std::int32_t seat = 0;
    std::int32_t user_id = 0;
    std::string pseudo;
    std::optional<std::string> avatar_url;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t range = 1;      // at most 8
    std::int32_t max_bombs = 1;  // at most 8
    std::int32_t speed = 0;      // at most 4
    bool alive = true;
    bool can_kick = false;
    bool pierce = false;
    bool shield = false;
    Instant last_move_at = 0;  // last accepted move or kick
};

struct Bomb {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t owner_seat = 0;
    std::int32_t range = 1;
    bool pierce = false;
    Instant explodes_at = 0;
    std::int32_t slide_dx = 0;  // (0, 0) while resting
    std::int32_t slide_dy = 0;
    Instant next_slide_at = 0;
};

struct Explosion {
    std::vector<CellDTO> cells;  // the bomb's cell, then the arms right, left, down, up
    Instant expires_at = 0;
};

struct PowerUp {
    std::int32_t x = 0;
    std::int32_t y = 0;
    PowerUpKind kind = PowerUpKind::Bomb;
};

struct BombixMatch {
    std::string biome;  // "classic", "foret", "banquise", "volcan", "desert"; others act as "classic"
    std::int32_t width = kWidth;
    std::int32_t height = kHeight;
    std::vector<CellKind> grid;        // width × height, row-major
    std::vector<MatchPlayer> players;  // seat order
    std::vector<Bomb> bombs;           // drop order
    std::vector<Explosion> explosions;
    std::vector<PowerUp> powerups;  // drop order
    std::vector<CellDTO> closing_order;
    std::size_t closing_index = 0;
    Instant started_at = 0;
    Instant next_closing_at = 0;
    Instant next_wind_at = 0;
    std::optional<std::int32_t> winner_seat;
    bool finished = false;
    bool prize_claimed = false;
    Rng rng;  // the match's own generator
};

// What a view hands out beside the rendering, once per match: nothing, a
// winner, or a draw.
struct PrizeClaim {
    enum class Kind { None, Winner, Draw };
    Kind kind = Kind::None;
    std::int32_t winner_seat = -1;  // set for Winner
    bool operator==(const PrizeClaim&) const = default;
};

}  // namespace qzn::bombix
