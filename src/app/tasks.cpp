#include "app/tasks.hpp"

#include "core/db_steps.hpp"
#include "core/log.hpp"
#include "core/random.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"tasks"};

// Their passes are bound from the matchmaking, tournament, match-report,
// looking-for-group, party and remote-play modules as they land.
constexpr BackgroundLoop kLoops[] = {
    {"pair_solo_queue", std::chrono::seconds(5), "matchmaking tick"},
    {"pair_team_queue", std::chrono::seconds(5), "mm_teams tick"},
    {"tournaments_tick", std::chrono::seconds(30), "tournaments tick"},
    {"sweep_vote_timeouts", std::chrono::seconds(5), "mm_vote tick"},
    {"finalize_expired_reports", std::chrono::seconds(30), "mm_report tick"},
    {"pair_buddy_queue", std::chrono::seconds(5), "buddy_finder tick"},
    {"cleanup_stale_parties", std::chrono::seconds(60), "parties cleanup tick"},
    {"purge_share_audit", std::chrono::seconds(3600), "audit-cleanup"},
};

constexpr std::string_view kLoopNames[] = {
    kLoops[0].name, kLoops[1].name, kLoops[2].name, kLoops[3].name,
    kLoops[4].name, kLoops[5].name, kLoops[6].name, kLoops[7].name,
};
static_assert(std::size(kLoopNames) == std::size(kLoops));

constexpr std::string_view kCreateLeases =
    "CREATE TABLE IF NOT EXISTS `background_task_leases` ("
    "`name` VARCHAR(64) NOT NULL, "
    "`holder` CHAR(32) NOT NULL, "
    "`expires_at` DATETIME(3) NOT NULL, "
    "PRIMARY KEY (`name`)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci";

// Takes a free or expired lease, or renews our own; a lease held by another
// client stays as it is. MariaDB applies the assignments left to right, so
// the second one sees the holder the first one chose. The affected-row
// count is 1 (taken) or 2 (renewed) for us and 0 when another holds it.
constexpr std::string_view kTakeLease =
    "INSERT INTO background_task_leases (name, holder, expires_at) VALUES (?, ?, NOW(3) + INTERVAL ? SECOND) "
    "ON DUPLICATE KEY UPDATE "
    "holder = IF(holder = VALUES(holder) OR expires_at < NOW(3), VALUES(holder), holder), "
    "expires_at = IF(holder = VALUES(holder), VALUES(expires_at), expires_at)";

// This process's holder name for the lease rows.
const std::string& instance_id() {
    static const std::string id = hex_encode(secure_random_bytes(16));
    return id;
}

}  // namespace

bool SteadyTaskClock::sleep_until(time_point deadline, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    cv_.wait_until(lock, stop, deadline, [] { return false; });
    return !stop.stop_requested();
}

void run_periodic(std::chrono::milliseconds period, const std::function<void()>& pass, TaskClock& clock,
                  std::stop_token stop) {
    auto next = clock.now();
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

bool take_loop_lease(Ctx& ctx, std::string_view loop, std::chrono::seconds period) {
    ensure_once(ctx, "background_task_leases", [&] {
        auto conn = ctx.db().acquire();
        db_step("leases ensure_schema", [&] { return conn->exec_text(kCreateLeases); });
    });
    const auto hold = std::max<std::int64_t>(15, 3 * period.count());
    auto result = db_step("lease", [&] { return ctx.db().exec(kTakeLease, loop, instance_id(), hold); });
    return result.affected_rows > 0;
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
                    if (take_loop_lease(ctx, loop.name, loop.period)) pass(ctx);
                });
            },
            *clock, stop);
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
