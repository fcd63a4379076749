// The shooter's rules in memory, no database: a live 5-against-5 round with
// 60 bullets in flight.
// - `tac2d_step`: one 50 ms step (players moving and holding fire, every
//   bullet moved and tested against the walls and the ten players), and one
//   call that catches up its most, 8 steps.
// - The host's snapshot of that round for a viewer (record and text), and a
//   member's read of the text with his own fields filled in.
// The round is kept steady between iterations: the bullets creep (they are
// moved, tested and kept like any other), new shots beyond the 60 are dropped,
// movement turns back and forth, the round clock is wound up again.
#include <benchmark/benchmark.h>

#include <cmath>

#include "games/tac2d_records.hpp"
#include "games/tac2d_sim.hpp"

namespace tac2d_step_bench {

using namespace qzn::tac2d;

constexpr std::size_t kBullets = 60;

SimGame steady_round() {
    std::vector<Seat> seats;
    for (int i = 0; i < 10; ++i) seats.push_back({100 + i, i < 5 ? "CT" : "T", fmt::format("joueur{}", i), {}});
    SimGame game = opening_match(seats, 8, 0);
    game.phase = "live";
    game.timer = kLiveSteps;
    for (std::size_t i = 0; i < game.players.size(); ++i) {
        SimPlayer& p = game.players[i];
        float a = static_cast<float>(i) * 0.7f;
        apply_player_input(p, std::cos(a), std::sin(a), p.angle, true, false, false);
    }
    // Bullets over the middle of the arena, clear of walls and players.
    for (std::size_t i = 0; game.bullets.size() < kBullets; ++i) {
        SimBullet b;
        b.team = i % 2 ? "T" : "CT";
        b.x = 110.0f + static_cast<float>(i % 10) * 26.0f;
        b.y = 100.0f + static_cast<float>(i / 10) * 24.0f;
        b.vx = (i % 3 == 0 ? 0.01f : -0.01f);
        b.vy = 0.005f;
        b.owner = 100 + static_cast<std::int32_t>(i % 10);
        b.damage = 26;
        b.ttl = kBulletLife;
        if (!hits_wall(b.x, b.y, kBulletHalf)) game.bullets.push_back(b);
    }
    return game;
}

void keep_steady(SimGame& game) {
    game.bullets.resize(kBullets);
    for (SimBullet& b : game.bullets) {
        b.ttl = kBulletLife;
        b.vx = -b.vx;
    }
    for (SimPlayer& p : game.players) {
        p.dx = -p.dx;
        p.dy = -p.dy;
    }
    game.timer = kLiveSteps;
}

void BM_Tac2dStep(benchmark::State& state) {
    SimGame game = steady_round();
    for (auto _ : state) {
        step_once(game);
        keep_steady(game);
        benchmark::DoNotOptimize(game.bullets.data());
    }
    state.counters["players"] = static_cast<double>(game.players.size());
    state.counters["bullets"] = static_cast<double>(game.bullets.size());
    state.counters["steps/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Tac2dStep);

// The cost of keeping the round steady, to take off the step's figure.
void BM_Tac2dKeepSteady(benchmark::State& state) {
    SimGame game = steady_round();
    for (auto _ : state) {
        keep_steady(game);
        benchmark::DoNotOptimize(game.bullets.data());
    }
}
BENCHMARK(BM_Tac2dKeepSteady);

// One poll after a long pause: 8 steps, the most a call runs.
void BM_Tac2dStepCatchUp(benchmark::State& state) {
    SimGame game = steady_round();
    std::int64_t now = 0;
    for (auto _ : state) {
        now += 1000;
        tac2d_step(game, now);
        keep_steady(game);
        benchmark::DoNotOptimize(game.bullets.data());
    }
    state.counters["steps/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kMaxStepsPerCall), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Tac2dStepCatchUp);

qzn::tac2d::RoomDTO host_room() {
    RoomDTO room;
    room.id = 12345;
    room.code = "AB2CDE";
    room.host_user = 100;
    room.status = "playing";
    room.team_size = 5;
    room.target_rounds = 8;
    room.is_host = true;
    room.member_count = 10;
    room.count_t = 5;
    room.count_ct = 5;
    return room;
}

// The host's poll: the record for the host and its stored text.
void BM_Tac2dSnapshotWrite(benchmark::State& state) {
    SimGame game = steady_round();
    for (int i = 0; i < 7; ++i) step_once(game);
    keep_steady(game);
    const RoomDTO room = host_room();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = snapshot_text(build_state_dto(game, room, 100));
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Tac2dSnapshotWrite);

// A member's poll: the stored text read strictly, his fields filled in, and
// the reply's value built.
void BM_Tac2dSnapshotRead(benchmark::State& state) {
    SimGame game = steady_round();
    for (int i = 0; i < 7; ++i) step_once(game);
    keep_steady(game);
    const std::string text = snapshot_text(build_state_dto(game, host_room(), 100));
    RoomDTO mine = host_room();
    mine.is_host = false;
    for (auto _ : state) {
        SnapshotRead read = read_snapshot(text);
        if (!read.ok()) {
            state.SkipWithError(read.error.c_str());
            break;
        }
        personalize_state(*read.state, mine, 107);
        qzn::json reply = qzn::record_value(*read.state);
        benchmark::DoNotOptimize(reply);
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_Tac2dSnapshotRead);

}  // namespace tac2d_step_bench
