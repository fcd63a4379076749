#pragma once
// The background tasks every client runs against the shared database: the
// periodic loops and the one-off schema bring-up. A loop's first tick comes
// at once (or one period after start, for the loops that say so); ticks are
// scheduled every period from the first one, so a pass that overruns is
// followed at once by the ticks it missed, back to back.
#include <atomic>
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
    // Waits until `deadline`, a wake() or a stop request; false when stopped.
    virtual bool sleep_until(time_point deadline, std::stop_token stop) = 0;
    // Ends the current sleep early, or the next one at once.
    virtual void wake() {}
};

class SteadyTaskClock : public TaskClock {
public:
    time_point now() override { return std::chrono::steady_clock::now(); }
    bool sleep_until(time_point deadline, std::stop_token stop) override;
    void wake() override;

private:
    std::mutex mutex_;
    std::condition_variable_any cv_;
    bool woken_ = false;
};

// When a loop's first pass comes: at once, or one period after start (the
// timer's first tick then passes without work).
enum class FirstTick { AtOnce, AfterOnePeriod };

// Runs `pass` at every tick of a periodic timer until a stop request: the
// first tick at once (or one period after start), the next ones every
// `period` after it; ticks already due when a pass ends run at once.
void run_periodic(std::chrono::milliseconds period, const std::function<void()>& pass, TaskClock& clock,
                  std::stop_token stop, FirstTick first = FirstTick::AtOnce);

// One loop of the table: its name (bound to the owning module's pass at
// start-up), its period, the tag of its failure lines and when its first
// pass comes.
struct BackgroundLoop {
    std::string_view name;
    std::chrono::seconds period;
    std::string_view tag;
    FirstTick first = FirstTick::AtOnce;
};

// The loops in their start order.
std::span<const BackgroundLoop> background_loops();
// Their names, in the same order (what the module descriptors bind).
std::span<const std::string_view> background_loop_names();

// Every client runs the loops, but each one works on the shared database:
// one pass per period across all clients. Each loop has a turn row in
// `background_task_turns` (name, `next_due_at`). A client claims a due turn
// with a conditional UPDATE that moves `next_due_at` a period past the turn
// it took, and only the client whose UPDATE changed the row runs the pass.
// `claim_loop_turn` does it for one loop (a read of the row by its primary
// key, then the UPDATE when due; the first client to find no row creates it
// and runs); the running client claims all its loops at once (see
// `claim_due_turns`).
//
// A turn found long overdue (no client ran for a while) moves to a period from
// now less a small slack (a tenth of the period, at most 2 s), so that a lone
// client whose timer fires a few milliseconds early still gets its turn.
bool claim_loop_turn(Ctx& ctx, std::string_view loop, std::chrono::seconds period);
// The running client claims every due loop at once instead: makes the turn
// rows of `loops` that do not exist yet (due at once), then, at each wake,
// one conditional UPDATE over the loops whose own tick has come moves every
// due turn a period on and marks it with the claim's `token`; the loops
// whose rows it changed are this client's turns (a second statement reads
// them only when it took some but not all). A claim lost to another node of
// a cluster counts as a turn not taken, without a warning. `work`, parallel
// to `due` (or empty), holds each loop's work condition: a loop whose
// condition is false keeps its turn due and untaken.
void create_loop_turns(Ctx& ctx, std::span<const BackgroundLoop> loops);
std::vector<std::string_view> claim_due_turns(Ctx& ctx, std::span<const BackgroundLoop> due, std::string_view token,
                                              std::span<const std::string_view> work = {});
// The slack above, for a period.
std::chrono::milliseconds loop_turn_slack(std::chrono::seconds period);

// When a client's turn keeper claims which loops. A loop whose last claim
// took its turn is busy: it is claimed again at its own next tick. A loop
// whose last claim did not take it (nothing to do, or another client runs
// it) is quiet: the quiet loops are claimed together, later and later (a
// random delay between half and all of a back-off that doubles from half
// the shortest period up to `quiet_bound`), and along with any claim made
// for a busy loop. So an idle client claims about once a `quiet_bound`,
// whatever its loops' periods. Work added by this client (`nudge`) makes
// the loops that wait for work busy and due at once.
class TurnPace {
public:
    using time_point = TaskClock::time_point;
    // `waits_for_work[i]`: loop i has a work condition.
    TurnPace(std::span<const BackgroundLoop> loops, std::vector<bool> waits_for_work,
             std::chrono::milliseconds quiet_bound, time_point start);
    // The loops to claim at `now` (their indices), empty when none is due.
    std::vector<std::size_t> due(time_point now);
    // The claim of `claimed` (as `due` gave it) at `now` took the turns of
    // the loops whose `won` is set (parallel to `claimed`).
    void claimed(time_point now, std::span<const std::size_t> claimed, const std::vector<bool>& won);
    void nudge(time_point now);
    // When the next claim comes.
    time_point next_wake() const;

private:
    struct Loop {
        std::chrono::milliseconds period;
        bool waits_for_work;
        time_point next_tick;
        bool busy = true;
    };
    std::vector<Loop> loops_;
    std::chrono::milliseconds shortest_;
    std::chrono::milliseconds quiet_bound_;
    std::chrono::milliseconds backoff_{0};
    time_point quiet_at_;
    std::chrono::milliseconds jitter_{0};
};

// The longest wait of an idle client's claims: a minute, the period of the
// slowest loops that wait for work (the account upkeep, the parties'
// clean-up). Work that no wake of this client announces (a ban ending, a new
// day, work queued by a client that stopped since) is taken within it.
inline constexpr std::chrono::seconds kQuietClaimBound{60};

// The tasks of one running client; stopping (or destroying) it ends them.
class BackgroundTasks {
public:
    // `passes` is parallel to the loop table; a null pass is a loop whose
    // module is not built yet. `work` (parallel too, or empty) holds the
    // loops' work conditions; each applies once the loop's first pass here
    // went through (that pass makes the tables it reads).
    BackgroundTasks(Runtime& runtime, std::span<const LoopPassFn> passes, std::span<const std::string_view> work = {});
    ~BackgroundTasks();

    // Starts the loops that have a pass under one turn keeper, then the
    // schema task.
    void start();
    // Starts one loop on its own thread.
    void start_loop(const BackgroundLoop& loop, LoopPassFn pass, std::shared_ptr<TaskClock> clock);
    // Asks every loop to end, without waiting: a pass ends after the batch
    // it is in (see `LoopStop`).
    void request_stop();
    void stop();
    // Waits until the schema task started by `start` has brought the schema
    // up or failed to: a call sent after it finds the bring-up done (or
    // fails at once with its cause) instead of waiting behind it.
    void wait_for_bring_up();

private:
    struct LoopRunner;
    void keep_turns(TaskClock& clock, std::stop_token stop);
    void brought_up();

    Runtime& runtime_;
    std::span<const LoopPassFn> passes_;
    std::span<const std::string_view> work_;
    std::vector<std::unique_ptr<LoopRunner>> runners_;
    std::vector<std::jthread> threads_;
    std::atomic<bool> brought_up_{false};
};

// The one-off bring-up of the shared schema: takes the pool and runs the
// bring-up; a failure leaves one log line (login and registration bring the
// schema up too).
void startup_schema_task(Runtime& runtime);

}  // namespace qzn
