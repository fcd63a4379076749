#pragma once
// Several clients ticking one background loop at the same moment, as every
// running client does against the shared database.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "app/startup.hpp"
#include "app/tasks.hpp"
#include "support/seed.hpp"

namespace qzn::test {

// A loop clock whose time moves straight to each deadline asked for, for a
// fixed number of waits.
class SkippingClock : public TaskClock {
public:
    explicit SkippingClock(int waits) : waits_(waits) {}
    time_point now() override { return now_; }
    bool sleep_until(time_point deadline, std::stop_token) override {
        now_ = std::max(now_, deadline);
        return waits_-- > 0;
    }
    const time_point start{std::chrono::hours(1)};

private:
    int waits_;
    time_point now_ = start;
};

// Each client ticks `loop` `ticks_per_client` times at once; a tick that
// takes the turn runs `pass`. Answers how many passes ran.
inline int passes_of_ticks_together(std::vector<std::unique_ptr<Backend>>& clients, std::string_view loop,
                                    std::chrono::seconds period, int ticks_per_client, LoopPassFn pass) {
    std::atomic<int> passes{0};
    std::vector<std::jthread> ticks;
    for (auto& client : clients) {
        for (int t = 0; t < ticks_per_client; ++t) {
            ticks.emplace_back([&, b = client.get()] {
                auto ctx = routine_ctx(*b);
                if (!claim_loop_turn(ctx, loop, period)) return;
                ++passes;
                pass(ctx);
            });
        }
    }
    ticks.clear();  // joins
    return passes.load();
}

}  // namespace qzn::test
