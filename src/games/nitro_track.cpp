/*
 * Turns the track's constants into its checkpoints, its distance test and the start grid, and
 * builds new races and waiting states from them. The functions share no state, but the grid
 * spacing, the road width and the oval depend on each other's numbers.
 */
#include "games/nitro_track.hpp"

#include <algorithm>
#include <cmath>

namespace qzn::nitro {

TrackDTO nitro_build_track() {
    TrackDTO track;
    track.width = kFieldWidth;
    track.height = kFieldHeight;
    track.radius = kCornerRadius;
    track.road_half = kRoadHalf;
    track.margin = kMargin;
    track.laps = kLaps;
    track.start_x = kStartX;
    track.start_y = kStartY;
    track.checkpoints.reserve(4);
    for (int i = 0; i < 4; ++i) {
        // The record's points keep the rounding of cos and sin at these
        // angles (500.00000000000006, 799.9999999999999, ...).
        double theta = kPi + i * kHalfPi;
        track.checkpoints.push_back({kCenterX + kSemiAxisX * std::cos(theta), kCenterY + kSemiAxisY * std::sin(theta)});
    }
    return track;
}

double road_distance(double x, double y) {
    double px = x - kCenterX;
    double py = y - kCenterY;
    // The inner box's half-extents are (240, -60): the vertical one is
    // negative, not clamped to zero.
    double qx = std::abs(px) - (kSemiAxisX - kCornerRadius);
    // The difference is -60, so qy is |py| + 60: the centre gives 60 - 360 = -300, and (800, 800)
    // gives 360 - 360 = 0.
    double qy = std::abs(py) - (kSemiAxisY - kCornerRadius);
    double ox = std::max(qx, 0.0);
    double oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - kCornerRadius;
}

bool on_road(double x, double y) {
    return std::abs(road_distance(x, y)) <= kRoadHalf;
}

double checkpoint_angle(std::int32_t k) {
    // 3 gives 5 pi / 2 and 4 gives pi / 2, one full turn apart.
    if (k >= 4) return kHalfPi;
    return (k + 1) * kHalfPi + kHalfPi;
}

CheckpointDTO checkpoint_point(std::int32_t k) {
    double theta = checkpoint_angle(k);
    return {kCenterX + kSemiAxisX * std::cos(theta), kCenterY + kSemiAxisY * std::sin(theta)};
}

NitroCar grid_car(std::int32_t seat, const GridEntry& driver) {
    NitroCar car;
    car.seat = seat;
    car.user_id = driver.user_id;
    car.pseudo = driver.pseudo;
    car.avatar_url = driver.avatar_url;
    // Integer division pairs the seats: 0 and 1 at x 800, 2 and 3 at 870. Seat 15 lands on (1290,
    // 858.5), about 127.5 from the centre line, so wider spacing would soon put it off the road.
    car.x = kStartX + 70.0 * (seat / 2);
    car.y = kStartY + 117.0 * ((seat % 2) - 0.5);
    car.angle = kPi;
    return car;
}

NitroRace nitro_new_race(const std::vector<GridEntry>& drivers, Instant now) {
    NitroRace race;
    race.cars.reserve(drivers.size());
    // The position in `drivers` becomes the seat.
    for (std::size_t i = 0; i < drivers.size(); ++i)
        race.cars.push_back(grid_car(static_cast<std::int32_t>(i), drivers[i]));
    race.started = now;
    race.last_step = now;
    return race;
}

GameStateDTO nitro_waiting_state(const RoomDTO& room, std::int32_t my_seat, bool finished) {
    GameStateDTO state;
    state.room = room;
    state.track = nitro_build_track();
    state.my_seat = my_seat;
    state.countdown = 3.0;
    state.finished = finished;
    return state;
}

}  // namespace qzn::nitro
