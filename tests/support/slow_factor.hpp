#pragma once
// How much slower than a quiet machine this run may be: the factor by which
// every wait's budget grows on a slow or loaded machine. Only the cores this
// program may run on count (its affinity set, as `taskset` leaves it): work
// pinned to the machine's other cores takes nothing from it. Their busy
// share, from the per-core lines of /proc/stat between the program's start
// and its first wait (at least a tenth of a second), gives the factor as a
// queue's waiting time grows with its server's use: 1 / (1 - share), never
// below 1, at most 8 (seven eighths busy and more), so a wedged machine
// still ends its run. QZN_TEST_SLOW (else QZN_E2E_SLOW, the end-to-end runs'
// own) sets a floor, which scripts/test fills with the factor it measured
// (scripts/lib/slow.sh) as the tests began.
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qzn::test {

// Clock ticks of a set of cores: busy (user, nice, system, interrupts and
// what the hypervisor took) and in all (waiting on the disk is idle).
struct CpuTicks {
    unsigned long long busy = 0;
    unsigned long long total = 0;
};

// The ticks of the cores `own` names (`own[n]` for core n) in a /proc/stat
// text.
inline CpuTicks cpu_ticks(const std::string& stat, const std::vector<bool>& own) {
    CpuTicks ticks;
    std::istringstream lines(stat);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("cpu", 0) != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
        std::istringstream fields(line.substr(3));
        std::size_t core = 0;
        unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
        if (!(fields >> core >> user >> nice >> system >> idle >> iowait >> irq >> softirq)) continue;
        fields >> steal;
        if (core >= own.size() || !own[core]) continue;
        const unsigned long long busy = user + nice + system + irq + softirq + steal;
        ticks.busy += busy;
        ticks.total += busy + idle + iowait;
    }
    return ticks;
}

// The busy share (0 to 1) between two readings; 0 where no time passed.
inline double busy_share(CpuTicks before, CpuTicks after) {
    if (after.total <= before.total || after.busy < before.busy) return 0;
    return std::min(1.0,
                    static_cast<double>(after.busy - before.busy) / static_cast<double>(after.total - before.total));
}

// The factor of a busy share over the floor `floor`: one decimal, rounded up.
inline double factor_of_share(double share, double floor = 1.0) {
    const double stretched = share >= 0.875 ? 8.0 : 1.0 / (1.0 - std::max(0.0, share));
    const double factor = std::clamp(std::ceil(stretched * 10 - 1e-9) / 10, 1.0, 8.0);
    return std::max(floor, factor);
}

// The ticks of this program's own cores now.
inline CpuTicks own_cpu_ticks() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) != 0) return {};
    std::vector<bool> own(CPU_SETSIZE, false);
    for (int c = 0; c < CPU_SETSIZE; ++c) own[c] = CPU_ISSET(c, &cores);
    std::ifstream file("/proc/stat");
    std::stringstream text;
    text << file.rdbuf();
    return cpu_ticks(text.str(), own);
}

// The reading as the program starts, which its first wait compares with.
struct StartReading {
    std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now();
    CpuTicks ticks = own_cpu_ticks();
};
inline const StartReading start_reading{};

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
        // Clock ticks are a hundredth of a second: a shorter window reads
        // too few of them.
        const auto window = start_reading.at + std::chrono::milliseconds(100);
        if (std::chrono::steady_clock::now() < window) std::this_thread::sleep_until(window);
        return factor_of_share(busy_share(start_reading.ticks, own_cpu_ticks()), floor);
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
