// The benchmark program's entry: every benchmark of bench/ is linked into
// this one program; --benchmark_filter picks the ones to run.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
