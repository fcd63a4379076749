#pragma once
// Wakes this client's background-loop turn keeper when a command just added
// work for a loop (a queue entry): the keeper then claims that loop's turn at
// once instead of after the back-off an idle database gives it.
#include <functional>
#include <memory>
#include <mutex>

#include "core/ctx.hpp"
#include "core/runtime.hpp"

namespace qzn {

// A process-wide state, registered by the turn keeper while it runs. Safe
// from any thread.
class LoopWakeup {
public:
    void notify() {
        std::lock_guard lock(mutex_);
        if (wake_) wake_();
    }
    void set(std::function<void()> wake) {
        std::lock_guard lock(mutex_);
        wake_ = std::move(wake);
    }

private:
    std::mutex mutex_;
    std::function<void()> wake_;
};

// Called by a command after it committed new work for a loop; does nothing
// while no keeper runs.
inline void notify_loop_work(Ctx& ctx) {
    if (auto wakeup = ctx.runtime().states.find<LoopWakeup>()) wakeup->notify();
}

}  // namespace qzn
