#pragma once
// The kart race's rules: inputs, the arcade car physics, checkpoints, laps,
// the time limit, the ranking and the state record. Pure and deterministic:
// the callers pass the instant (read once per command, before the registry's
// lock); nothing here takes a lock, reads a clock or touches a database.
// Computed in 64-bit floats with libm's cos, sin, atan2 and fmod, without
// contracted multiply-adds, so every build gives the same doubles.
#include <array>
#include <cstdint>

#include "games/nitro_records.hpp"

namespace qzn::nitro {

inline constexpr double kCountdownSecs = 3.0;
inline constexpr double kTimeLimitSecs = 183.0;  // countdown + 180 s
inline constexpr double kMaxStepSecs = 0.25;
inline constexpr double kAccelRate = 520.0;
inline constexpr double kBrakeRate = 780.0;
inline constexpr double kCoastRate = 260.0;
inline constexpr double kTopSpeed = 430.0;
inline constexpr double kReverseSpeed = 150.0;
inline constexpr double kSteerRate = 2.6;
inline constexpr double kOffRoadRate = 1400.0;
inline constexpr double kOffRoadFloor = 150.0;
inline constexpr double kCheckpointReach = 234.0;

// An input value reduced to its sign: -1, 0 or 1.
std::int32_t input_sign(std::int32_t value);

// Seconds from `from` to `to` (whole seconds + nanoseconds / 1e9), 0 when
// `to` is earlier.
double seconds_between(Instant from, Instant to);

// Gives the first unfinished car of `seat` the signs of `accel` and
// `steer`; answers whether a car took them.
bool nitro_set_input(NitroRace& race, std::int32_t seat, std::int32_t accel, std::int32_t steer);

// Marks finished the first unfinished car of `user_id` (its driver left); it
// is ranked at the next step. Answers whether a car was marked.
bool nitro_retire_driver(NitroRace& race, std::int32_t user_id);

// Moves one car by `dt` seconds (already clamped): speed from its throttle,
// steering, movement clamped to the field, the off-road slowdown and at most
// one checkpoint (the third lap done sets `finished`, leaving the rank to the
// step).
void nitro_update_car(NitroCar& car, double dt);

// Whether a car at (x, y) passes checkpoint `k` (0 to 4): nearer than 234
// pixels and on the same side of the centre.
bool checkpoint_passed(double x, double y, std::int32_t k);

// Advances the race to `now` (countdown, cars, end test, ranking) and
// answers its state record for `my_seat`, with the placeholder room (id 0,
// empty code, "playing" or "done", the car count).
GameStateDTO nitro_step(NitroRace& race, std::int32_t my_seat, Instant now);

// The state record of the race as it stands, without stepping.
GameStateDTO nitro_render(const NitroRace& race, std::int32_t my_seat, Instant now);

// The seats ranked 1, 2 and 3 (-1 for a place nobody holds).
std::array<std::int32_t, 3> nitro_podium(const NitroRace& race);

// The gems of the podium places, in place order.
inline constexpr std::array<std::int32_t, 3> kPodiumGems = {5, 3, 1};

}  // namespace qzn::nitro
