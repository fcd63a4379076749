// The kart race's rules at a full grid of 16 cars, no database:
// - `nitro_step` alone, the host's step of every poll (110 ms apart);
// - the host's poll in memory: the 15 other seats' inputs, the step and the
//   snapshot text it stores (`nitro_set_input` + `nitro_step` + `snapshot_text`);
// - a reader's poll in memory: the strict read of that snapshot.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "games/nitro_records.hpp"
#include "games/nitro_sim.hpp"
#include "games/nitro_track.hpp"

namespace nitro_step_bench {

using namespace qzn::nitro;

constexpr Instant kPoll = 110'000'000;
constexpr Instant kSec = 1'000'000'000;

// Sixteen cars already under way: every car on the throttle, steering three
// ways by seat, ten seconds after the start.
NitroRace full_grid() {
    std::vector<GridEntry> drivers;
    for (int i = 0; i < kMaxCars; ++i)
        drivers.push_back({i + 1, "pilote " + std::to_string(i), "http://avatars/a.png"});
    NitroRace race = nitro_new_race(drivers, 0);
    for (auto& car : race.cars) nitro_set_input(race, car.seat, 1, car.seat % 3 - 1);
    for (Instant now = 0; now <= 10 * kSec; now += kPoll) nitro_step(race, 0, now);
    return race;
}

// Keeps the race running: the clock of the race is held ten seconds after
// its start, and a race that ended starts over.
void keep_running(NitroRace& race, const NitroRace& fresh, Instant now) {
    if (race.finished) race = fresh;
    race.started = now - 10 * kSec;
}

void BM_NitroStep16(benchmark::State& state) {
    const NitroRace fresh = full_grid();
    NitroRace race = fresh;
    Instant now = race.last_step;
    for (auto _ : state) {
        now += kPoll;
        keep_running(race, fresh, now);
        GameStateDTO view = nitro_step(race, 0, now);
        benchmark::DoNotOptimize(view.cars.data());
    }
    state.counters["cars"] = static_cast<double>(race.cars.size());
}
BENCHMARK(BM_NitroStep16);

void BM_NitroHostPoll16(benchmark::State& state) {
    const NitroRace fresh = full_grid();
    NitroRace race = fresh;
    Instant now = race.last_step;
    std::size_t bytes = 0;
    for (auto _ : state) {
        now += kPoll;
        keep_running(race, fresh, now);
        for (std::int32_t seat = 1; seat < kMaxCars; ++seat) nitro_set_input(race, seat, 1, seat % 3 - 1);
        std::string text = snapshot_text(nitro_step(race, 0, now));
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["snapshot_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_NitroHostPoll16);

void BM_NitroReadSnapshot16(benchmark::State& state) {
    NitroRace race = full_grid();
    const std::string text = snapshot_text(nitro_step(race, 0, race.last_step + kPoll));
    for (auto _ : state) {
        SnapshotRead read = read_snapshot(text);
        benchmark::DoNotOptimize(read.state->cars.data());
    }
    state.counters["snapshot_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_NitroReadSnapshot16);

}  // namespace nitro_step_bench
