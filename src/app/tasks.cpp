#include "app/tasks.hpp"

#include <cstdio>

#include "schema/bringup.hpp"

namespace qzn {

namespace {

// Their passes are wired as the matchmaking, tournament, match-report,
// looking-for-group, party and remote-play modules land.
constexpr BackgroundLoop kLoops[] = {
    {"pair_solo_queue", std::chrono::seconds(5), "[matchmaking tick]", nullptr},
    {"pair_team_queue", std::chrono::seconds(5), "[mm_teams tick]", nullptr},
    {"tournaments_tick", std::chrono::seconds(30), "[tournaments tick]", nullptr},
    {"sweep_vote_timeouts", std::chrono::seconds(5), "[mm_vote tick]", nullptr},
    {"finalize_expired_reports", std::chrono::seconds(30), "[mm_report tick]", nullptr},
    {"pair_buddy_queue", std::chrono::seconds(5), "[buddy_finder tick]", nullptr},
    {"cleanup_stale_parties", std::chrono::seconds(60), "[parties cleanup tick]", nullptr},
    {"purge_share_audit", std::chrono::seconds(3600), "[audit-cleanup]", nullptr},
};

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

std::vector<std::string_view> loops_not_wired() {
    std::vector<std::string_view> out;
    for (const auto& loop : kLoops) {
        if (!loop.pass) out.push_back(loop.name);
    }
    return out;
}

void BackgroundTasks::start() {
    auto clock = std::make_shared<SteadyTaskClock>();
    for (const auto& loop : kLoops) {
        if (loop.pass) start_loop(loop, clock);
    }
    threads_.emplace_back([&runtime = runtime_](std::stop_token) { startup_schema_task(runtime); });
}

void BackgroundTasks::start_loop(const BackgroundLoop& loop, std::shared_ptr<TaskClock> clock) {
    threads_.emplace_back([this, loop, clock](std::stop_token stop) {
        run_periodic(
            loop.period,
            [&] {
                // A failed pass leaves its line; the loop waits for its next
                // tick.
                try {
                    Ctx ctx(runtime_, loop.name);
                    loop.pass(ctx);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "%.*s %s\n", static_cast<int>(loop.tag.size()), loop.tag.data(), e.what());
                }
            },
            *clock, stop);
    });
}

void BackgroundTasks::stop() {
    for (auto& t : threads_) t.request_stop();
    threads_.clear();
}

void startup_schema_task(Runtime& runtime) {
    try {
        Ctx ctx(runtime, "startup_schema_task");
        ctx.db();
        ensure_schema_all(ctx);
    } catch (...) {
        // Dropped: the first login brings the schema up as well.
    }
}

}  // namespace qzn
