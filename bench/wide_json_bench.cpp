// Reading one wide JSON object, as a call's arguments or a stored record:
// the time grows with the members, not their square. The bridge refuses
// arguments past kMaxJsonMembers members while it reads them through.
#include <benchmark/benchmark.h>

#include <string>

#include "core/json.hpp"
#include "core/records.hpp"
#include "support/wide_json.hpp"

namespace wide_json_bench {

// A record of two fields, the others of the text unknown to it.
struct Named {
    std::string name;
    std::optional<std::string> note;
};
constexpr std::string_view record_name(const Named*) {
    return "Named";
}
template <typename V, typename R>
requires qzn::same_record<R, Named>
void visit(V& v, R& r) {
    v.field("name", r.name);
    v.field("note", r.note);
}

using qzn::test::wide_object;

// Arguments as the bridge reads them: kept up to the bound, then only read.
void BM_ParseWideArguments(benchmark::State& state) {
    const std::string text = wide_object(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(qzn::parse_json(text, qzn::kMaxJsonDepth, qzn::kMaxJsonMembers));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseWideArguments)->Arg(12'500)->Arg(50'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// A document kept whole, every member looked up as it is added.
void BM_ParseWideDocument(benchmark::State& state) {
    const std::string text = wide_object(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(qzn::parse_json(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseWideDocument)->Arg(12'500)->Arg(50'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// A record read strictly: every unknown key is remembered, to refuse it
// when repeated.
void BM_ReadRecordWithUnknownKeys(benchmark::State& state) {
    std::string text = wide_object(static_cast<std::size_t>(state.range(0)));
    text.pop_back();
    text += R"(,"name":"n"})";
    for (auto _ : state) {
        auto read = qzn::read_record<Named>(text);
        if (!read.record) state.SkipWithError(read.error.c_str());
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_ReadRecordWithUnknownKeys)->Arg(12'500)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace wide_json_bench
