// The timing of the background loops: the first tick at once, ticks on the
// schedule of the first one, and missed ticks run back to back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "app/tasks.hpp"
#include "core/loop_wakeup.hpp"
#include "support/call.hpp"
#include "support/seed.hpp"
#include "support/slow_factor.hpp"
#include "support/test_db.hpp"

namespace qzn {
namespace {

using namespace std::chrono_literals;

// A clock that jumps to each deadline instead of waiting, and stops the loop
// after a given number of ticks.
class FakeClock : public TaskClock {
public:
    FakeClock(std::stop_source& stop, int ticks) : stop_(stop), ticks_left_(ticks) {}
    time_point now() override { return now_; }
    bool sleep_until(time_point deadline, std::stop_token) override {
        if (ticks_left_-- == 0) {
            stop_.request_stop();
            return false;
        }
        if (deadline > now_) now_ = deadline;
        return true;
    }
    void advance(std::chrono::milliseconds d) { now_ += d; }
    time_point start() const { return start_; }

private:
    std::stop_source& stop_;
    int ticks_left_;
    const time_point start_ = std::chrono::steady_clock::time_point{} + 1h;
    time_point now_ = start_;
};

std::vector<long> pass_starts(std::chrono::milliseconds period, int ticks,
                              const std::vector<std::chrono::milliseconds>& durations,
                              FirstTick first = FirstTick::AtOnce) {
#pragma GCC diagnostic push
// A false positive of GCC 12: the source hands itself to its state's constructor, which never reads it.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    std::stop_source stop;
#pragma GCC diagnostic pop
    FakeClock clock(stop, ticks);
    std::vector<long> starts;
    run_periodic(
        period,
        [&] {
            starts.push_back(std::chrono::duration_cast<std::chrono::seconds>(clock.now() - clock.start()).count());
            const auto i = starts.size() - 1;
            if (i < durations.size()) clock.advance(durations[i]);
        },
        clock, stop.get_token(), first);
    return starts;
}

TEST(BackgroundTimer, TicksFollowTheFirstOneAndCatchUpInABurst) {
    struct Case {
        const char* what;
        std::chrono::milliseconds period;
        std::vector<std::chrono::milliseconds> durations;
        std::vector<long> starts;
        FirstTick first = FirstTick::AtOnce;
    };
    const Case cases[] = {
        {"quick passes", 5s, {}, {0, 5, 10, 15}},
        {"a pass of 12 s in a 5 s loop", 5s, {12s}, {0, 12, 12, 15, 20}},
        {"a pass of 2 s is not added to the period", 30s, {2s, 2s}, {0, 30, 60}},
        {"an hour-long loop", 3600s, {}, {0, 3600}},
        {"first pass one period after start", 60s, {}, {60, 120, 180}, FirstTick::AfterOnePeriod},
        {"late first pass, then catching up", 5s, {11s}, {5, 16, 16, 20}, FirstTick::AfterOnePeriod},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pass_starts(c.period, static_cast<int>(c.starts.size()), c.durations, c.first), c.starts) << c.what;
    }
}

TEST(BackgroundTimer, RealClockRunsTheFirstPassAtOnceAndStops) {
    // Periods of a second leave several hundred milliseconds of slack around
    // every bound, so a loaded machine starting the thread late fails nothing.
    SteadyTaskClock clock;
    std::stop_source stop;
    std::vector<std::chrono::steady_clock::time_point> starts;
    const auto begin = std::chrono::steady_clock::now();
    std::jthread loop([&] {
        run_periodic(
            1000ms,
            [&] {
                starts.push_back(std::chrono::steady_clock::now());
                if (starts.size() == 1) std::this_thread::sleep_for(2500ms);  // misses the ticks at 1 s and 2 s
                if (starts.size() == 4) stop.request_stop();
            },
            clock, stop.get_token());
    });
    loop.join();
    ASSERT_EQ(starts.size(), 4u);
    EXPECT_LT(starts[0] - begin, 500ms);
    // The two missed ticks follow the long pass without waiting; the next one
    // keeps the schedule of the first (3 s), not of the end of the pass (3.5 s).
    EXPECT_LT(starts[2] - starts[1], 500ms);
    EXPECT_GE(starts[3] - begin, 2990ms);
    EXPECT_LT(starts[3] - begin, 3400ms);
}

// A command that adds work for the loops wakes the turn keeper out of its
// back-off: the clock's sleep ends at the wake, and a wake that comes before
// the sleep ends the next one at once. With no keeper, a wake-up does nothing.
TEST(BackgroundTimer, AWakeEndsTheSleepEarly) {
    SteadyTaskClock clock;
    std::stop_source stop;
    const auto begin = std::chrono::steady_clock::now();
    std::jthread waker([&] {
        std::this_thread::sleep_for(50ms);
        clock.wake();
    });
    EXPECT_TRUE(clock.sleep_until(begin + 120s, stop.get_token()));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 60s);
    clock.wake();
    EXPECT_TRUE(clock.sleep_until(std::chrono::steady_clock::now() + 120s, stop.get_token()));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 60s);

    LoopWakeup wakeup;
    wakeup.notify();
    int woken = 0;
    wakeup.set([&] { ++woken; });
    wakeup.notify();
    wakeup.set(nullptr);
    wakeup.notify();
    EXPECT_EQ(woken, 1);
}

TEST(BackgroundLoops, TheLoopsWithTheirPeriods) {
    std::vector<std::pair<std::string_view, long>> got;
    for (const auto& loop : background_loops()) got.emplace_back(loop.name, loop.period.count());
    EXPECT_EQ(got,
              (std::vector<std::pair<std::string_view, long>>{
                  {"pair_solo_queue", 5},          {"pair_team_queue", 5},           {"tournaments_tick", 30},
                  {"sweep_vote_timeouts", 5},      {"finalize_expired_reports", 30}, {"pair_buddy_queue", 5},
                  {"cleanup_stale_parties", 60},   {"purge_share_audit", 3600},      {"fill_search_index", 10},
                  {"drain_search_late_posts", 10}, {"fill_search_short_pieces", 10}, {"fold_search_names", 10},
                  {"fold_search_post_lists", 10},  {"fill_group_member_counts", 10}, {"fill_feed_relations", 10},
                  {"fill_feed_order", 10},         {"fill_derived_columns", 10},     {"fill_identity_keys", 2},
                  {"census_turn_holders", 10},     {"account_upkeep", 60},           {"grant_daily_gems", 10},
                  {"purge_deleted_accounts", 5},   {"drain_group_deletions", 5},     {"drain_deleted_group_parties", 5},
                  {"fold_group_member_counts", 5},
              }));
}

TEST(BackgroundLoops, TheCleanUpAndTheBuddyFinderWaitOnePeriod) {
    std::vector<std::string_view> late;
    for (const auto& loop : background_loops())
        if (loop.first == FirstTick::AfterOnePeriod) late.push_back(loop.name);
    EXPECT_EQ(late, (std::vector<std::string_view>{"pair_solo_queue", "pair_team_queue", "tournaments_tick",
                                                   "sweep_vote_timeouts", "finalize_expired_reports",
                                                   "pair_buddy_queue", "cleanup_stale_parties"}));
}

TEST(BackgroundLoops, SchemaTaskDropsAnUnreachableDatabase) {
    Runtime runtime([] { return std::string("mysql://nobody@127.0.0.1:1/none"); });
    EXPECT_NO_THROW(startup_schema_task(runtime));
}

// A client started on a database that only holds the base schema: its
// loops' first passes come after the start-up schema, so the account upkeep
// finds the ban columns another module adds and makes its index at once.
TEST(BackgroundLoops, TheFirstPassesComeAfterTheStartUpSchema) {
    test::TestDatabase database("loops_after_schema");
    const std::string url = database.url();
    Backend backend([url] { return url; }, 4);
    auto conn = database.connect();
    const auto has_index = [&] {
        const auto row = conn->query_one(
            "SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND "
            "TABLE_NAME = 'users' AND INDEX_NAME = 'idx_users_ban_until'");
        return row && row->i64(0) > 0;
    };
    ASSERT_FALSE(has_index());
    testing::internal::CaptureStderr();
    bool made = false;
    {
        BackgroundTasks tasks(backend.runtime, backend.wiring.loops, backend.wiring.loop_work);
        tasks.start();
        made = test::poll_until(has_index, 50s, 50ms);
    }
    const auto lines = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(made) << "the ban expiry index was not made within the account upkeep's first period";
    for (const auto* missing : {"Unknown column", "doesn't exist"})
        EXPECT_EQ(lines.find(missing), std::string::npos) << lines;
}

// The pace of a keeper's claims over the loop table, on a simulated clock:
// `won` says, for a claim at a time, whether it takes a loop's turn. Gives
// the claims' times (seconds from the start) and the loops each one named.
struct Claim {
    double at;
    std::vector<std::string_view> loops;
};
std::vector<Claim> paced_claims(std::chrono::minutes length, const std::function<bool(double, std::string_view)>& won,
                                std::optional<double> nudge_at = std::nullopt) {
    const auto loops = background_loops();
    std::vector<bool> waits;
    for (const auto& loop : loops) waits.push_back(loop.name != "purge_share_audit");
    const auto start = std::chrono::steady_clock::time_point{} + 1h;
    TurnPace pace(loops, waits, kQuietClaimBound, start);
    std::vector<Claim> out;
    auto now = start;
    while (now < start + length) {
        const auto seconds = [&](TaskClock::time_point t) { return std::chrono::duration<double>(t - start).count(); };
        now = std::max(now, pace.next_wake());
        // A nudge wakes the keeper at once.
        if (nudge_at && *nudge_at < seconds(now)) {
            now =
                start + std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(*nudge_at));
            pace.nudge(now);
            nudge_at.reset();
        }
        const double at = seconds(now);
        const auto due = pace.due(now);
        if (due.empty()) {
            // A wake with nothing due would be a claim for nothing.
            ADD_FAILURE() << "a wake with nothing due at " << at;
            now += 1ms;
            continue;
        }
        Claim claim{at, {}};
        std::vector<bool> took;
        for (const auto i : due) {
            claim.loops.push_back(loops[i].name);
            took.push_back(won(at, loops[i].name));
        }
        pace.claimed(now, due, took);
        out.push_back(std::move(claim));
    }
    return out;
}

std::size_t claims_between(const std::vector<Claim>& claims, double from, double to) {
    return static_cast<std::size_t>(
        std::count_if(claims.begin(), claims.end(), [&](const Claim& c) { return c.at >= from && c.at < to; }));
}

// An idle client: after the first passes nothing is won, and its claims
// come about once in `kQuietClaimBound` (at least half of it apart), for
// every loop at once. A loop with work is claimed at each of its ticks; a
// loop whose work appears while it is quiet is taken within the bound; a
// nudge claims the loops that wait for work at once.
TEST(TurnPace, IdleClaimsComeRarelyAndDueWorkIsClaimedWithinTheBound) {
    const auto first_passes = [](double at, std::string_view) { return at == 0; };
    const auto idle = paced_claims(60min, first_passes);
    const double bound = static_cast<double>(kQuietClaimBound.count());
    // Past the ramp of the back-off, every minute holds at most two claims.
    for (double minute = 5; minute < 60; ++minute) {
        SCOPED_TRACE(minute);
        EXPECT_LE(claims_between(idle, minute * 60, minute * 60 + 60), 2u);
    }
    for (std::size_t k = 1; k < idle.size(); ++k) {
        // The hourly purge's tick at the end is a claim of its own.
        if (idle[k].at < 5 * 60 || idle[k].at >= 3600) continue;
        EXPECT_GE(idle[k].at - idle[k - 1].at, bound / 2 - 0.01) << idle[k].at;
        EXPECT_LE(idle[k].at - idle[k - 1].at, bound + 0.01) << idle[k].at;
        // Every loop that waits for work goes along.
        EXPECT_GE(idle[k].loops.size(), background_loops().size() - 1) << idle[k].at;
    }

    struct Case {
        const char* what;
        std::string_view loop;
        double work_from;  // the loop has work from then on (seconds)
        double taken_by;   // its first turn taken by then
    };
    const Case cases[] = {
        {"a queue filling", "pair_solo_queue", 600, 600 + bound},
        {"a ban ending", "account_upkeep", 900.5, 900.5 + bound},
        {"a deletion job of another client", "purge_deleted_accounts", 1234, 1234 + bound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto claims = paced_claims(
            30min, [&](double at, std::string_view loop) { return at == 0 || (loop == c.loop && at >= c.work_from); });
        std::vector<double> taken;
        for (const auto& claim : claims) {
            if (claim.at >= c.work_from &&
                std::find(claim.loops.begin(), claim.loops.end(), c.loop) != claim.loops.end())
                taken.push_back(claim.at);
        }
        ASSERT_GE(taken.size(), 3u);
        EXPECT_LE(taken.front(), c.taken_by);
        // Busy from then on: at each of its ticks (the first one comes on
        // the loop's own schedule, sooner).
        const auto period = std::find_if(background_loops().begin(), background_loops().end(), [&](const auto& l) {
                                return l.name == c.loop;
                            })->period.count();
        for (std::size_t k = 2; k < taken.size(); ++k)
            EXPECT_NEAR(taken[k] - taken[k - 1], static_cast<double>(period), 0.3) << taken[k];
    }

    // Work added here: a claim comes at once and names every loop that
    // waits for work. The quiet claims fall at random times and one may
    // come just before the nudge (between 600 and 600.25 s), so the claim
    // looked for is the first from the nudge's own instant on.
    const double nudge_at = 600.25;
    const auto claims = paced_claims(20min, first_passes, nudge_at);
    const auto after =
        std::find_if(claims.begin(), claims.end(), [&](const Claim& c) { return c.at >= nudge_at - 0.001; });
    ASSERT_NE(after, claims.end());
    EXPECT_NEAR(after->at, nudge_at, 0.001);
    EXPECT_GE(after->loops.size(), background_loops().size() - 1);
}

// The turn of a loop across clients: several back ends on one database, as
// several running clients share one.
class LoopTurns : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        conn = database().connect();
        const std::string url = database().url();
        for (int i = 0; i < 3; ++i) others.push_back(std::make_unique<Backend>([url] { return url; }, 2));
    }
    bool claim(Backend& backend, std::string_view loop, std::chrono::seconds period) {
        auto ctx = test::routine_ctx(backend);
        return claim_loop_turn(ctx, loop, period);
    }
    // Moves the loop's turn so that it fell due `ago` ago.
    void due_since(std::string_view loop, std::chrono::seconds ago) {
        conn->exec("UPDATE background_task_turns SET next_due_at = NOW(3) - INTERVAL ? SECOND WHERE name = ?",
                   static_cast<std::int64_t>(ago.count()), loop);
    }
    std::unique_ptr<db::Connection> conn;
    std::vector<std::unique_ptr<Backend>> others;
};

TEST_F(LoopTurns, TheFirstClientTakesTheFirstTurnAndTheNextComesAPeriodLater) {
    EXPECT_TRUE(claim(*backend_, "cleanup_stale_parties", 60s));
    EXPECT_FALSE(claim(*others[0], "cleanup_stale_parties", 60s));
    EXPECT_FALSE(claim(*backend_, "cleanup_stale_parties", 60s));
    // The turn is about a period ahead (less the slack of 2 s).
    const auto ahead =
        conn->query_one("SELECT TIMESTAMPDIFF(SECOND, NOW(3), next_due_at) FROM background_task_turns WHERE name = ?",
                        "cleanup_stale_parties");
    EXPECT_GE(ahead->i64(0), 55);
    EXPECT_LE(ahead->i64(0), 60);
    // Another loop has its own turn.
    EXPECT_TRUE(claim(*others[1], "purge_share_audit", 3600s));
    due_since("cleanup_stale_parties", 1s);
    EXPECT_TRUE(claim(*others[2], "cleanup_stale_parties", 60s));
    EXPECT_FALSE(claim(*backend_, "cleanup_stale_parties", 60s));
}

TEST_F(LoopTurns, ClientsTickingTogetherRunOnePassPerPeriod) {
    ASSERT_TRUE(claim(*backend_, "pair_solo_queue", 5s));
    for (int period = 0; period < 3; ++period) {
        due_since("pair_solo_queue", 0s);
        std::atomic<int> passes{0};
        std::vector<std::jthread> clients;
        for (auto& backend : others) {
            for (int t = 0; t < 3; ++t) {
                clients.emplace_back([&, b = backend.get()] {
                    if (claim(*b, "pair_solo_queue", 5s)) ++passes;
                });
            }
        }
        clients.clear();
        EXPECT_EQ(passes.load(), 1) << "period " << period;
    }
}

TEST_F(LoopTurns, ALoneClientKeepsItsTurnsDespiteTimerJitter) {
    // A timer that fires a few milliseconds before the due time still gets
    // its turn: the claim leaves the slack before the next due time.
    EXPECT_EQ(loop_turn_slack(5s), 500ms);
    EXPECT_EQ(loop_turn_slack(60s), 2000ms);
    EXPECT_EQ(loop_turn_slack(3600s), 2000ms);
    ASSERT_TRUE(claim(*backend_, "tournaments_tick", 30s));
    // As if the timer fired 100 ms short of a full period after the claim.
    conn->exec(
        "UPDATE background_task_turns SET next_due_at = next_due_at - INTERVAL 29900000 MICROSECOND WHERE name = "
        "'tournaments_tick'");
    EXPECT_TRUE(claim(*backend_, "tournaments_tick", 30s));
}

// The running client's claim: one statement takes every due turn among the
// loops whose own tick has come; the rows it did not change are other
// clients' turns.
TEST_F(LoopTurns, OneClaimTakesEveryDueTurnAtOnce) {
    const std::vector<BackgroundLoop> loops = {
        {"pair_solo_queue", 5s, "matchmaking tick"},
        {"tournaments_tick", 30s, "tournaments tick"},
        {"cleanup_stale_parties", 60s, "parties cleanup tick"},
    };
    auto ctx = test::routine_ctx(*backend_);
    create_loop_turns(ctx, loops);
    create_loop_turns(ctx, loops);  // rows already made: nothing changes
    EXPECT_EQ(conn->query_one("SELECT COUNT(*) FROM background_task_turns")->i64(0), 3);
    const auto names = [](std::vector<std::string_view> v) {
        std::sort(v.begin(), v.end());
        return std::vector<std::string>(v.begin(), v.end());
    };
    EXPECT_EQ(names(claim_due_turns(ctx, loops, "a-1")),
              (std::vector<std::string>{"cleanup_stale_parties", "pair_solo_queue", "tournaments_tick"}));
    auto other = test::routine_ctx(*others[0]);
    EXPECT_TRUE(claim_due_turns(other, loops, "b-1").empty());
    // One turn falls due again: the next claim gets that one only, whoever
    // asks.
    due_since("tournaments_tick", 1s);
    EXPECT_EQ(names(claim_due_turns(other, loops, "b-2")), (std::vector<std::string>{"tournaments_tick"}));
    EXPECT_TRUE(claim_due_turns(ctx, loops, "a-2").empty());
    // Each claimed turn moved a period on, less its slack.
    const auto ahead = conn->query_one(
        "SELECT TIMESTAMPDIFF(SECOND, NOW(3), next_due_at) FROM background_task_turns WHERE name = 'tournaments_tick'");
    EXPECT_GE(ahead->i64(0), 26);
    EXPECT_LE(ahead->i64(0), 30);
}

// A loop whose work condition is false is not claimed: its turn stays due,
// and the first claim after work appears takes it, whoever asks.
TEST_F(LoopTurns, ALoopWithNothingToDoKeepsItsTurnDue) {
    conn->exec_text("CREATE TABLE loop_work_probe (id INT NOT NULL)");
    const std::vector<BackgroundLoop> loops = {{"pair_solo_queue", 5s, "t"}, {"tournaments_tick", 30s, "t"}};
    const std::vector<std::string_view> work = {"EXISTS (SELECT 1 FROM loop_work_probe)", ""};
    auto ctx = test::routine_ctx(*backend_);
    create_loop_turns(ctx, loops);
    const auto taken = [](std::vector<std::string_view> v) { return std::vector<std::string>(v.begin(), v.end()); };
    EXPECT_EQ(taken(claim_due_turns(ctx, loops, "a-1", work)), (std::vector<std::string>{"tournaments_tick"}));
    EXPECT_EQ(conn->query_one("SELECT next_due_at <= NOW(3) FROM background_task_turns WHERE name = "
                              "'pair_solo_queue'")
                  ->i64(0),
              1);
    EXPECT_TRUE(claim_due_turns(ctx, loops, "a-2", work).empty());
    conn->exec_text("INSERT INTO loop_work_probe VALUES (1)");
    auto other = test::routine_ctx(*others[0]);
    EXPECT_EQ(taken(claim_due_turns(other, loops, "b-1", work)), (std::vector<std::string>{"pair_solo_queue"}));
    EXPECT_TRUE(claim_due_turns(ctx, loops, "a-3", work).empty());
    // Without conditions every due turn is taken as before.
    due_since("pair_solo_queue", 1s);
    conn->exec_text("DELETE FROM loop_work_probe");
    EXPECT_EQ(taken(claim_due_turns(ctx, loops, "a-4")), (std::vector<std::string>{"pair_solo_queue"}));
}

// Every loop's work condition reads what the loop's own first pass made, on
// a fresh database, and holds nothing there.
TEST_F(LoopTurns, EveryWorkConditionReadsAfterItsFirstPass) {
    // As in a running client, the passes come after the start-up schema.
    startup_schema_task(backend_->runtime);
    const auto& wiring = backend_->wiring;
    ASSERT_EQ(wiring.loop_work.size(), background_loops().size());
    int conditions = 0;
    for (std::size_t i = 0; i < wiring.loops.size(); ++i) {
        if (wiring.loop_work[i].empty() || !wiring.loops[i]) continue;
        SCOPED_TRACE(std::string(background_loops()[i].name));
        auto ctx = test::routine_ctx(*backend_);
        wiring.loops[i](ctx);
        const auto row = conn->query_one("SELECT " + std::string(wiring.loop_work[i]));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->i64(0), 0);
        ++conditions;
    }
    EXPECT_EQ(conditions, 22);  // all but the hourly purge
}

TEST_F(LoopTurns, ClientsClaimingTogetherShareEachTurnOnce) {
    const std::vector<BackgroundLoop> loops = {{"pair_solo_queue", 5s, "t"}, {"pair_team_queue", 5s, "t"}};
    auto first = test::routine_ctx(*backend_);
    create_loop_turns(first, loops);
    for (int period = 0; period < 3; ++period) {
        due_since("pair_solo_queue", 0s);
        due_since("pair_team_queue", 0s);
        std::mutex m;
        std::multiset<std::string> won;
        std::vector<std::jthread> clients;
        int n = 0;
        for (auto& backend : others) {
            clients.emplace_back(
                [&, b = backend.get(), token = "c" + std::to_string(period) + "-" + std::to_string(n++)] {
                    auto ctx = test::routine_ctx(*b);
                    for (auto name : claim_due_turns(ctx, loops, token)) {
                        std::lock_guard lock(m);
                        won.insert(std::string(name));
                    }
                });
        }
        clients.clear();
        EXPECT_EQ(won, (std::multiset<std::string>{"pair_solo_queue", "pair_team_queue"})) << "period " << period;
    }
}

// On a database where every loop's first pass ran, a claim of every loop
// that waits for work is one statement and takes nothing; the account
// upkeep's turn is taken again as soon as it has something to do, and its
// pass leaves nothing due behind it.
TEST_F(LoopTurns, AClaimWithNothingDueIsItsOneStatementAndDueWorkIsTaken) {
    // A database account of this suite's own, whose statements the server
    // counts apart from every other suite's.
    const auto account = database().name();
    conn->exec_text("DROP USER IF EXISTS '" + account + "'@'127.0.0.1'");
    conn->exec_text("CREATE USER '" + account + "'@'127.0.0.1' IDENTIFIED BY 'compte-idle'");
    conn->exec_text("GRANT ALL PRIVILEGES ON `" + account + "`.* TO '" + account + "'@'127.0.0.1'");
    const auto full = test::server_url();
    const auto url = "mysql://" + account + ":compte-idle" + full.substr(full.find('@')) + account;
    Backend client([url] { return url; }, 2);
    conn->exec_text("SET GLOBAL userstat = 1");
    const auto statements = [&] {
        const auto row = conn->query_one(
            "SELECT SELECT_COMMANDS + UPDATE_COMMANDS + OTHER_COMMANDS FROM information_schema.USER_STATISTICS WHERE "
            "USER = ?",
            account);
        return row ? row->i64(0) : std::int64_t{0};
    };
    startup_schema_task(client.runtime);
    const auto& wiring = client.wiring;
    std::vector<BackgroundLoop> loops;
    std::vector<std::string_view> work;
    for (std::size_t i = 0; i < wiring.loops.size(); ++i) {
        if (wiring.loop_work[i].empty() || !wiring.loops[i]) continue;
        auto ctx = test::routine_ctx(client);
        wiring.loops[i](ctx);
        loops.push_back(background_loops()[i]);
        work.push_back(wiring.loop_work[i]);
    }
    ASSERT_EQ(loops.size(), 22u);
    auto ctx = test::routine_ctx(client);
    create_loop_turns(ctx, loops);
    const auto all_due = [&] {
        conn->exec_text("UPDATE background_task_turns SET next_due_at = NOW(3) - INTERVAL 1 SECOND");
    };
    all_due();
    EXPECT_TRUE(claim_due_turns(ctx, loops, "w-1", work).empty());  // warm: the turns' table is known
    // The server adds a statement to the account's count just after its
    // reply, and the count also takes what the client's own threads send
    // meanwhile (its release's sighting at the start): over a run of claims
    // the count is one a claim, give or take one at each end.
    constexpr int kClaims = 8;
    const auto before = statements();
    for (int run = 0; run < kClaims; ++run)
        EXPECT_TRUE(claim_due_turns(ctx, loops, "w-" + std::to_string(run + 2), work).empty());
    const auto counted = statements() - before;
    EXPECT_GE(counted, kClaims - 1);
    EXPECT_LE(counted, kClaims + 2);

    const auto upkeep =
        std::find_if(loops.begin(), loops.end(), [](const auto& l) { return l.name == "account_upkeep"; });
    ASSERT_NE(upkeep, loops.end());
    const std::vector<BackgroundLoop> upkeep_loop = {*upkeep};
    const std::vector<std::string_view> upkeep_work = {work[static_cast<std::size_t>(upkeep - loops.begin())]};
    const auto upkeep_pass = wiring.loops[static_cast<std::size_t>(
        std::find(background_loop_names().begin(), background_loop_names().end(), "account_upkeep") -
        background_loop_names().begin())];
    // An account of the day's walk.
    const auto player = test::seed_user(*conn, "upkept", "upkept@qu3nzo.test");
    upkeep_pass(ctx);
    struct Case {
        const char* what;
        std::string change;
        bool due;
    };
    const Case cases[] = {
        {"nothing changed", "DO 0", false},
        {"a ban still in force",
         "UPDATE users SET trust_banned = 1, ban_until = NOW() + INTERVAL 1 HOUR WHERE id = " + std::to_string(player),
         false},
        {"a ban ended",
         "UPDATE users SET trust_banned = 1, ban_until = NOW() - INTERVAL 1 SECOND WHERE id = " +
             std::to_string(player),
         true},
        {"an account made since the walk ended", "", true},
        {"a new day", "UPDATE daily_account_walks SET run_at = run_at - INTERVAL 1 DAY WHERE name = 'daily_trust'",
         true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.change.empty())
            test::seed_user(*conn, "upkept" + std::to_string(n), "upkept" + std::to_string(n) + "@qu3nzo.test");
        else
            conn->exec_text(c.change);
        all_due();
        const auto token = "u-" + std::to_string(++n);
        EXPECT_EQ(claim_due_turns(ctx, upkeep_loop, token, upkeep_work).size(), c.due ? 1u : 0u);
        // The pass does what was due; afterwards nothing is.
        upkeep_pass(ctx);
        all_due();
        EXPECT_TRUE(claim_due_turns(ctx, upkeep_loop, token + "-after", upkeep_work).empty());
    }
    EXPECT_EQ(conn->query_one("SELECT trust_banned FROM users WHERE id = ?", player)->i64(0), 0);
    conn->exec_text("DROP USER IF EXISTS '" + account + "'@'127.0.0.1'");
}

std::atomic<int> g_purge_passes{0};
void count_purge_pass(Ctx&) {
    ++g_purge_passes;
}

// The running client's turn keeper: two clients started together on one
// database run the hourly loop's first pass once between them, and each
// pass runs on the loop's own thread through the keeper's claim.
TEST_F(LoopTurns, TheTurnKeeperOfTwoClientsRunsTheDueLoopOnce) {
    g_purge_passes = 0;
    std::array<LoopPassFn, 8> passes{};
    passes[7] = count_purge_pass;  // purge_share_audit: first pass at once, then hourly
    ASSERT_EQ(background_loops()[7].name, "purge_share_audit");
    {
        BackgroundTasks first(backend_->runtime, passes);
        BackgroundTasks second(others[0]->runtime, passes);
        first.start();
        second.start();
        // The loops start once the start-up schema of a fresh database is
        // brought up, which a loaded server may take a while to do.
        qzn::test::poll_until([] { return g_purge_passes.load() != 0; }, 90s, 5ms);
        EXPECT_EQ(g_purge_passes.load(), 1);
        // Both keepers have claimed once the turn row is an hour ahead and
        // claimed; a second pass would need the turn to fall due again.
        const auto ahead = conn->query_one(
            "SELECT TIMESTAMPDIFF(MINUTE, NOW(3), next_due_at) FROM background_task_turns WHERE name = "
            "'purge_share_audit'");
        ASSERT_TRUE(ahead);
        EXPECT_GE(ahead->i64(0), 58);
    }
    EXPECT_EQ(g_purge_passes.load(), 1);
}

}  // namespace
}  // namespace qzn
