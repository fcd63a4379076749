// The input idle time read from a private virtual X server.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/idle_time.hpp"
#include "support/xvfb.hpp"

namespace qzn {
namespace {

// Two readings 1100 ms apart must differ by at least 1000 ms. The server is stopped before the
// checks, so the last call names a display that is gone and must throw.
TEST(IdleTime, GrowsWithoutInputOnAVirtualDisplay) {
    const auto [pid, display] = test::start_xvfb();
    ASSERT_GT(pid, 0) << "Xvfb did not start";
    ASSERT_FALSE(display.empty());
    const auto name = ":" + display;
    const auto first = input_idle_milliseconds(name.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const auto later = input_idle_milliseconds(name.c_str());
    test::stop_xvfb(pid);
    EXPECT_GE(later, first + 1000);
    EXPECT_THROW(input_idle_milliseconds(name.c_str()), IdleTimeError);
}

TEST(IdleTime, NoDisplayIsAnError) {
    try {
        input_idle_milliseconds(":9999");
        // FAIL returns from the test, so reaching this line is a failure even though nothing was
        // thrown.
        FAIL() << "a display that does not exist answered";
    } catch (const IdleTimeError& e) {
        EXPECT_STREQ(e.what(), "XOpenDisplay failed");
    }
}

}  // namespace
}  // namespace qzn
