// A crash leaves its signal and its frames on the error output, and the
// process still ends by that signal.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/crash_report.hpp"

namespace qzn::platform {
namespace {

[[gnu::noinline]] void crash_by(int sig) {
    std::raise(sig);
}

TEST(CrashReportDeathTest, ACrashLeavesItsSignalAndFramesThenEndsByIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        int sig;
        const char* report;
    };
    for (const auto& c : {Case{SIGSEGV, "\\[crash\\] signal 11 \\(SIGSEGV\\) in thread [0-9]+"},
                          Case{SIGABRT, "\\[crash\\] signal 6 \\(SIGABRT\\) in thread [0-9]+"}}) {
        // The frames follow, each line tagged, the test's own program among them.
        const std::string pattern = std::string(c.report) + "\n(\\[crash\\]   [^\n]*\n)+";
        EXPECT_EXIT(
            {
                report_crashes();
                crash_by(c.sig);
            },
            testing::KilledBySignal(c.sig), pattern);
    }
}

}  // namespace
}  // namespace qzn::platform
