#pragma once
// How much slower than a quiet machine this run may be, for the budgets of
// the tests' waits: QZN_TEST_SLOW (else QZN_E2E_SLOW, the end-to-end runs'
// own; 1 by default, 2 doubles every budget). A wait's budget is what it
// takes on a quiet machine times this factor.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace qzn::test {

inline double slow_factor() {
    for (const char* name : {"QZN_TEST_SLOW", "QZN_E2E_SLOW"}) {
        const char* raw = std::getenv(name);
        if (!raw || !*raw) continue;
        char* end = nullptr;
        const double factor = std::strtod(raw, &end);
        if (end != raw && factor > 0) return std::max(1.0, factor);
    }
    return 1.0;
}

// The budget of a wait of `quiet` on a quiet machine, for this run.
template <typename Rep, typename Period>
std::chrono::milliseconds budget(std::chrono::duration<Rep, Period> quiet) {
    const auto ms = std::chrono::duration_cast<std::chrono::duration<double, std::milli>>(quiet).count();
    return std::chrono::milliseconds(static_cast<std::int64_t>(ms * slow_factor()));
}

}  // namespace qzn::test
