// Dispatch look-up over every registered name, and a trivial synchronous
// command through the whole dispatcher.
#include <benchmark/benchmark.h>

#include "app/startup.hpp"

namespace dispatch_bench {

void BM_FindEveryCommand(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& entry : qzn::kRegistry) benchmark::DoNotOptimize(qzn::find_command(entry.name));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(qzn::kCommandCount));
}
BENCHMARK(BM_FindEveryCommand);

void BM_FindUnknown(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(qzn::find_command("party_share_kill_switch_statux"));
}
BENCHMARK(BM_FindUnknown);

void BM_GreetThroughDispatcher(benchmark::State& state) {
    qzn::Backend backend([] { return std::string(); }, 1);
    for (auto _ : state) {
        qzn::CommandCall call{"greet", qzn::Payload::from_json({{"name", "Ana"}}),
                              [](qzn::Reply r) { benchmark::DoNotOptimize(r.body); }};
        backend.dispatcher.invoke_handler(std::move(call));
    }
}
BENCHMARK(BM_GreetThroughDispatcher);

}  // namespace dispatch_bench
