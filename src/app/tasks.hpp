#pragma once
// The background tasks every client runs against the shared database: eight
// periodic loops and the one-off schema bring-up. A loop's first tick comes
// at once; ticks are scheduled every period from the first one, so a pass
// that overruns is followed at once by the ticks it missed, back to back.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string_view>
#include <thread>
#include <vector>

#include "core/ctx.hpp"

namespace qzn {

// The clock the loops wait on; tests drive a fake one.
class TaskClock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    virtual ~TaskClock() = default;
    virtual time_point now() = 0;
    // Waits until `deadline` or a stop request; false when stopped.
    virtual bool sleep_until(time_point deadline, std::stop_token stop) = 0;
};

class SteadyTaskClock : public TaskClock {
public:
    time_point now() override { return std::chrono::steady_clock::now(); }
    bool sleep_until(time_point deadline, std::stop_token stop) override;

private:
    std::mutex mutex_;
    std::condition_variable_any cv_;
};

// Runs `pass` at every tick of a periodic timer until a stop request: the
// first tick at once, the next ones every `period` after it; ticks already
// due when a pass ends run at once.
void run_periodic(std::chrono::milliseconds period, const std::function<void()>& pass, TaskClock& clock,
                  std::stop_token stop);

// One pass of a loop: takes the pool, ensures its tables, does its work;
// throws with the failing step's text.
using LoopPass = void (*)(Ctx& ctx);

struct BackgroundLoop {
    std::string_view name;
    std::chrono::seconds period;
    std::string_view tag;  // the prefix of its failure line
    LoopPass pass;         // nullptr until the owning module provides it
};

// The eight loops in their start order.
std::span<const BackgroundLoop> background_loops();

// The names of the loops whose pass is not provided yet.
std::vector<std::string_view> loops_not_wired();

// The tasks of one running client; stopping (or destroying) it ends them.
class BackgroundTasks {
public:
    explicit BackgroundTasks(Runtime& runtime) : runtime_(runtime) {}
    ~BackgroundTasks() { stop(); }

    // Starts the loops that have a pass, then the schema task.
    void start();
    // Starts one loop on its own thread.
    void start_loop(const BackgroundLoop& loop, std::shared_ptr<TaskClock> clock);
    void stop();

private:
    Runtime& runtime_;
    std::vector<std::jthread> threads_;
};

// The one-off bring-up of the shared schema: takes the pool and runs
// `ensure_schema_all`; every failure is dropped without a line (login and
// registration bring the schema up too).
void startup_schema_task(Runtime& runtime);

}  // namespace qzn
