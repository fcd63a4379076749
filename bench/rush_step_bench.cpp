// The energy race's rules at a full room: twelve players on a busy arena.
// - `rush_step` between two polls (the placements due since the last one),
//   and the late step that fills an empty arena to its cap of 30.
// - The host's poll every 110 ms: the twelve inputs, the view (step, claim,
//   rendering) and its JSON text (`rush_view` + `record_text`), in the
//   collection phase and in the overload with stealing.
// - The reader of a stored snapshot, as every other client polls it.
// No database.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "games/rush_arena.hpp"
#include "games/rush_records.hpp"
#include "games/rush_sim.hpp"

namespace rush_step_bench {

using namespace qzn::rush;

constexpr Instant kStart = 1'000'000;

RushMatch full_room() {
    std::vector<qzn::PlayerCard> seats;
    for (int i = 0; i < kMaxPlayers; ++i) seats.push_back({i + 1, "joueur", std::nullopt});
    return rush_open_match(seats, kStart, 42);
}

void BM_RushStepBetweenPolls(benchmark::State& state) {
    RushMatch m = full_room();
    Instant now = kStart;
    for (auto _ : state) {
        now += 110;
        if (now - kStart > 400'000) {  // stay inside the match
            state.PauseTiming();
            m = full_room();
            now = kStart + 110;
            state.ResumeTiming();
        }
        if (m.fragments.size() > 20) m.fragments.erase(m.fragments.begin());  // players pick some up
        rush_step(m, now);
        benchmark::DoNotOptimize(m.fragments.data());
    }
    state.counters["fragments"] = static_cast<double>(m.fragments.size());
}
BENCHMARK(BM_RushStepBetweenPolls);

void BM_RushStepFillingTheArena(benchmark::State& state) {
    const RushMatch prepared = full_room();
    for (auto _ : state) {
        RushMatch m = prepared;
        rush_step(m, kStart + 60'000);
        benchmark::DoNotOptimize(m.fragments.data());
    }
}
BENCHMARK(BM_RushStepFillingTheArena);

void host_poll(benchmark::State& state, Instant from) {
    const char* dirs[] = {"up", "right", "down", "left"};
    RushMatch m = full_room();
    Instant now = kStart + from;
    rush_step(m, now);
    std::size_t turn = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        now += 110;
        if (now - kStart > 419'000) {
            state.PauseTiming();
            m = full_room();
            now = kStart + from;
            rush_step(m, now);
            state.ResumeTiming();
        }
        ++turn;
        for (std::int32_t seat = 0; seat < kMaxPlayers; ++seat) {
            // Everyone walks around the same few cells, meeting and stealing.
            rush_apply_input(m, seat, dirs[(turn / 2 + static_cast<std::size_t>(seat)) % 4], now);
        }
        RushView view = rush_view(m, 0, now);
        std::string text = record_text(view.state);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["snapshot_bytes"] = static_cast<double>(bytes);
}

void BM_RushHostPollCollection(benchmark::State& state) {
    host_poll(state, 1'000);
}
BENCHMARK(BM_RushHostPollCollection);

void BM_RushHostPollOverload(benchmark::State& state) {
    host_poll(state, 300'000);
}
BENCHMARK(BM_RushHostPollOverload);

void BM_RushSnapshotRead(benchmark::State& state) {
    RushMatch m = full_room();
    rush_step(m, kStart + 60'000);
    const std::string text = record_text(rush_render(m, 0, kStart + 60'000));
    for (auto _ : state) {
        auto read = read_rush_state(text);
        benchmark::DoNotOptimize(read.state->players.data());
    }
    state.counters["snapshot_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_RushSnapshotRead);

}  // namespace rush_step_bench
