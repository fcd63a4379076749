// The bomb maze's rules at a full room: nine players and twenty bombs.
// - `bombix_step` while the bombs lie or slide (the host's step of most polls),
//   and while all twenty go off and chain in one step (copying the prepared
//   match is part of each iteration; `BM_BombixCopy` is that copy alone).
// - The host's poll: the nine inputs, the step, the rendering and its JSON
//   text (`bombix_view` + `record_text`).
// No database.
#include <benchmark/benchmark.h>

#include <vector>

#include "games/bombix_map.hpp"
#include "games/bombix_records.hpp"
#include "games/bombix_sim.hpp"

namespace bombix_step_bench {

using namespace qzn::bombix;

constexpr Instant kStart = 1'000'000;
// A fuse no run of the benchmark reaches.
constexpr Instant kNever = Instant{1} << 50;

// Nine players on their spawns and twenty bombs on free cells, `fuse` after
// the start; every fourth bomb kicked and sliding.
BombixMatch full_room(Instant fuse) {
    std::vector<qzn::PlayerCard> seats;
    for (int i = 0; i < kMaxPlayers; ++i) seats.push_back({i + 1, "joueur", std::nullopt});
    BombixMatch m = bombix_open_match(seats, "classic", kStart, 42);
    for (auto& p : m.players) {
        p.range = 4;
        p.max_bombs = 8;
    }
    int placed = 0;
    for (std::int32_t y = 1; y < kHeight - 1 && placed < 20; ++y) {
        for (std::int32_t x = 1; x < kWidth - 1 && placed < 20; x += 2) {
            auto& cell = m.grid[static_cast<std::size_t>(x + y * kWidth)];
            if (cell == CellKind::Wall) continue;
            cell = CellKind::Empty;
            Bomb b{x, y, placed % kMaxPlayers, 3, placed % 5 == 0, kStart + fuse, 0, 0, kStart};
            if (placed % 4 == 0) b.slide_dx = 1;
            m.bombs.push_back(b);
            ++placed;
        }
    }
    return m;
}

void BM_BombixStepLying(benchmark::State& state) {
    BombixMatch m = full_room(kNever);
    Instant now = kStart;
    for (auto _ : state) {
        now += 50;
        bombix_step(m, now);
        benchmark::DoNotOptimize(m.bombs.data());
    }
    state.counters["bombs"] = static_cast<double>(m.bombs.size());
}
BENCHMARK(BM_BombixStepLying);

void BM_BombixCopy(benchmark::State& state) {
    const BombixMatch prepared = full_room(0);
    for (auto _ : state) {
        BombixMatch m = prepared;
        benchmark::DoNotOptimize(m.bombs.data());
    }
}
BENCHMARK(BM_BombixCopy);

void BM_BombixStepDetonating(benchmark::State& state) {
    const BombixMatch prepared = full_room(0);
    for (auto _ : state) {
        BombixMatch m = prepared;
        bombix_step(m, kStart);
        benchmark::DoNotOptimize(m.explosions.data());
    }
    BombixMatch m = prepared;
    bombix_step(m, kStart);
    state.counters["explosions"] = static_cast<double>(m.explosions.size());
}
BENCHMARK(BM_BombixStepDetonating);

void BM_BombixHostPoll(benchmark::State& state) {
    BombixMatch m = full_room(kNever);
    const char* dirs[] = {"up", "right", "down", "left"};
    Instant now = kStart;
    std::size_t turn = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        now += 110;
        ++turn;
        for (std::int32_t seat = 0; seat < kMaxPlayers; ++seat) {
            bombix_apply_input(m, seat, dirs[(turn + static_cast<std::size_t>(seat)) % 4], false, now);
        }
        auto view = bombix_view(m, 0, now);
        std::string text = record_text(view.state);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["snapshot_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BombixHostPoll);

// The poll's parts: the rendering alone, and its JSON text alone.
void BM_BombixRender(benchmark::State& state) {
    BombixMatch m = full_room(kNever);
    for (auto _ : state) {
        GameStateDTO s = bombix_render(m, 0);
        benchmark::DoNotOptimize(s.players.data());
    }
}
BENCHMARK(BM_BombixRender);

void BM_BombixSnapshotText(benchmark::State& state) {
    BombixMatch m = full_room(kNever);
    const GameStateDTO s = bombix_render(m, 0);
    for (auto _ : state) {
        std::string text = record_text(s);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_BombixSnapshotText);

void BM_BombixSnapshotRead(benchmark::State& state) {
    BombixMatch m = full_room(kNever);
    const std::string text = record_text(bombix_render(m, 0));
    for (auto _ : state) {
        auto read = read_game_state(text);
        benchmark::DoNotOptimize(read.state->players.data());
    }
}
BENCHMARK(BM_BombixSnapshotRead);

}  // namespace bombix_step_bench
