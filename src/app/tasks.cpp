#include "app/tasks.hpp"

#include <algorithm>

#include "core/db_steps.hpp"
#include "core/log.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"tasks"};

// Their passes are bound from the matchmaking, tournament, match-report,
// looking-for-group, party and remote-play modules as they land.
constexpr BackgroundLoop kLoops[] = {
    {"pair_solo_queue", std::chrono::seconds(5), "matchmaking tick", FirstTick::AfterOnePeriod},
    {"pair_team_queue", std::chrono::seconds(5), "mm_teams tick", FirstTick::AfterOnePeriod},
    {"tournaments_tick", std::chrono::seconds(30), "tournaments tick", FirstTick::AfterOnePeriod},
    {"sweep_vote_timeouts", std::chrono::seconds(5), "mm_vote tick", FirstTick::AfterOnePeriod},
    {"finalize_expired_reports", std::chrono::seconds(30), "mm_report tick", FirstTick::AfterOnePeriod},
    {"pair_buddy_queue", std::chrono::seconds(5), "buddy_finder tick", FirstTick::AfterOnePeriod},
    {"cleanup_stale_parties", std::chrono::seconds(60), "parties cleanup tick", FirstTick::AfterOnePeriod},
    {"purge_share_audit", std::chrono::seconds(3600), "audit-cleanup"},
};

constexpr std::string_view kLoopNames[] = {
    kLoops[0].name, kLoops[1].name, kLoops[2].name, kLoops[3].name,
    kLoops[4].name, kLoops[5].name, kLoops[6].name, kLoops[7].name,
};
static_assert(std::size(kLoopNames) == std::size(kLoops));

constexpr std::string_view kCreateTurns =
    "CREATE TABLE IF NOT EXISTS `background_task_turns` ("
    "`name` VARCHAR(64) NOT NULL, "
    "`next_due_at` DATETIME(3) NOT NULL, "
    "PRIMARY KEY (`name`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

// The one read of a tick: is the turn due by the database's clock?
constexpr std::string_view kTurnDue = "SELECT next_due_at <= NOW(3) AS due FROM background_task_turns WHERE name = ?";
// Claims a due turn; of the clients racing for it, one changes the row. The
// next turn keeps the schedule of the last one (a period after it), so many
// clients give exactly one pass per period; after a pause with no client it
// starts again from now.
constexpr std::string_view kClaimTurn =
    "UPDATE background_task_turns SET next_due_at = GREATEST(next_due_at + INTERVAL ? MICROSECOND, NOW(3) + "
    "INTERVAL ? MICROSECOND) WHERE name = ? AND next_due_at <= NOW(3)";
// The first turn of a loop that never ran anywhere; the client that writes
// the row takes that turn.
constexpr std::string_view kFirstTurn =
    "INSERT IGNORE INTO background_task_turns (name, next_due_at) VALUES (?, NOW(3) + INTERVAL ? MICROSECOND)";

}  // namespace

bool SteadyTaskClock::sleep_until(time_point deadline, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    cv_.wait_until(lock, stop, deadline, [] { return false; });
    return !stop.stop_requested();
}

void run_periodic(std::chrono::milliseconds period, const std::function<void()>& pass, TaskClock& clock,
                  std::stop_token stop, FirstTick first) {
    auto next = clock.now();
    if (first == FirstTick::AfterOnePeriod) next += period;
    while (clock.sleep_until(next, stop)) {
        pass();
        // Scheduled from the first tick, not from the end of the pass: a
        // deadline already in the past completes at once.
        next += period;
    }
}

std::span<const BackgroundLoop> background_loops() {
    return kLoops;
}

std::span<const std::string_view> background_loop_names() {
    return kLoopNames;
}

std::chrono::milliseconds loop_turn_slack(std::chrono::seconds period) {
    return std::min<std::chrono::milliseconds>(std::chrono::milliseconds(period) / 10, std::chrono::seconds(2));
}

bool claim_loop_turn(Ctx& ctx, std::string_view loop, std::chrono::seconds period) {
    ensure_once(ctx, "background_task_turns", [&] {
        auto conn = ctx.db().acquire();
        db_step("turns ensure_schema", [&] { return conn->exec_text(kCreateTurns); });
    });
    const std::int64_t period_us = std::chrono::duration_cast<std::chrono::microseconds>(period).count();
    const std::int64_t ahead_us =
        std::chrono::duration_cast<std::chrono::microseconds>(period - loop_turn_slack(period)).count();
    auto conn = db_step("turn", [&] { return ctx.db().acquire(); });
    auto due = db_step("turn", [&] { return conn->query_one(kTurnDue, loop); });
    if (!due) return db_step("turn", [&] { return conn->exec(kFirstTurn, loop, ahead_us); }).affected_rows == 1;
    if (due->i64(0) == 0) return false;
    return db_step("turn", [&] { return conn->exec(kClaimTurn, period_us, ahead_us, loop); }).affected_rows == 1;
}

void BackgroundTasks::start() {
    auto clock = std::make_shared<SteadyTaskClock>();
    for (std::size_t i = 0; i < std::size(kLoops) && i < passes_.size(); ++i) {
        if (passes_[i]) start_loop(kLoops[i], passes_[i], clock);
    }
    threads_.emplace_back([&runtime = runtime_](std::stop_token) { startup_schema_task(runtime); });
}

void BackgroundTasks::start_loop(const BackgroundLoop& loop, LoopPassFn pass, std::shared_ptr<TaskClock> clock) {
    threads_.emplace_back([this, loop, pass, clock](std::stop_token stop) {
        const Logger log{loop.tag};
        run_periodic(
            loop.period,
            [&] {
                // A failed pass leaves its line; the loop waits for its next
                // tick.
                best_effort(log, "", [&] {
                    Ctx ctx(runtime_, loop.name);
                    if (claim_loop_turn(ctx, loop.name, loop.period)) pass(ctx);
                });
            },
            *clock, stop, loop.first);
    });
}

void BackgroundTasks::stop() {
    for (auto& t : threads_) t.request_stop();
    threads_.clear();
}

void startup_schema_task(Runtime& runtime) {
    best_effort(kLog, "startup schema", [&] {
        Ctx ctx(runtime, "startup_schema_task");
        ctx.require_db();
        if (runtime.upkeep.ensure_schema) runtime.upkeep.ensure_schema(ctx);
    });
}

}  // namespace qzn
