#pragma once
// The one track of the kart race and its start grid: a rounded oval on a
// field of 1600 x 1000 pixels, four checkpoints, three laps. Pure: no clock,
// no database.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "games/nitro_records.hpp"

namespace qzn::nitro {

inline constexpr double kFieldWidth = 1600.0;
inline constexpr double kFieldHeight = 1000.0;
inline constexpr double kCornerRadius = 360.0;
inline constexpr double kRoadHalf = 130.0;
inline constexpr double kMargin = 200.0;
inline constexpr std::int32_t kLaps = 3;
inline constexpr double kStartX = 800.0;
inline constexpr double kStartY = 800.0;
inline constexpr double kCenterX = kFieldWidth / 2;       // 800
inline constexpr double kCenterY = kFieldHeight / 2;      // 500
inline constexpr double kSemiAxisX = kCenterX - kMargin;  // 600
inline constexpr double kSemiAxisY = kCenterY - kMargin;  // 300

inline constexpr double kHalfPi = 1.5707963267948966;
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;

// A room races with 2 to 16 cars.
inline constexpr std::int32_t kMinCars = 2;
inline constexpr std::int32_t kMaxCars = 16;

// The standard track record, with its own four checkpoints.
TrackDTO nitro_build_track();

// Signed distance of (x, y) from the centre line (the rounded rectangle of
// half-extents 600 x 300 and corner radius 360 around the centre): 0 on the
// line, negative inside the oval.
double road_distance(double x, double y);

// Whether (x, y) lies on the road: |road_distance| <= 130.
bool on_road(double x, double y);

// The angle of checkpoint `k` (0 to 4) on the ellipse as the race step uses
// it; 3 and 4 share the start point, 4 being the finish line of a lap.
double checkpoint_angle(std::int32_t k);

// Checkpoint `k` (0 to 4) as the race step aims at it.
CheckpointDTO checkpoint_point(std::int32_t k);

// One seated driver, in seat order, as the start hands him to the grid.
struct GridEntry {
    std::int32_t user_id = 0;
    std::string pseudo;
    std::optional<std::string> avatar_url;
};

// The car of `seat` on the start grid: two abreast, 70 pixels back per row,
// facing pi, still, no input.
NitroCar grid_car(std::int32_t seat, const GridEntry& driver);

// A new race of the drivers in seat order, started at `now` (`started` and
// `last_step`), next rank 1, not finished, prize not taken.
NitroRace nitro_new_race(const std::vector<GridEntry>& drivers, Instant now);

// The state shown for a room with no race to show: `room`, the standard
// track, no cars, `my_seat`, countdown 3.0 and `finished`.
GameStateDTO nitro_waiting_state(const RoomDTO& room, std::int32_t my_seat, bool finished);

}  // namespace qzn::nitro
