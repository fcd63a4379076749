// The relay's status poll and the WireGuard interface report.
// `turn_server_status` while a relay runs (the real turnserver on loopback),
// through the dispatcher, against the bare read of the state it answers from:
// a poll starts no program. And `wg_local_status` as wall time per call, with
// the `wg` tool on PATH and without it (the link-name fallback).
// Needs turnserver (package coturn) and wg (wireguard-tools); no database.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "bench_support.hpp"
#include "servers/turn_relay.hpp"

namespace turn_bench {

using qzn::json;

std::unique_ptr<qzn::Backend> backend_without_database() {
    return std::make_unique<qzn::Backend>([] { return std::string(); }, 2);
}

void BM_TurnStatusPoll(benchmark::State& state) {
    auto backend = backend_without_database();
    const json cfg = {{"host", "localhost"},
                      {"bindHost", nullptr},
                      {"port", 0},
                      {"username", "bench"},
                      {"credential", "bench-secret"}};
    json started;
    try {
        started = qzn::bench::dispatch(*backend, "turn_server_start", {{"cfg", cfg}});
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    auto& manager = *backend->runtime.states.find<qzn::TurnServerManager>();
    // What the status copies: the listener's address, then the last error.
    const auto bare_read = [&manager] {
        std::lock_guard relay_lock(manager.relay_mutex);
        std::optional<std::string> bound = manager.relay ? std::optional(manager.relay->bound_addr) : std::nullopt;
        std::lock_guard error_lock(manager.last_error_mutex);
        return std::make_pair(std::move(bound), manager.last_error);
    };
    qzn::bench::dispatch(*backend, "turn_server_status", json::object());
    std::vector<double> command_times, raw_times;
    for (auto _ : state) {
        auto start = qzn::bench::Clock::now();
        benchmark::DoNotOptimize(qzn::bench::dispatch(*backend, "turn_server_status", json::object()));
        command_times.push_back(qzn::bench::micros_since(start));
        start = qzn::bench::Clock::now();
        benchmark::DoNotOptimize(bare_read());
        raw_times.push_back(qzn::bench::micros_since(start));
    }
    qzn::bench::report_times(state, command_times, raw_times);
    qzn::bench::dispatch(*backend, "turn_server_stop", json::object());
}
BENCHMARK(BM_TurnStatusPoll)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// Wall time of one report; with `wg` it runs `wg show interfaces`, without
// it the spawn fails at once and the link names are read.
void wg_local_status_wall_time(benchmark::State& state, bool with_wg) {
    auto backend = backend_without_database();
    const char* path = std::getenv("PATH");
    const std::string saved = path ? path : "";
    const auto empty = std::filesystem::temp_directory_path() / ("qzn-bench-nowg-" + std::to_string(::getpid()));
    std::filesystem::create_directories(empty);
    if (!with_wg) ::setenv("PATH", empty.c_str(), 1);
    const auto first = qzn::bench::dispatch(*backend, "wg_local_status", json::object());
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = qzn::bench::Clock::now();
        benchmark::DoNotOptimize(qzn::bench::dispatch(*backend, "wg_local_status", json::object()));
        times.push_back(qzn::bench::micros_since(start));
    }
    ::setenv("PATH", saved.c_str(), 1);
    std::filesystem::remove_all(empty);
    state.counters["p50_us"] = qzn::bench::percentile(times, 0.5);
    state.counters["p95_us"] = qzn::bench::percentile(times, 0.95);
    state.counters["installed"] = first["installed"].get<bool>() ? 1 : 0;
}

void BM_WgLocalStatusWithWg(benchmark::State& state) {
    wg_local_status_wall_time(state, true);
}
void BM_WgLocalStatusWithoutWg(benchmark::State& state) {
    wg_local_status_wall_time(state, false);
}
BENCHMARK(BM_WgLocalStatusWithWg)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WgLocalStatusWithoutWg)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace turn_bench
