// The kart race's rules: the track and start grid, the car physics, the
// checkpoints and laps, the time limit and the ranking.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "games/nitro_sim.hpp"
#include "games/nitro_track.hpp"

namespace {

using namespace qzn::nitro;

// An Instant counts nanoseconds.
constexpr Instant kSec = 1'000'000'000;
// A start other than zero, so that a rule using the raw instant instead of the time since the
// start would show.
constexpr Instant kStart = 50 * kSec;

// Turns seconds since the start into an Instant: at(1.5) is 51'500'000'000. The cast drops any
// fraction of a nanosecond.
Instant at(double secs) {
    return kStart + static_cast<Instant>(secs * 1e9);
}

// The fields not set here keep their defaults, and the tests rely on these being lap 0, next_cp 0
// and no input.
NitroCar car_at(double x, double y, double angle, double speed) {
    NitroCar car;
    car.x = x;
    car.y = y;
    car.angle = angle;
    car.speed = speed;
    return car;
}

// User ids run from 100 and names from p0, in list order, so the driver in seat i has id 100 + i.
std::vector<GridEntry> drivers(int count) {
    std::vector<GridEntry> out;
    for (int i = 0; i < count; ++i) out.push_back({100 + i, "p" + std::to_string(i), std::nullopt});
    return out;
}

TEST(NitroTrack, StandardTrackKeepsTheRoundingOfItsCheckpoints) {
    TrackDTO track = nitro_build_track();
    EXPECT_EQ(track.width, 1600.0);
    EXPECT_EQ(track.height, 1000.0);
    EXPECT_EQ(track.radius, 360.0);
    EXPECT_EQ(track.road_half, 130.0);
    EXPECT_EQ(track.margin, 200.0);
    EXPECT_EQ(track.laps, 3);
    EXPECT_EQ(track.start_x, 800.0);
    EXPECT_EQ(track.start_y, 800.0);
    // The order is the way of the race: left, top, right, bottom, with y growing downwards. The
    // comparison is exact, because these doubles are written to the snapshot digit for digit.
    std::vector<CheckpointDTO> expected = {{200.0, 500.00000000000006},
                                           {799.9999999999999, 200.0},
                                           {1400.0, 499.99999999999994},
                                           {800.0000000000002, 800.0}};
    EXPECT_EQ(track.checkpoints, expected);
    // The finish line shares the start point.
    CheckpointDTO finish = checkpoint_point(4);
    // The finish has index 4, one past the four listed checkpoints. Its rounding may differ from
    // that of checkpoint 3, hence the tolerance.
    EXPECT_NEAR(finish.x, 800.0, 1e-9);
    EXPECT_NEAR(finish.y, 800.0, 1e-9);
}

TEST(NitroTrack, RoadDistanceFollowsTheRoundedOval) {
    struct Case {
        double x, y, distance;
        // True up to and including 130 pixels from the centre line, on either side.
        bool road;
    };
    // The inner box's vertical half-extent is -60, so the ends of the oval
    // run 4.97 pixels outside the ellipse's points (200, 500), (1400, 500).
    const Case cases[] = {
        {800, 800, 0, true},    {800, 200, 0, true},     {800, 500, -300, false},  {800, 930, 130, true},
        {800, 931, 131, false}, {200, 500, 4.966, true}, {1400, 500, 4.966, true}, {1590, 500, 193.263, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        // The distance is negative inside the oval. For (1590, 500) the point lies 790 from the
        // centre. Taking off the inner box's half-extents, 600 - 360 = 240 and -60, leaves 550 and
        // 60, whose length is 553.263; less the radius 360, that gives 193.263.
        EXPECT_NEAR(road_distance(c.x, c.y), c.distance, 0.01);
        EXPECT_EQ(on_road(c.x, c.y), c.road);
    }
}

TEST(NitroTrack, GridStandsTwoAbreastSeventyPixelsPerRow) {
    struct Case {
        std::int32_t seat;
        double x, y;
    };
    // Two seats share a row, and each row stands 70 pixels further right, which is behind, as the
    // cars face left. Seat 15 is in row 7, so x is 800 + 7 * 70 = 1290, and an odd seat takes the
    // lower side, 858.5.
    const Case cases[] = {{0, 800, 741.5}, {1, 800, 858.5}, {2, 870, 741.5},
                          {3, 870, 858.5}, {4, 940, 741.5}, {15, 1290, 858.5}};
    for (const auto& c : cases) {
        NitroCar car = grid_car(c.seat, {7, "z", "http://a/b.png"});
        EXPECT_EQ(car.x, c.x) << c.seat;
        EXPECT_EQ(car.y, c.y) << c.seat;
        EXPECT_EQ(car.angle, 3.141592653589793);
        EXPECT_EQ(car.seat, c.seat);
        EXPECT_EQ(car.user_id, 7);
        EXPECT_EQ(car.avatar_url, "http://a/b.png");
        EXPECT_EQ(car.speed, 0.0);
        EXPECT_EQ(car.lap + car.next_cp + car.rank + car.accel + car.steer, 0);
        EXPECT_FALSE(car.finished);
    }
}

// The countdown shows its full 3 s, while the room, the seat and the finished flag are passed on
// as given.
TEST(NitroTrack, WaitingStateHasTheTrackAndNoCars) {
    RoomDTO room{9, "ABCDEF", 3, "done", true, 2};
    GameStateDTO state = nitro_waiting_state(room, 1, true);
    EXPECT_EQ(state.room, room);
    EXPECT_EQ(state.track, nitro_build_track());
    EXPECT_TRUE(state.cars.empty());
    EXPECT_EQ(state.my_seat, 1);
    EXPECT_EQ(state.countdown, 3.0);
    EXPECT_TRUE(state.finished);
}

TEST(NitroSim, InputsAndClockReadings) {
    EXPECT_EQ(input_sign(7), 1);
    EXPECT_EQ(input_sign(-3), -1);
    EXPECT_EQ(input_sign(0), 0);
    EXPECT_EQ(seconds_between(kStart, kStart + 1'500'000'000), 1.5);
    // An end before the start gives 0, not a negative time, so a car is never stepped backwards.
    EXPECT_EQ(seconds_between(kStart + 5, kStart), 0.0);

    NitroRace race = nitro_new_race(drivers(2), kStart);
    race.cars[1].finished = true;
    // Inputs of any size are cut down to their sign before they are stored.
    EXPECT_TRUE(nitro_set_input(race, 0, 7, -3));
    EXPECT_EQ(race.cars[0].accel, 1);
    EXPECT_EQ(race.cars[0].steer, -1);
    EXPECT_FALSE(nitro_set_input(race, 1, 1, 1));  // finished cars keep their input
    EXPECT_EQ(race.cars[1].accel, 0);
    // There is no seat 5 in a race of two, and the call refuses it.
    EXPECT_FALSE(nitro_set_input(race, 5, 1, 1));
}

TEST(NitroSim, SpeedAndSteeringTable) {
    // On the bottom straight, facing the way of the race: always on the road.
    struct Case {
        const char* name;
        double speed;
        std::int32_t accel, steer;
        // turn is the change of angle in radians during this one call.
        double dt, speed_after, turn;
    };
    // The speeds follow from fixed rates: throttle adds 520 per second, so 0.25 s gives 130,
    // braking takes 780 per second and coasting 260. The limits are 430 forwards and 150 in
    // reverse. A turn is 2.6 radians per second, scaled by speed / 430, with the speed as it
    // stands after the throttle: 163 + 52 = 215 is half of 430, so 0.1 s turns by 0.13. The sign
    // of the speed carries over, which makes a reversing car turn the other way.
    const Case cases[] = {
        {"throttle from rest", 0, 1, 0, 0.25, 130, 0},
        {"top speed", 400, 1, 0, 0.25, 430, 0},
        {"braking", 100, -1, 0, 0.1, 22, 0},
        {"reversing from rest", 0, -1, 0, 0.25, -130, 0},
        {"reverse limit", -130, -1, 0, 0.25, -150, 0},
        {"coasting", 100, 0, 0, 0.25, 35, 0},
        {"coasting stops at zero", 30, 0, 0, 0.25, 0, 0},
        {"coasting back stops at zero", -30, 0, 0, 0.25, 0, 0},
        {"standing still", 0, 0, 0, 0.25, 0, 0},
        {"no turn when stopped", 0, 0, 1, 0.1, 0, 0},
        {"turn at half speed", 163, 1, 1, 0.1, 215, 0.13},
        {"reversing turns the other way", -150, -1, 1, 0.1, -150, -0.0907},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NitroCar car = car_at(800, 800, kPi, c.speed);
        car.accel = c.accel;
        car.steer = c.steer;
        nitro_update_car(car, c.dt);
        EXPECT_NEAR(car.speed, c.speed_after, 1e-9);
        EXPECT_NEAR(car.angle - kPi, c.turn, 1e-4);
    }
}

TEST(NitroSim, FieldEdgesAndOffRoad) {
    // Ten pixels from the right edge, the move would carry the car far past it, so x stops at the
    // track's width.
    NitroCar edge = car_at(1590, 500, 0, 430);
    nitro_update_car(edge, 0.25);
    EXPECT_EQ(edge.x, 1600.0);

    // Inside the oval (d = -300) a flat-out car ends the call at 150 and
    // stays there under throttle; coasting off the road from 150 is not held.
    NitroCar inside = car_at(800, 500, 0, 430);
    // The throttle would add 130 to the speed in each of these calls, but off the road the result
    // is cut to 150.
    inside.accel = 1;
    nitro_update_car(inside, 0.25);
    EXPECT_EQ(inside.speed, 150.0);
    nitro_update_car(inside, 0.25);
    EXPECT_EQ(inside.speed, 150.0);
    inside.accel = 0;
    nitro_update_car(inside, 0.25);
    // 150 less the usual 65 of coasting: the grass limits the speed but adds no braking of its
    // own.
    EXPECT_EQ(inside.speed, 85.0);

    // The same speed and throttle on the road keep 430, so the cut above comes from leaving the
    // road.
    NitroCar road = car_at(800, 800, kPi, 430);
    road.accel = 1;
    nitro_update_car(road, 0.25);
    EXPECT_EQ(road.speed, 430.0);
}

TEST(NitroSim, CheckpointsAndLaps) {
    // A checkpoint need not be touched: any point nearer than 234 pixels to it counts.
    EXPECT_TRUE(checkpoint_passed(800, 433, 1));   // 233 pixels below checkpoint 1
    EXPECT_FALSE(checkpoint_passed(800, 434, 1));  // 234
    EXPECT_TRUE(checkpoint_passed(200, 500, 0));
    // Either side of checkpoint 2, whose angle is a full turn.
    EXPECT_TRUE(checkpoint_passed(1400, 400, 2));
    EXPECT_TRUE(checkpoint_passed(1400, 600, 2));
    EXPECT_FALSE(checkpoint_passed(1400, 500, 0));

    // The car is 10 pixels from both checkpoint 3 and the finish, which share a place. A call
    // takes one checkpoint at most, so the first call moves next_cp from 3 to 4 and the second
    // ends the lap. That makes lap 3 of 3, and the car is finished.
    NitroCar car = car_at(800, 790, kPi, 0);
    car.next_cp = 3;
    car.lap = 2;
    nitro_update_car(car, 0.25);
    EXPECT_EQ(car.next_cp, 4);
    EXPECT_EQ(car.lap, 2);
    EXPECT_FALSE(car.finished);
    nitro_update_car(car, 0.25);  // one call later, still on the line
    EXPECT_EQ(car.next_cp, 0);
    EXPECT_EQ(car.lap, 3);
    EXPECT_TRUE(car.finished);
    EXPECT_EQ(car.rank, 0);  // left to the step
}

TEST(NitroSim, CountdownMovesNothing) {
    NitroRace race = nitro_new_race(drivers(2), kStart);
    // Input is accepted during the countdown, though it has no effect on the car until the
    // countdown is over.
    nitro_set_input(race, 0, 1, 1);
    GameStateDTO state = nitro_step(race, 0, at(1.5));
    // The clock moves on even while the cars wait, so the waiting time is not driven later.
    EXPECT_EQ(race.last_step, at(1.5));
    EXPECT_EQ(state.countdown, 1.5);
    EXPECT_EQ(state.cars[0].x, 800.0);
    EXPECT_EQ(state.cars[0].speed, 0.0);
    EXPECT_EQ(state.cars[0].angle, kPi);
    EXPECT_EQ(state.room.status, "playing");
    EXPECT_EQ(state.room.member_count, 2);
    EXPECT_EQ(state.my_seat, 0);
}

TEST(NitroSim, SlowPollsMoveAQuarterSecondAtMost) {
    NitroRace race = nitro_new_race(drivers(2), kStart);
    nitro_set_input(race, 0, 1, 0);
    // The countdown is over at exactly 3.0 s, so this call already drives and brings the speed to
    // 130.
    nitro_step(race, -1, at(3.0));  // the first 3 s since the start count as 0.25 s
    // A copy of the car moved by hand with 0.25 s: the step two seconds later must come to the
    // same place, as one capped update and not as several.
    NitroCar expected = race.cars[0];
    nitro_update_car(expected, 0.25);
    nitro_step(race, -1, at(5.0));
    // 130 from each of the two calls.
    EXPECT_EQ(race.cars[0].speed, 260.0);
    EXPECT_EQ(race.cars[0].x, expected.x);
    EXPECT_EQ(race.cars[0].y, expected.y);
    EXPECT_EQ(race.cars[1].x, 800.0);  // no input

    // An overlapping call carrying an older instant steps by nothing and
    // sets the last step back.
    NitroCar before = race.cars[0];
    nitro_step(race, -1, at(4.0));
    EXPECT_EQ(race.cars[0].x, before.x);
    EXPECT_EQ(race.last_step, at(4.0));
}

// The limit is 183 s from the start, the 3 s countdown included. Cars still driving then are
// ranked by laps and, for equal laps, by next checkpoint.
TEST(NitroSim, TimeLimitRanksByProgress) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> laps, next_cps;
        std::vector<std::int32_t> ranks;
    };
    // In the first case cars 0 and 2 both have two laps, and car 2 leads with checkpoint 3 against
    // 1. Car 1 is last, as its checkpoint 4 does not make up for the missing lap.
    const Case cases[] = {
        {"laps, then checkpoints", {2, 1, 2}, {1, 4, 3}, {2, 3, 1}},
        {"ties keep the list order", {1, 1, 1}, {2, 2, 2}, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NitroRace race = nitro_new_race(drivers(static_cast<int>(c.laps.size())), kStart);
        for (std::size_t i = 0; i < c.laps.size(); ++i) {
            // Parked at the centre, far from every checkpoint.
            race.cars[i].x = 800;
            // The nearest checkpoints are 300 pixels away, beyond the reach of 234, so the steps
            // leave laps and checkpoints as set.
            race.cars[i].y = 500;
            race.cars[i].lap = c.laps[i];
            race.cars[i].next_cp = c.next_cps[i];
        }
        nitro_step(race, -1, at(182.9));
        EXPECT_FALSE(race.finished);
        GameStateDTO state = nitro_step(race, -1, at(183.0));
        EXPECT_TRUE(race.finished);
        EXPECT_TRUE(state.finished);
        EXPECT_EQ(state.room.status, "done");
        EXPECT_EQ(state.countdown, 0.0);
        for (std::size_t i = 0; i < c.ranks.size(); ++i) {
            EXPECT_EQ(state.cars[i].rank, c.ranks[i]) << i;
            // The limit also marks as finished those cars that did not complete their laps.
            EXPECT_TRUE(state.cars[i].finished) << i;
        }
    }
}

// The cars are moved before the time limit is applied, so a lap completed in the very last call
// still counts as a real finish.
TEST(NitroSim, ACarCrossingTheLineAtTheLimitRanksFirst) {
    NitroRace race = nitro_new_race(drivers(4), kStart);
    const std::int32_t laps[] = {2, 1, 2, 2};
    const std::int32_t cps[] = {1, 4, 3, 4};
    for (std::size_t i = 0; i < 4; ++i) {
        race.cars[i].x = 800;
        race.cars[i].y = 500;
        race.cars[i].lap = laps[i];
        race.cars[i].next_cp = cps[i];
    }
    race.cars[3].y = 800;  // on the line: its third lap ends in this call
    nitro_step(race, -1, at(183.0));
    EXPECT_EQ(race.cars[3].lap, 3);
    std::vector<std::int32_t> ranks;
    for (const auto& car : race.cars) ranks.push_back(car.rank);
    // Car 3 finished and takes rank 1. The others follow by progress: car 2 (lap 2, checkpoint 3),
    // car 0 (lap 2, checkpoint 1), car 1.
    EXPECT_EQ(ranks, (std::vector<std::int32_t>{3, 4, 2, 1}));
    // The podium lists seats from first to third place, the reverse view of the ranks above.
    EXPECT_EQ(nitro_podium(race), (std::array<std::int32_t, 3>{3, 2, 0}));
}

TEST(NitroSim, FinishersAreRankedInListOrderAndTheRaceEnds) {
    NitroRace race = nitro_new_race(drivers(3), kStart);
    // Every car is put one call away from its finish, and car 0 is then taken back, so two cars
    // finish in the same call while the race goes on.
    for (auto& car : race.cars) {
        car.x = 800;
        car.y = 800;
        car.lap = 2;
        car.next_cp = 4;
    }
    race.cars[0].y = 500;  // not on the line
    race.cars[0].lap = 0;
    race.cars[0].next_cp = 1;
    nitro_step(race, -1, at(10));
    EXPECT_FALSE(race.finished);
    EXPECT_EQ(race.cars[1].rank, 1);
    EXPECT_EQ(race.cars[2].rank, 2);
    // Rank 0 stands for a car without a rank.
    EXPECT_EQ(race.cars[0].rank, 0);

    // A driver who left is ranked at the next step, which ends the race.
    EXPECT_TRUE(nitro_retire_driver(race, race.cars[0].user_id));
    // A driver who is already out cannot be retired again.
    EXPECT_FALSE(nitro_retire_driver(race, race.cars[0].user_id));
    GameStateDTO state = nitro_step(race, -1, at(10.1));
    EXPECT_TRUE(state.finished);
    EXPECT_EQ(race.cars[0].rank, 3);
    // next_rank is the rank the next finisher would get, so after three cars it is 4.
    EXPECT_EQ(race.next_rank, 4);
    EXPECT_EQ(nitro_podium(race), (std::array<std::int32_t, 3>{1, 2, 0}));

    // Once over, later calls change nothing.
    GameStateDTO later = nitro_step(race, 2, at(20));
    // my_seat belongs to the caller of the step, so it is made equal before the states are
    // compared.
    later.my_seat = state.my_seat;
    EXPECT_EQ(later, state);
    // A finished race does not even record the new instant.
    EXPECT_EQ(race.last_step, at(10.1));
}

// With no car left to wait for, only the countdown keeps an empty race from ending at its first
// step.
TEST(NitroSim, RaceWithoutCarsEndsAfterTheCountdown) {
    NitroRace race = nitro_new_race({}, kStart);
    nitro_step(race, -1, at(2.9));
    EXPECT_FALSE(race.finished);
    GameStateDTO state = nitro_step(race, -1, at(3.0));
    EXPECT_TRUE(state.finished);
    // A podium place without a car holds -1.
    EXPECT_EQ(nitro_podium(race), (std::array<std::int32_t, 3>{-1, -1, -1}));
}

TEST(NitroSim, FirstSnapshotOfATwoCarRace) {
    NitroRace race = nitro_new_race(drivers(2), kStart);
    GameStateDTO state = nitro_step(race, -1, kStart);
    // The race itself knows only the status and the number of drivers; the room's id, code and
    // host stay empty here.
    EXPECT_EQ(state.room, (RoomDTO{0, "", 0, "playing", false, 2}));
    EXPECT_EQ(state.track, nitro_build_track());
    EXPECT_EQ(state.my_seat, -1);
    EXPECT_EQ(state.countdown, 3.0);
    EXPECT_FALSE(state.finished);
    ASSERT_EQ(state.cars.size(), 2u);
    EXPECT_EQ(state.cars[0], (CarDTO{0, 100, "p0", std::nullopt, 800, 741.5, kPi, 0, 0, 0, false, 0}));
    EXPECT_EQ(state.cars[1], (CarDTO{1, 101, "p1", std::nullopt, 800, 858.5, kPi, 0, 0, 0, false, 0}));
}

TEST(NitroSim, AFullLapAroundTheOval) {
    // A crude driver: aim at the next checkpoint. The race must take every
    // checkpoint in order and finish three laps within the time limit.
    NitroRace race = nitro_new_race(drivers(1), kStart);
    Instant now = kStart;
    // 4000 calls of 0.05 s make 200 s, more than the time limit, so the loop cannot end before the
    // race does.
    for (int i = 0; i < 4000 && !race.finished; ++i) {
        // 50 ms is under the cap of 0.25 s, so no driving time is lost between calls.
        now += 50'000'000;
        NitroCar& car = race.cars[0];
        // next_cp reaches 4 before the finish, an index that track.checkpoints does not have, so
        // the point is asked from checkpoint_point.
        CheckpointDTO target = checkpoint_point(car.next_cp);
        double want = std::atan2(target.y - car.y, target.x - car.x);
        // The remainder brings the difference between -pi and pi, so the car turns the short way.
        // With want = -3.1 and an angle of 3.1, the raw -6.2 becomes about 0.083, a small turn to
        // the positive side.
        double diff = std::remainder(want - car.angle, kTwoPi);
        // Within 0.05 radians the wheel stays straight, which avoids constant swinging, and above
        // a speed of 250 the car coasts so that it can take the bends.
        nitro_set_input(race, 0, car.speed > 250 ? 0 : 1, diff > 0.05 ? 1 : (diff < -0.05 ? -1 : 0));
        nitro_step(race, -1, now);
    }
    EXPECT_TRUE(race.finished);
    // The time limit would also set finished, so the three laps and the time below are what prove
    // that the car drove the whole race.
    EXPECT_EQ(race.cars[0].lap, 3);
    EXPECT_EQ(race.cars[0].rank, 1);
    EXPECT_LT(seconds_between(kStart, now), 183.0);
}

}  // namespace
