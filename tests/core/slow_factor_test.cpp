#include "support/slow_factor.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qzn {
namespace {

// Four cores' lines (user nice system idle iowait irq softirq steal) after
// the machine-wide one, which never counts.
std::string stat_text(const std::vector<std::string>& cores) {
    std::string text = "cpu  999 0 999 999 0 0 0 0 0 0\n";
    for (std::size_t c = 0; c < cores.size(); ++c) text += "cpu" + std::to_string(c) + " " + cores[c] + " 0 0\n";
    return text + "intr 12345 0 0\nctxt 999\n";
}

TEST(SlowFactor, CountsOnlyTheRunsOwnCores) {
    struct Case {
        const char* what;
        std::vector<bool> own;
        std::vector<std::string> before;
        std::vector<std::string> after;
        double share;
        double factor;
    };
    const std::vector<std::string> start = {"100 0 0 100 0 0 0 0", "100 0 0 100 0 0 0 0", "100 0 0 100 0 0 0 0",
                                            "100 0 0 100 0 0 0 0"};
    const Case cases[] = {
        // The machine's other cores are flat out, the run's own idle.
        {"others busy",
         {true, true, false, false},
         start,
         {"100 0 0 200 0 0 0 0", "100 0 0 200 0 0 0 0", "200 0 0 100 0 0 0 0", "200 0 0 100 0 0 0 0"},
         0.0,
         1.0},
        {"own half busy",
         {true, true, false, false},
         start,
         {"150 0 0 150 0 0 0 0", "150 0 0 150 0 0 0 0", "100 0 0 200 0 0 0 0", "100 0 0 200 0 0 0 0"},
         0.5,
         2.0},
        {"own flat out",
         {true, true, false, false},
         start,
         {"200 0 0 100 0 0 0 0", "150 0 50 100 0 0 0 0", "100 0 0 200 0 0 0 0", "100 0 0 200 0 0 0 0"},
         1.0,
         8.0},
        // A list with a gap: cores 0 and 2.
        {"cores 0 and 2",
         {true, false, true, false},
         start,
         {"175 0 0 125 0 0 0 0", "200 0 0 100 0 0 0 0", "175 0 0 125 0 0 0 0", "200 0 0 100 0 0 0 0"},
         0.75,
         4.0},
        // Waiting on the disk is idle; what the hypervisor took, nice and
        // interrupt time are busy.
        {"iowait idle, nice busy",
         {true, false, false, false},
         start,
         {"100 10 10 150 30 0 0 0", "100 0 0 100 0 0 0 0", "100 0 0 100 0 0 0 0", "100 0 0 100 0 0 0 0"},
         0.2,
         1.3},
        {"steal and interrupts",
         {true, false, false, false},
         start,
         {"100 0 0 140 0 10 10 40", "100 0 0 100 0 0 0 0", "100 0 0 100 0 0 0 0", "100 0 0 100 0 0 0 0"},
         0.6,
         2.5},
        // No tick between the readings reads as quiet.
        {"no time passed", {true, true, true, true}, start, start, 0.0, 1.0},
        // A core beyond the lines (offline) adds nothing.
        {"own core missing",
         {false, false, false, false, true},
         start,
         {"200 0 0 100 0 0 0 0", "200 0 0 100 0 0 0 0", "200 0 0 100 0 0 0 0", "200 0 0 100 0 0 0 0"},
         0.0,
         1.0},
    };
    for (const auto& c : cases) {
        const auto before = test::cpu_ticks(stat_text(c.before), c.own);
        const auto after = test::cpu_ticks(stat_text(c.after), c.own);
        const double share = test::busy_share(before, after);
        EXPECT_NEAR(share, c.share, 1e-9) << c.what;
        EXPECT_DOUBLE_EQ(test::factor_of_share(share), c.factor) << c.what;
    }
}

TEST(SlowFactor, StretchesAsAQueueAndStaysWithinItsBounds) {
    struct Case {
        double share;
        double floor;
        double factor;
    };
    const Case cases[] = {
        {0.0, 1.0, 1.0},   {0.1, 1.0, 1.2}, {0.5, 1.0, 2.0}, {0.8, 1.0, 5.0}, {0.87, 1.0, 7.7},
        {0.875, 1.0, 8.0}, {1.0, 1.0, 8.0}, {0.0, 3.0, 3.0}, {0.5, 2.5, 2.5}, {0.8, 2.5, 5.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(test::factor_of_share(c.share, c.floor), c.factor) << c.share << " over " << c.floor;
    }
}

}  // namespace
}  // namespace qzn
