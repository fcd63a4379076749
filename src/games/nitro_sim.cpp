/*
 * Advances a race held in memory and gives its picture for one viewer. `nitro_step` measures the
 * time since the last call, moves each unfinished car once, decides whether the race is over,
 * hands out ranks and renders the result. Controls set between steps stay on the car until
 * replaced. Ranks come from the single counter `next_rank`, so a rank once given is neither
 * changed nor given twice. The caller supplies the clock reading, and nothing here touches the
 * database.
 */
#include "games/nitro_sim.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "games/nitro_track.hpp"

namespace qzn::nitro {

namespace {

constexpr Instant kNanosPerSec = 1'000'000'000;

void update_speed(NitroCar& car, double dt) {
    if (car.accel == 1) {
        car.speed += kAccelRate * dt;
    } else if (car.accel == -1) {
        // Braking while rolling forward, reversing once stopped.
        car.speed -= (car.speed > 0 ? kBrakeRate : kAccelRate) * dt;
    } else if (car.speed > 0) {
        car.speed = std::max(car.speed - kCoastRate * dt, 0.0);
    } else if (car.speed < 0) {
        car.speed = std::min(car.speed + kCoastRate * dt, 0.0);
    }
    // Applied after every case above, so no control can push the speed past either limit.
    car.speed = std::min(kTopSpeed, std::max(-kReverseSpeed, car.speed));
}

void update_heading(NitroCar& car, double dt) {
    if (car.steer == 0) return;
    // Steering follows the new speed: a stopped car does not turn, a
    // reversing one turns the other way.
    double rate = car.steer * kSteerRate * std::min(std::abs(car.speed) / kTopSpeed, 1.0);
    if (car.speed < 0) rate = -rate;
    car.angle += rate * dt;
}

// Uses the speed and angle just updated, and stops the car at the field's edges without changing
// its speed.
void update_position(NitroCar& car, double dt) {
    car.x += std::cos(car.angle) * car.speed * dt;
    car.y += std::sin(car.angle) * car.speed * dt;
    car.x = std::clamp(car.x, 0.0, kFieldWidth);
    car.y = std::clamp(car.y, 0.0, kFieldHeight);
}

// Judges the road at the new position. The loss stops at the floor, and a car already at or below
// it, such as one reversing, is left alone.
void slow_off_road(NitroCar& car, double dt) {
    if (car.speed <= kOffRoadFloor) return;
    if (!on_road(car.x, car.y)) car.speed = std::max(car.speed - kOffRoadRate * dt, kOffRoadFloor);
}

// Takes at most one checkpoint per step, and only the one due next. Passing 3 makes 4 due; passing
// 4 adds a lap and makes 0 due again. If `kLaps` were 3, the car would finish when `lap` reaches
// 3.
void pass_checkpoint(NitroCar& car) {
    std::int32_t k = car.next_cp;
    if (!checkpoint_passed(car.x, car.y, k)) return;
    if (k < 4) {
        car.next_cp = k + 1;
        return;
    }
    car.lap += 1;
    car.next_cp = 0;
    if (car.lap > kLaps - 1) car.finished = true;
}

// True for an empty list, which is what ends a race without cars.
bool every_car_finished(const NitroRace& race) {
    return std::all_of(race.cars.begin(), race.cars.end(), [](const NitroCar& c) { return c.finished; });
}

// At the end, the cars still unranked take the next ranks by progress
// (laps, then checkpoints), ties in list order.
void rank_the_rest(NitroRace& race) {
    std::vector<NitroCar*> unranked;
    for (auto& car : race.cars)
        if (car.rank == 0) unranked.push_back(&car);
    std::stable_sort(unranked.begin(), unranked.end(), [](const NitroCar* a, const NitroCar* b) {
        if (a->lap != b->lap) return a->lap > b->lap;
        return a->next_cp > b->next_cp;
    });
    for (NitroCar* car : unranked) {
        car->finished = true;
        car->rank = race.next_rank++;
    }
    race.finished = true;
}

// Cars that crossed the line (or whose driver left) are ranked in list order.
void rank_finished(NitroRace& race) {
    for (auto& car : race.cars)
        if (car.finished && car.rank == 0) car.rank = race.next_rank++;
}

// The current controls are left out, so other drivers do not see them.
CarDTO car_record(const NitroCar& car) {
    CarDTO dto;
    dto.seat = car.seat;
    dto.user_id = car.user_id;
    dto.pseudo = car.pseudo;
    dto.avatar_url = car.avatar_url;
    dto.x = car.x;
    dto.y = car.y;
    dto.angle = car.angle;
    dto.speed = car.speed;
    dto.lap = car.lap;
    dto.next_cp = car.next_cp;
    dto.finished = car.finished;
    dto.rank = car.rank;
    return dto;
}

}  // namespace

std::int32_t input_sign(std::int32_t value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// Gives 0 when the clock has not advanced. Whole seconds and the rest are converted separately to
// keep precision: 2,500,000,000 gives 2 + 0.5.
double seconds_between(Instant from, Instant to) {
    if (to <= from) return 0.0;
    Instant span = to - from;
    return static_cast<double>(span / kNanosPerSec) + static_cast<double>(span % kNanosPerSec) / 1e9;
}

// Returns false when no unfinished car has the seat, so a finished car keeps its last controls.
bool nitro_set_input(NitroRace& race, std::int32_t seat, std::int32_t accel, std::int32_t steer) {
    for (auto& car : race.cars) {
        if (car.seat != seat || car.finished) continue;
        car.accel = input_sign(accel);
        car.steer = input_sign(steer);
        return true;
    }
    return false;
}

// Only sets the flag: the rank comes from `rank_finished` or `rank_the_rest` at the next step.
bool nitro_retire_driver(NitroRace& race, std::int32_t user_id) {
    for (auto& car : race.cars) {
        if (car.user_id != user_id || car.finished) continue;
        car.finished = true;
        return true;
    }
    return false;
}

bool checkpoint_passed(double x, double y, std::int32_t k) {
    CheckpointDTO target = checkpoint_point(k);
    double dx = x - target.x;
    double dy = y - target.y;
    double dist = std::sqrt(dx * dx + dy * dy);
    // Written as a negation so that a distance that is not a number also counts as a miss.
    if (!(dist < kCheckpointReach)) return false;
    // The car's bearing from the centre must lie within a quarter turn of
    // the checkpoint's, so a car across the oval never takes it.
    double bearing = std::atan2(y - kCenterY, x - kCenterX);
    // Brings the difference into the half turn either side of zero. A bearing of 3.0 against an
    // angle of -3.0 gives 6.0, then about -0.28: close neighbours, not opposites.
    double delta = std::fmod(bearing - checkpoint_angle(k), kTwoPi);
    if (delta < 0) delta += kTwoPi;
    if (delta > kPi) delta -= kTwoPi;
    return std::abs(delta) <= kHalfPi;
}

// The order matters: heading uses the new speed, position uses both, and the road and checkpoint
// tests use the new position.
void nitro_update_car(NitroCar& car, double dt) {
    update_speed(car, dt);
    update_heading(car, dt);
    update_position(car, dt);
    slow_off_road(car, dt);
    pass_checkpoint(car);
}

GameStateDTO nitro_step(NitroRace& race, std::int32_t my_seat, Instant now) {
    if (!race.finished) {
        double dt = seconds_between(race.last_step, now);
        // Moved forward during the countdown as well, so the first racing step does not include
        // the waiting time.
        race.last_step = now;
        double t = seconds_between(race.started, now);
        if (t >= kCountdownSecs) {
            // After a long gap between polls the cars move by the capped time only, instead of
            // jumping. The countdown and the time limit still follow real time.
            dt = std::min(dt, kMaxStepSecs);
            for (auto& car : race.cars)
                if (!car.finished) nitro_update_car(car, dt);
            // Without cars the race ends at the first call after the countdown.
            if (every_car_finished(race) || t >= kTimeLimitSecs) rank_the_rest(race);
        }
    }
    // Also called once the race is over, when every car has a rank and nothing changes.
    rank_finished(race);
    return nitro_render(race, my_seat, now);
}

// Fills only the status and member count of the room; the state command puts in the full record
// for its reply.
GameStateDTO nitro_render(const NitroRace& race, std::int32_t my_seat, Instant now) {
    GameStateDTO state;
    state.room.status = race.finished ? "done" : "playing";
    state.room.member_count = static_cast<std::int32_t>(race.cars.size());
    state.track = nitro_build_track();
    state.cars.reserve(race.cars.size());
    for (const auto& car : race.cars) state.cars.push_back(car_record(car));
    state.my_seat = my_seat;
    state.countdown = std::max(kCountdownSecs - seconds_between(race.started, now), 0.0);
    state.finished = race.finished;
    return state;
}

// Rank 1 goes to index 0. With two cars the third entry stays -1, meaning nobody holds that place.
std::array<std::int32_t, 3> nitro_podium(const NitroRace& race) {
    std::array<std::int32_t, 3> podium = {-1, -1, -1};
    for (const auto& car : race.cars)
        if (car.rank >= 1 && car.rank <= 3) podium[static_cast<std::size_t>(car.rank - 1)] = car.seat;
    return podium;
}

}  // namespace qzn::nitro
