// Dispatch look-up over every registered name, a trivial synchronous
// command through the whole dispatcher, and one command with a session,
// two arguments and a two-field reply bound both ways (reading its own
// arguments and building its JSON, or bound with records).
#include <benchmark/benchmark.h>

#include "app/startup.hpp"
#include "core/binding.hpp"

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

struct CountRequest {
    std::string group_id;
    std::int32_t count = 0;
};
constexpr std::string_view record_name(const CountRequest*) {
    return "CountRequest";
}
template <typename V, typename R>
requires qzn::same_record<R, CountRequest>
void visit(V& v, R& r) {
    v.field("groupId", r.group_id);
    v.field("count", r.count);
}
struct CountReply {
    std::string group_id;
    std::int32_t count = 0;
};
constexpr std::string_view record_name(const CountReply*) {
    return "CountReply";
}
template <typename V, typename R>
requires qzn::same_record<R, CountReply>
void visit(V& v, R& r) {
    v.field("groupId", r.group_id);
    v.field("count", r.count);
}

qzn::json count_plain(qzn::Ctx& ctx, const qzn::Args& a) {
    qzn::require_session(ctx, a);
    const auto group = a.str("groupId");
    const auto count = a.i32("count");
    return qzn::json{{"groupId", group}, {"count", count + 1}};
}

CountReply count_with_records(qzn::Ctx&, const qzn::Caller&, const CountRequest& r) {
    return CountReply{r.group_id, r.count + 1};
}

void run_count(benchmark::State& state, const qzn::BoundCommand& command) {
    qzn::Backend backend([] { return std::string(); }, 1);
    qzn::insert_session(*backend.runtime.states.find<qzn::SessionState>(), "tok", 7, "kai");
    const auto payload = qzn::Payload::from_json({{"token", "tok"}, {"groupId", "g"}, {"count", 4}});
    for (auto _ : state) {
        auto reply = qzn::run_handler(backend.runtime, "ws_send", command, payload);
        benchmark::DoNotOptimize(reply.body);
    }
}

void BM_SessionCommandPlain(benchmark::State& state) {
    run_count(state, qzn::BoundCommand(count_plain));
}
BENCHMARK(BM_SessionCommandPlain);

void BM_SessionCommandWithRecords(benchmark::State& state) {
    run_count(state, qzn::BoundCommand(qzn::bind<count_with_records>(), qzn::Needs::Session));
}
BENCHMARK(BM_SessionCommandWithRecords);

}  // namespace dispatch_bench
