#pragma once
// The kart race's records: the room, track, cars and race state that the
// screens receive and the host stores as the room's snapshot, and the live
// race the host's client runs in memory.
//
// JSON: every writer puts the keys in the order the fields are declared
// here, compact, every key present (an absent `avatar_url` as null). Floats
// are 64-bit and written in the shortest text that reads back to the same
// double, whole values with ".0" (1600.0, 3.0), a value that is not finite
// as null. (The replies' JSON values print their doubles with the JSON
// library's own round-trip texts: the same digits but for rare values, where
// the text is longer and still reads back to the same double.)
//
// The snapshot reader is strict: one record, nothing but white space after
// it, objects with every required key once (unknown keys skipped, a car's
// `avatar_url` may be missing) or arrays of every value in field order;
// integers only as whole JSON numbers within their width, any number in a
// float field (800 reads as 800.0), never null there.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace qzn::nitro {

// A reading of the host's monotonic clock, in nanoseconds. The rules never
// read a clock themselves; the callers pass the instant.
using Instant = std::int64_t;

// ---- records of the screens and the snapshot ----

struct RoomDTO {
    std::int64_t id = 0;
    std::string code;
    std::int32_t host_user = 0;
    std::string status;  // "open", "playing" or "done"
    bool is_host = false;
    std::int32_t member_count = 0;
    bool operator==(const RoomDTO&) const = default;
};

struct CheckpointDTO {
    double x = 0;
    double y = 0;
    bool operator==(const CheckpointDTO&) const = default;
};

struct TrackDTO {
    double width = 0;
    double height = 0;
    double radius = 0;
    double road_half = 0;
    double margin = 0;
    std::int32_t laps = 0;
    double start_x = 0;
    double start_y = 0;
    std::vector<CheckpointDTO> checkpoints;  // in the order they are passed
    bool operator==(const TrackDTO&) const = default;
};

struct CarDTO {
    std::int32_t seat = 0;
    std::int32_t user_id = 0;
    std::string pseudo;
    std::optional<std::string> avatar_url;
    double x = 0;
    double y = 0;
    double angle = 0;  // radians; 0 towards +x, pi/2 towards +y
    double speed = 0;  // pixels per second along the heading, negative reversing
    std::int32_t lap = 0;
    std::int32_t next_cp = 0;  // 0 to 4; 4 is the finish line
    bool finished = false;
    std::int32_t rank = 0;  // 0 while unranked
    bool operator==(const CarDTO&) const = default;
};

struct GameStateDTO {
    RoomDTO room;
    TrackDTO track;
    std::vector<CarDTO> cars;  // seat order
    std::int32_t my_seat = -1;
    double countdown = 3.0;  // seconds before the cars may move
    bool finished = false;
    bool operator==(const GameStateDTO&) const = default;
};

// JSON values (ordered keys) of the records, for the replies.
json record_json(const RoomDTO& room);
json record_json(const CheckpointDTO& checkpoint);
json record_json(const TrackDTO& track);
json record_json(const CarDTO& car);
json record_json(const GameStateDTO& state);

// The compact text stored as the room's snapshot. Never fails: invalid UTF-8
// in a text is replaced.
std::string snapshot_text(const GameStateDTO& state);

// What reading a snapshot gives: the state, or the reason it was refused
// (naming the key for a missing or repeated one).
struct SnapshotRead {
    std::optional<GameStateDTO> state;
    std::string error;
    bool ok() const { return state.has_value(); }
};
SnapshotRead read_snapshot(std::string_view text);

// ---- the live race ----

struct NitroCar {
    std::string pseudo;
    std::optional<std::string> avatar_url;
    double x = 0;
    double y = 0;
    double angle = 0;
    double speed = 0;
    std::int32_t seat = 0;
    std::int32_t user_id = 0;
    std::int32_t lap = 0;
    std::int32_t next_cp = 0;
    std::int32_t rank = 0;
    std::int32_t accel = 0;  // -1, 0 or 1
    std::int32_t steer = 0;  // -1, 0 or 1
    bool finished = false;
};

struct NitroRace {
    std::vector<NitroCar> cars;  // seat order
    Instant started = 0;
    Instant last_step = 0;
    std::int32_t next_rank = 1;
    bool finished = false;
    // The podium has been settled: the state command's own flag, which the
    // step never reads or writes.
    bool prize_taken = false;
};

}  // namespace qzn::nitro
