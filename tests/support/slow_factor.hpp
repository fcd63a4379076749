#pragma once
// How much slower than a quiet machine this run may be: QZN_TEST_SLOW (else
// QZN_E2E_SLOW, the end-to-end runs' own; 1 by default), the factor by which
// every wait's budget grows on a slow or loaded machine.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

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
