#include "app/tasks.hpp"

#include <algorithm>
#include <atomic>

#include "core/random.hpp"

#include "core/client_releases.hpp"
#include "core/db_steps.hpp"
#include "core/leases.hpp"
#include "core/loop_wakeup.hpp"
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
    {"fill_search_index", std::chrono::seconds(10), "search index fill"},
    {"drain_search_late_posts", std::chrono::seconds(10), "search late posts"},
    {"fill_search_short_pieces", std::chrono::seconds(10), "search short pieces"},
    {"fold_search_names", std::chrono::seconds(10), "search names fold"},
    {"fold_search_post_lists", std::chrono::seconds(10), "search post fold"},
    {"fill_group_member_counts", std::chrono::seconds(10), "member count fill"},
    {"fill_feed_relations", std::chrono::seconds(10), "feed relations fill"},
    {"fill_feed_order", std::chrono::seconds(10), "feed order fill"},
    // The look-up columns of the core tables, on rows written before their
    // triggers.
    {"fill_derived_columns", std::chrono::seconds(10), "derived columns fill"},
    // The accounts' identity keys, on rows written around this release: a
    // turn of its own, which no older release takes (they claim the one
    // above every 10 s and key nothing), short so that such a row is keyed
    // within seconds.
    {"fill_identity_keys", std::chrono::seconds(2), "identity keys fill"},
    // The clients that claim turns and name no release (see
    // client_releases.hpp).
    {"census_turn_holders", std::chrono::seconds(10), "turn holders census"},
    // The platform's upkeep, off the users' calls: expired bans and the
    // daily trust, the daily gems, the accounts being deleted. Each pass
    // does a few seconds of batches; the next one goes on from there.
    {"account_upkeep", std::chrono::seconds(60), "account upkeep"},
    {"grant_daily_gems", std::chrono::seconds(10), "daily gems"},
    {"purge_deleted_accounts", std::chrono::seconds(5), "account deletion"},
    {"drain_group_deletions", std::chrono::seconds(5), "group deletion"},
    {"drain_deleted_group_parties", std::chrono::seconds(5), "deleted groups' parties"},
    {"fold_group_member_counts", std::chrono::seconds(5), "member count fold"},
};

constexpr std::string_view kLoopNames[] = {
    kLoops[0].name,  kLoops[1].name,  kLoops[2].name,  kLoops[3].name,  kLoops[4].name,
    kLoops[5].name,  kLoops[6].name,  kLoops[7].name,  kLoops[8].name,  kLoops[9].name,
    kLoops[10].name, kLoops[11].name, kLoops[12].name, kLoops[13].name, kLoops[14].name,
    kLoops[15].name, kLoops[16].name, kLoops[17].name, kLoops[18].name, kLoops[19].name,
    kLoops[20].name, kLoops[21].name, kLoops[22].name, kLoops[23].name, kLoops[24].name,
};
static_assert(std::size(kLoopNames) == std::size(kLoops));

constexpr std::string_view kCreateTurns =
    "CREATE TABLE IF NOT EXISTS `background_task_turns` ("
    "`name` VARCHAR(64) NOT NULL, "
    "`next_due_at` DATETIME(3) NOT NULL, "
    "`claimed_by` VARCHAR(40) NULL, "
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

// The names of the turns a batched claim took, when it took only some.
constexpr std::string_view kClaimedTurns = "SELECT name FROM background_task_turns WHERE claimed_by = ?";

// A turn claim that lost to another client's on another node of a cluster
// (its write set failed certification): the turn is taken, which is what
// losing means. Any other failure is the claim's failure.
template <typename Fn>
auto claim_step(Fn&& fn, decltype(fn()) lost) -> decltype(fn()) {
    try {
        return fn();
    } catch (const db::DbError& e) {
        if (e.is_conflict()) return lost;
        kLog.warn("turn: {}", e.cause());
        fail("turn: {}", e.what());
    }
}

void ensure_turns_table(Ctx& ctx) {
    ensure_once(ctx, "background_task_turns", [&] {
        auto conn = ctx.db().acquire();
        db_step("turns ensure_schema", [&] { return exec_schema_change(*conn, kCreateTurns); });
        add_missing_column(*conn, "background_task_turns", "claimed_by", "VARCHAR(40) NULL");
    });
}

std::int64_t micros(std::chrono::milliseconds d) {
    return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
}

// "UPDATE ... SET next_due_at = GREATEST(next_due_at + INTERVAL CASE name
// WHEN ? THEN ? ... END MICROSECOND, ...)": one claim over `count` loops, its
// shape fixed by the count and the work conditions (fixed texts of the
// modules, one per loop or empty). A loop with a condition is taken only
// while it holds.
std::string batched_claim_sql(std::size_t count, std::span<const std::string_view> work) {
    std::string period_case = "CASE name";
    std::string ahead_case = "CASE name";
    for (std::size_t i = 0; i < count; ++i) {
        period_case += " WHEN ? THEN ?";
        ahead_case += " WHEN ? THEN ?";
    }
    period_case += " END";
    ahead_case += " END";
    std::string work_case;
    for (const auto condition : work) {
        if (!condition.empty()) work_case += fmt::format(" WHEN ? THEN ({})", condition);
    }
    if (!work_case.empty()) work_case = fmt::format(" AND CASE name{} ELSE 1 END", work_case);
    return fmt::format(
        "UPDATE background_task_turns SET next_due_at = GREATEST(next_due_at + INTERVAL ({}) MICROSECOND, NOW(3) + "
        "INTERVAL ({}) MICROSECOND), claimed_by = ? WHERE next_due_at <= NOW(3) AND name IN ({}){}",
        period_case, ahead_case, db::placeholder_list(count), work_case);
}

// A claim's token: this client's random id and a sequence number.
std::string claim_token(std::string_view client, std::uint64_t sequence) {
    return fmt::format("{}-{}", client, sequence);
}

}  // namespace

bool SteadyTaskClock::sleep_until(time_point deadline, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    cv_.wait_until(lock, stop, deadline, [&] { return woken_; });
    woken_ = false;
    return !stop.stop_requested();
}

void SteadyTaskClock::wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    cv_.notify_all();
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
    ensure_turns_table(ctx);
    const std::int64_t period_us = std::chrono::duration_cast<std::chrono::microseconds>(period).count();
    const std::int64_t ahead_us =
        std::chrono::duration_cast<std::chrono::microseconds>(period - loop_turn_slack(period)).count();
    auto conn = db_step("turn", [&] { return ctx.db().acquire(); });
    auto due = claim_step([&] { return conn->query_one(kTurnDue, loop); }, std::optional<db::Row>());
    if (!due) return claim_step([&] { return conn->exec(kFirstTurn, loop, ahead_us).affected_rows == 1; }, false);
    if (due->i64(0) == 0) return false;
    return claim_step([&] { return conn->exec(kClaimTurn, period_us, ahead_us, loop).affected_rows == 1; }, false);
}

void create_loop_turns(Ctx& ctx, std::span<const BackgroundLoop> loops) {
    ensure_turns_table(ctx);
    if (loops.empty()) return;
    std::string sql = "INSERT IGNORE INTO background_task_turns (name, next_due_at) VALUES ";
    std::vector<db::Value> values;
    for (std::size_t i = 0; i < loops.size(); ++i) {
        sql += i == 0 ? "(?, NOW(3))" : ", (?, NOW(3))";
        values.push_back(db::to_value(loops[i].name));
    }
    claim_step([&] { return ctx.db().acquire()->exec(sql, std::span<const db::Value>(values)).affected_rows; },
               std::uint64_t{0});
}

std::vector<std::string_view> claim_due_turns(Ctx& ctx, std::span<const BackgroundLoop> due, std::string_view token,
                                              std::span<const std::string_view> work) {
    std::vector<std::string_view> won;
    if (due.empty()) return won;
    if (!work.empty() && work.size() != due.size())
        fail("turn: {} work conditions for {} loops", work.size(), due.size());
    ensure_turns_table(ctx);
    std::vector<db::Value> values;
    for (const auto& loop : due) {
        values.push_back(db::to_value(loop.name));
        values.push_back(db::to_value(micros(loop.period)));
    }
    for (const auto& loop : due) {
        values.push_back(db::to_value(loop.name));
        values.push_back(db::to_value(micros(loop.period - loop_turn_slack(loop.period))));
    }
    values.push_back(db::to_value(token));
    for (const auto& loop : due) values.push_back(db::to_value(loop.name));
    for (std::size_t i = 0; i < work.size(); ++i) {
        if (!work[i].empty()) values.push_back(db::to_value(due[i].name));
    }
    auto conn = db_step("turn", [&] { return ctx.db().acquire(); });
    const auto taken = claim_step(
        [&] {
            return conn->exec(batched_claim_sql(due.size(), work), std::span<const db::Value>(values)).affected_rows;
        },
        std::uint64_t{0});
    if (taken == 0) return won;
    if (taken == due.size()) {
        for (const auto& loop : due) won.push_back(loop.name);
        return won;
    }
    // Some turns were another client's: which ones are ours.
    const auto rows = claim_step([&] { return conn->query(kClaimedTurns, token); }, db::Rows());
    for (const auto& loop : due) {
        for (const auto& row : rows)
            if (row.str(0) == loop.name) won.push_back(loop.name);
    }
    return won;
}

// One loop's pass runner: waits for the turns the keeper hands it and runs
// one pass per turn, so a long pass delays only its own loop.
struct BackgroundTasks::LoopRunner {
    BackgroundLoop loop;
    LoopPassFn pass;
    std::string_view work;
    // A pass went through here: the tables the work condition reads exist.
    std::atomic<bool> passed{false};
    std::mutex mutex;
    std::condition_variable_any cv;
    int granted = 0;
};

void BackgroundTasks::start() {
    std::vector<BackgroundLoop> loops;
    for (std::size_t i = 0; i < std::size(kLoops) && i < passes_.size(); ++i) {
        if (!passes_[i]) continue;
        loops.push_back(kLoops[i]);
        runners_.push_back(std::make_unique<LoopRunner>());
        runners_.back()->loop = kLoops[i];
        runners_.back()->pass = passes_[i];
        if (i < work_.size()) runners_.back()->work = work_[i];
    }
    for (auto& runner : runners_) {
        threads_.emplace_back([this, r = runner.get()](std::stop_token stop) {
            LoopStop::current = stop;
            const Logger log{r->loop.tag};
            for (;;) {
                {
                    std::unique_lock lock(r->mutex);
                    if (!r->cv.wait(lock, stop, [&] { return r->granted > 0; })) return;
                    --r->granted;
                }
                // A failed pass leaves its line; the loop waits for its next
                // turn. A pass that lost a write conflict runs again.
                const bool went_through = best_effort(log, "", [&] {
                    rerun_on_conflict(r->loop.name, [&] {
                        Ctx ctx(runtime_, r->loop.name);
                        r->pass(ctx);
                    });
                });
                if (went_through) r->passed.store(true, std::memory_order_release);
            }
        });
    }
    // The loops' first passes wait for the schema this client brings up: on
    // a fresh database a pass would otherwise read a table or a column that
    // another module's step is still making.
    if (runners_.empty()) {
        threads_.emplace_back([this](std::stop_token) {
            startup_schema_task(runtime_);
            brought_up();
        });
        return;
    }
    threads_.emplace_back([this](std::stop_token stop) {
        startup_schema_task(runtime_);
        brought_up();
        if (stop.stop_requested()) return;
        SteadyTaskClock clock;
        keep_turns(clock, stop);
    });
}

namespace {

// A random delay from `low` to `high`.
std::chrono::milliseconds random_between(std::chrono::milliseconds low, std::chrono::milliseconds high) {
    if (high <= low) return low;
    return low + std::chrono::milliseconds(static_cast<std::int64_t>(
                     secure_random_below(static_cast<std::uint64_t>((high - low).count()) + 1)));
}

}  // namespace

TurnPace::TurnPace(std::span<const BackgroundLoop> loops, std::vector<bool> waits_for_work,
                   std::chrono::milliseconds quiet_bound, time_point start)
    : shortest_(std::chrono::milliseconds::max()), quiet_bound_(quiet_bound), quiet_at_(time_point::max()) {
    for (std::size_t i = 0; i < loops.size(); ++i) {
        const auto period = std::chrono::milliseconds(loops[i].period);
        loops_.push_back({.period = period,
                          .waits_for_work = i < waits_for_work.size() && waits_for_work[i],
                          .next_tick = loops[i].first == FirstTick::AfterOnePeriod ? start + period : start});
        shortest_ = std::min(shortest_, period);
    }
    if (loops_.empty()) shortest_ = std::chrono::seconds(1);
}

std::vector<std::size_t> TurnPace::due(time_point now) {
    std::vector<std::size_t> out;
    bool busy_due = quiet_at_ <= now;
    for (const auto& loop : loops_) busy_due = busy_due || (loop.busy && loop.next_tick <= now);
    if (!busy_due) return out;
    // The quiet loops go along with any claim (the same statement, a few
    // more names), their ticks past or not: their turn rows say whether a
    // turn is due. A busy loop is claimed at its tick only, as a claim
    // before it would find its turn not due yet.
    for (std::size_t i = 0; i < loops_.size(); ++i) {
        if (!loops_[i].busy || loops_[i].next_tick <= now) out.push_back(i);
    }
    if (out.empty()) quiet_at_ = time_point::max();
    return out;
}

void TurnPace::claimed(time_point now, std::span<const std::size_t> claimed, const std::vector<bool>& won) {
    for (std::size_t k = 0; k < claimed.size(); ++k) {
        auto& loop = loops_[claimed[k]];
        // Ticks missed while this client slept were other clients' turns.
        while (loop.next_tick <= now) loop.next_tick += loop.period;
        loop.busy = k < won.size() && won[k];
    }
    const bool any_quiet = std::any_of(loops_.begin(), loops_.end(), [](const Loop& l) { return !l.busy; });
    if (!any_quiet) {
        backoff_ = std::chrono::milliseconds(0);
        quiet_at_ = time_point::max();
    } else if (quiet_at_ == time_point::max() || quiet_at_ <= now) {
        // The quiet loops were claimed now (or just fell quiet) and stay
        // quiet: the next claim for them comes later.
        backoff_ = std::min(std::max(backoff_ * 2, shortest_ / 2), std::max(quiet_bound_, shortest_));
        quiet_at_ = now + random_between(backoff_ / 2, backoff_);
    }
    jitter_ = random_between(std::chrono::milliseconds(0), std::max(shortest_ / 20, std::chrono::milliseconds(1)));
}

void TurnPace::nudge(time_point now) {
    for (auto& loop : loops_) {
        if (!loop.waits_for_work) continue;
        loop.busy = true;
        loop.next_tick = std::min(loop.next_tick, now);
    }
    // The loops still quiet go along with the claim that comes now, and
    // their back-off starts again.
    backoff_ = std::chrono::milliseconds(0);
    const bool any_quiet = std::any_of(loops_.begin(), loops_.end(), [](const Loop& l) { return !l.busy; });
    quiet_at_ = any_quiet ? now : time_point::max();
}

TurnPace::time_point TurnPace::next_wake() const {
    auto wake = quiet_at_;
    for (const auto& loop : loops_) {
        if (loop.busy) wake = std::min(wake, loop.next_tick + jitter_);
    }
    return wake;
}

// The turn keeper of this client: at each wake, one statement claims the
// loops `TurnPace` says are due, and the loops it won run their passes. A
// loop with a work condition is not claimed while the condition is false
// (nothing queued, nothing running), so on an idle database every client,
// the last one running the turns included, claims about once a
// `kQuietClaimBound`, and the first claim after work appears takes the turn;
// a command of this client that adds work wakes the keeper (`LoopWakeup`),
// which then claims those loops at once. A client that finds a turn already
// taken claims it at the same quiet pace, and takes it over within that
// bound once the client running it stops.
void BackgroundTasks::keep_turns(TaskClock& clock, std::stop_token stop) {
    std::vector<BackgroundLoop> loops;
    std::vector<bool> waits_for_work;
    for (const auto& r : runners_) {
        loops.push_back(r->loop);
        waits_for_work.push_back(!r->work.empty());
    }
    TurnPace pace(loops, waits_for_work, kQuietClaimBound, clock.now());
    // The claims say whose they are: the releases' census reads them.
    const std::string client = client_turn_holder(runtime_);
    std::uint64_t sequence = 0;
    bool rows_made = false;
    std::atomic<bool> nudged{false};
    auto wakeup = runtime_.states.find<LoopWakeup>();
    if (!wakeup) {
        try {
            runtime_.states.emplace<LoopWakeup>();
        } catch (const std::logic_error&) {
            // Registered meanwhile.
        }
        wakeup = runtime_.states.find<LoopWakeup>();
    }
    wakeup->set([&] {
        nudged.store(true);
        clock.wake();
    });
    struct Unset {
        LoopWakeup& wakeup;
        ~Unset() { wakeup.set(nullptr); }
    } unset{*wakeup};
    while (clock.sleep_until(pace.next_wake(), stop)) {
        const auto now = clock.now();
        // Work was added here: the loops that wait for work are due now.
        if (nudged.exchange(false)) pace.nudge(now);
        const auto claim = pace.due(now);
        if (claim.empty()) continue;
        std::vector<BackgroundLoop> due;
        std::vector<std::string_view> due_work;
        for (const auto i : claim) {
            due.push_back(runners_[i]->loop);
            due_work.push_back(runners_[i]->passed.load(std::memory_order_acquire) ? runners_[i]->work
                                                                                   : std::string_view{});
        }
        std::vector<std::string_view> won;
        best_effort(kLog, "turns", [&] {
            Ctx ctx(runtime_, "background_task_turns");
            if (!rows_made) {
                create_loop_turns(ctx, loops);
                rows_made = true;
            }
            won = claim_due_turns(ctx, due, claim_token(client, ++sequence), due_work);
        });
        std::vector<bool> took(claim.size(), false);
        for (std::size_t k = 0; k < claim.size(); ++k) {
            if (std::find(won.begin(), won.end(), due[k].name) == won.end()) continue;
            took[k] = true;
            auto& r = *runners_[claim[k]];
            {
                std::lock_guard lock(r.mutex);
                ++r.granted;
            }
            r.cv.notify_one();
        }
        pace.claimed(now, claim, took);
    }
}

void BackgroundTasks::start_loop(const BackgroundLoop& loop, LoopPassFn pass, std::shared_ptr<TaskClock> clock) {
    threads_.emplace_back([this, loop, pass, clock](std::stop_token stop) {
        LoopStop::current = stop;
        const Logger log{loop.tag};
        run_periodic(
            loop.period,
            [&] {
                // A failed pass leaves its line; the loop waits for its next
                // tick.
                best_effort(log, "", [&] {
                    Ctx ctx(runtime_, loop.name);
                    if (claim_loop_turn(ctx, loop.name, loop.period)) rerun_on_conflict(loop.name, [&] { pass(ctx); });
                });
            },
            *clock, stop, loop.first);
    });
}

BackgroundTasks::BackgroundTasks(Runtime& runtime, std::span<const LoopPassFn> passes,
                                 std::span<const std::string_view> work)
    : runtime_(runtime), passes_(passes), work_(work) {}

void BackgroundTasks::brought_up() {
    brought_up_.store(true);
    brought_up_.notify_all();
}

void BackgroundTasks::wait_for_bring_up() {
    brought_up_.wait(false);
}

BackgroundTasks::~BackgroundTasks() {
    stop();
}

void BackgroundTasks::request_stop() {
    for (auto& t : threads_) t.request_stop();
}

void BackgroundTasks::stop() {
    request_stop();
    threads_.clear();
    runners_.clear();
}

void startup_schema_task(Runtime& runtime) {
    best_effort(kLog, "startup schema", [&] {
        Ctx ctx(runtime, "startup_schema_task");
        ctx.require_db();
        if (runtime.upkeep.ensure_schema) runtime.upkeep.ensure_schema(ctx);
    });
}

}  // namespace qzn
