#pragma once
// How much slower than a quiet machine this run may be: the factor by which
// every wait's budget grows on a slow or loaded machine. A machine whose
// cores each have two runnable tasks gives every one of them about half a
// core, so it is the last minute's run queue per core as the test program
// starts (never below 1, at most 8, so a wedged machine still ends its
// run); QZN_TEST_SLOW (else QZN_E2E_SLOW, the end-to-end runs' own) sets a
// floor, which scripts/test fills with the load it measured as the tests
// began.
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace qzn::test {

// The last minute's run queue per core of this machine (0 where unknown).
inline double load_per_core() {
    double load = 0;
    if (getloadavg(&load, 1) != 1) return 0;
    cpu_set_t cores;
    CPU_ZERO(&cores);
    const int count = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 0;
    return load / std::max(1, count > 0 ? count : static_cast<int>(std::thread::hardware_concurrency()));
}

inline double slow_factor() {
    static const double factor = [] {
        double floor = 1.0;
        for (const char* name : {"QZN_TEST_SLOW", "QZN_E2E_SLOW"}) {
            const char* raw = std::getenv(name);
            if (!raw || !*raw) continue;
            char* end = nullptr;
            const double value = std::strtod(raw, &end);
            if (end != raw && value > 0) {
                floor = std::max(1.0, value);
                break;
            }
        }
        const double measured = std::min(8.0, std::ceil(std::max(1.0, load_per_core()) * 10 - 1e-9) / 10);
        return std::max(floor, measured);
    }();
    return factor;
}

// `budget` on a quiet machine, as this run allows it.
inline std::chrono::milliseconds scaled(std::chrono::milliseconds budget) {
    return std::chrono::milliseconds(static_cast<long long>(static_cast<double>(budget.count()) * slow_factor()));
}

// Asks `done` every `step` until it answers true or `budget` (on a quiet
// machine, as this run allows it) has passed; answers `done`'s last word.
template <typename Done>
bool poll_until(Done done, std::chrono::milliseconds budget,
                std::chrono::milliseconds step = std::chrono::milliseconds(20)) {
    const auto until = std::chrono::steady_clock::now() + scaled(budget);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return done();
        std::this_thread::sleep_for(step);
    }
    return true;
}

}  // namespace qzn::test
