// A pass of batches under a lease (the posts' fold, the fills): a client
// that stops mid-pass ends the batch it is in and gives the lease back, so
// that another client takes the work on within seconds, never while the
// first one still runs a batch.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/leases.hpp"
#include "support/call.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

using test::BackendTest;

class LeasesTest : public BackendTest {};

TEST_F(LeasesTest, AClientStoppedMidPassHandsItsLeasedWorkOnAtOnce) {
    constexpr std::string_view kName = "search_post_fold";
    const std::string url = database().url();
    Backend other([url] { return url; }, 1);
    std::atomic<int> batches{0};
    std::atomic<bool> in_batch{false};
    std::atomic<bool> overlapped{false};
    // The first client's loop: batches of a fifth of a second for a pass far
    // longer than the test waits.
    std::jthread first([&](std::stop_token stop) {
        LoopStop::current = stop;
        run_batches_under_lease(*backend_->runtime.pool.get(), kName, std::chrono::seconds(120),
                                std::chrono::seconds(600), [&] {
                                    in_batch = true;
                                    ++batches;
                                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                                    in_batch = false;
                                    return true;
                                });
    });
    ASSERT_TRUE(test::poll_until([&] { return batches.load() >= 2; }, std::chrono::milliseconds(5000)));
    EXPECT_FALSE(Lease::try_take(*other.runtime.pool.get(), kName, std::chrono::seconds(120)));
    EXPECT_EQ(held_leases(), 1);
    const auto stopped = std::chrono::steady_clock::now();
    first.request_stop();
    // The second client's pass: it takes the lease once the first one gave
    // it back, and never while a batch of the first one runs.
    std::optional<Lease> taken;
    ASSERT_TRUE(test::poll_until(
        [&] {
            taken = Lease::try_take(*other.runtime.pool.get(), kName, std::chrono::seconds(120));
            if (taken && in_batch) overlapped = true;
            return taken.has_value();
        },
        std::chrono::milliseconds(2000)));
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, test::scaled(std::chrono::milliseconds(2000)));
    EXPECT_FALSE(overlapped);
    first.join();
    EXPECT_EQ(held_leases(), 1);  // the second client's
    taken.reset();
    EXPECT_EQ(held_leases(), 0);
    wait_for_leases_given_back(std::chrono::milliseconds(10));
}

}  // namespace
}  // namespace qzn
