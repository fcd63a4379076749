#pragma once
// The energy race's records: what the screens and the stored snapshot carry
// (room, state, players, fragments, stations, lobby), the row of a stored
// input, and the in-memory match the host's client runs.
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

#include "core/db.hpp"
#include "core/json.hpp"

namespace qzn::rush {

// A reading of the host's monotonic clock, in milliseconds. Every deadline of
// a match is one; the rules never read a clock themselves.
using Instant = std::int64_t;

// The one generator of a match, seeded at its start: it draws every fragment
// placement, so that a seed replays the arena.
using Rng = std::mt19937_64;

inline constexpr std::int32_t kWidth = 19;
inline constexpr std::int32_t kHeight = 15;
inline constexpr std::int32_t kMaxPlayers = 12;
inline constexpr std::int32_t kMinPlayers = 2;
inline constexpr std::uint64_t kMatchSecs = 420;

// ---- records of the screens and the snapshot ----

struct RoomDTO {
    std::int64_t id = 0;
    std::string code;
    std::int32_t host_user = 0;
    std::string status;  // "open", "playing", "done"
    std::string mode = "7min";
    bool is_host = false;
    std::int32_t member_count = 0;
    std::int32_t max_players = kMaxPlayers;
    bool operator==(const RoomDTO&) const = default;
};

struct RushPlayerDTO {
    std::int32_t seat = 0;
    std::int32_t user_id = 0;
    std::string pseudo;
    std::optional<std::string> avatar_url;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool connected = true;
    std::int32_t score = 0;
    std::int32_t carried = 0;
    bool revealed = false;  // carried > 0 and (the viewer's own seat or the reveal is on)
    bool operator==(const RushPlayerDTO&) const = default;
};

struct FragmentDTO {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t value = 1;  // 3 when rare
    bool rare = false;
    bool operator==(const FragmentDTO&) const = default;
};

struct StationDTO {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool center = false;  // banking here counts double
    bool operator==(const StationDTO&) const = default;
};

struct RushStateDTO {
    RoomDTO room;
    std::int32_t width = kWidth;
    std::int32_t height = kHeight;
    std::int32_t my_seat = -1;
    std::string phase = "collecte";  // "collecte", "confrontation", "surcharge"
    std::uint64_t elapsed_secs = 0;  // at most 420
    std::uint64_t remaining_secs = kMatchSecs;
    bool reveal_active = false;
    std::vector<RushPlayerDTO> players;  // seat order
    std::vector<FragmentDTO> fragments;  // placement order
    std::vector<StationDTO> stations;
    bool finished = false;
    std::optional<std::int32_t> winner_seat;
    bool operator==(const RushStateDTO&) const = default;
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
    std::vector<LobbyMember> members;  // join order
    bool operator==(const GameLobby&) const = default;
};

// One stored input as the host reads it; unreadable columns take these
// defaults. Never written as JSON.
struct InputRow {
    std::int32_t seat = -1;
    std::string dir = "none";
    bool operator==(const InputRow&) const = default;
};

// JSON values (ordered keys) of the records, for replies that return JSON.
json record_json(const RoomDTO& room);
json record_json(const RushPlayerDTO& player);
json record_json(const FragmentDTO& fragment);
json record_json(const StationDTO& station);
json record_json(const RushStateDTO& state);
json record_json(const LobbyMember& member);
json record_json(const GameLobby& lobby);

// Compact JSON text of the records (the stored snapshot is record_text of a
// RushStateDTO). Never fails: invalid UTF-8 in a text is replaced.
std::string record_text(const RoomDTO& room);
std::string record_text(const RushStateDTO& state);
std::string record_text(const GameLobby& lobby);

// The lobby reply's text; takes the lobby over (it is released either way).
std::string rush_lobby_json(GameLobby lobby);

// The strict snapshot reader: the state, or the message naming what failed
// (a missing or repeated key, or the expected form, e.g. "struct StationDTO
// with 3 elements").
struct RushStateRead {
    std::optional<RushStateDTO> state;
    std::string error;
    bool ok() const { return state.has_value(); }
};
RushStateRead read_rush_state(std::string_view text);

// The state answered when no match runs for the caller: 19 × 15, "collecte",
// 0 s elapsed and 420 left, no reveal, empty lists, no winner; `room` is
// taken over, `finished` as given (the room is "done").
RushStateDTO rush_idle_state(RoomDTO room, std::int32_t my_seat, bool finished);

// The rows of "SELECT seat, dir FROM rush_inputs ...", one entry per row in
// row order: a `seat` that is NULL or no 32-bit integer gives -1, a `dir`
// that is NULL or no text "none". Never fails.
std::vector<InputRow> read_input_rows(const db::Rows& rows);

// ---- the running match ----

struct Fragment {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t value = 1;
    bool rare = false;
    bool operator==(const Fragment&) const = default;
};

struct Station {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool center = false;
    bool operator==(const Station&) const = default;
};

struct MatchPlayer {
    std::string pseudo;
    std::optional<std::string> avatar_url;
    Instant last_move_at = 0;  // last accepted move
    std::int32_t seat = 0;
    std::int32_t user_id = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t score = 0;
    std::int32_t carried = 0;
    std::int32_t stolen = 0;  // taken from others; never shown, used by the rewards
    bool connected = true;    // false once the player left the running match
};

struct RushMatch {
    std::vector<MatchPlayer> players;  // seat order, never reordered nor shortened
    std::vector<Fragment> fragments;   // placement order
    std::vector<Station> stations;
    std::optional<std::int32_t> winner_seat;
    Instant start_instant = 0;
    Instant next_spawn_at = 0;
    bool overload_applied = false;
    bool finished = false;
    bool rewards_claimed = false;
    Rng rng;  // the match's own generator
};

// What a view hands out beside the rendering, once per match: no claim while
// it runs and after the first observation of its end; else the end's winner
// (itself none when nobody scored).
struct RewardClaim {
    bool claimed = false;
    std::optional<std::int32_t> winner_seat;
    bool operator==(const RewardClaim&) const = default;
};

// One player's result as the rewards read it, in seat order.
struct FinalStanding {
    std::int32_t seat = 0;
    std::int32_t user_id = 0;
    std::int32_t score = 0;
    std::int32_t carried = 0;
    std::int32_t stolen = 0;
    bool connected = true;
    bool operator==(const FinalStanding&) const = default;
};

}  // namespace qzn::rush
