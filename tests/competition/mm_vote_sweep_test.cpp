// The background sweep of idle votes: one pass plays the due turns and
// closes the due mode votes of every voting match and leaves the rest, the
// loop is bound under its name and first runs one period after start, and
// clients ticking together run one pass per period.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "app/modules.hpp"
#include "app/tasks.hpp"
#include "competition/mm_vote_engine.hpp"
#include "mm_vote_support.hpp"
#include "support/loop_turns.hpp"

namespace qzn {
namespace {

using namespace std::chrono_literals;

// Calls the sweep directly on the fixture's backend, so that a test decides when a pass happens
// instead of waiting for the loop.
class MmVoteSweepTest : public test::MmVoteTest {
protected:
    void pass() {
        auto ctx = test::routine_ctx(*backend_);
        sweep_vote_timeouts(ctx);
    }
    // Leaves out the opening and the mode votes, so the result is the number of turns played.
    std::int64_t bans(std::int64_t match_id) {
        return count("SELECT COUNT(*) FROM mm_vote_actions WHERE match_id = ? AND action = 'ban_map'", match_id);
    }
    // A match with its vote opened and its six bans made by the captains.
    TeamMatch banned_match() {
        auto m = voting_match(1);
        propose(m.team_a[0], m.id);
        const char* maps[] = {"de_dust2", "de_mirage", "de_inferno", "de_nuke", "de_ancient", "de_anubis"};
        for (int i = 0; i < 6; ++i) ban(i % 2 == 0 ? m.team_a[0] : m.team_b[0], m.id, maps[i]);
        return m;
    }
};

using test::SkippingClock;

// Each match stands for one situation, and all are set up before the single pass, so the test also
// shows that handling one match does not disturb another.
TEST_F(MmVoteSweepTest, OnePassPlaysWhatIsDueAndLeavesTheRest) {
    const auto idle = voting_match(1);
    propose(idle.team_a[0], idle.id);
    age_votes(idle.id, 35);
    const auto fresh = voting_match(1);
    propose(fresh.team_a[0], fresh.id);
    const auto unopened = voting_match(1);
    const auto running = voting_match(1);
    propose(running.team_a[0], running.id);
    age_votes(running.id, 35);
    // Its turn is as overdue as the idle match's, so the status alone keeps the sweep away from
    // it.
    exec("UPDATE mm_team_match SET status = 'running' WHERE id = ?", running.id);
    const auto closing = banned_match();
    // One of the two members votes, so the vote stays open until the pass closes it on time.
    vote(closing.team_b[0], closing.id, "casual");
    age_votes(closing.id, 61);
    const auto silent = banned_match();
    age_votes(silent.id, 61);

    pass();
    EXPECT_EQ(bans(idle.id), 1);
    EXPECT_EQ(bans(fresh.id), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM mm_vote_actions WHERE match_id = ?", unopened.id), 0);
    EXPECT_EQ(bans(running.id), 0);
    EXPECT_EQ(match_status(closing.id), "running");
    EXPECT_EQ(text("SELECT selected_mode FROM mm_team_match WHERE id = ?", closing.id), "casual");
    // Overdue as well, but with no vote there is no mode to choose, and the match stays open.
    EXPECT_EQ(match_status(silent.id), "vote_in_progress");
    EXPECT_EQ(text("SELECT selected_mode FROM mm_team_match WHERE id = ?", silent.id), "");

    // The next turn runs its own 30 s: a second pass at once plays nothing.
    pass();
    EXPECT_EQ(bans(idle.id), 1);
}

TEST_F(MmVoteSweepTest, SixIdleTurnsEndWithTheMapLeft) {
    const auto m = voting_match(1);
    propose(m.team_a[0], m.id);
    for (int turn = 1; turn <= 6; ++turn) {
        // Moves all the steps, but only the newest one sets the deadline. Each round therefore
        // makes exactly one more turn due, and the pass plays only that one.
        age_votes(m.id, 31);
        pass();
        EXPECT_EQ(bans(m.id), turn);
    }
    const auto s = state(m.team_a[0], m.id);
    EXPECT_EQ(s["phase"], "mode_voting");
    // Nobody chose a map: it was set when the sixth automatic ban left a single one.
    ASSERT_TRUE(s["selected_map"].is_string());
    for (const auto& banned : s["banned_maps"]) EXPECT_NE(banned, s["selected_map"]);
    for (const auto& action : s["actions"])
        if (action["step"] > 0) {
            // Turns played by the sweep are recorded under the captains, as if they had played
            // them.
            EXPECT_EQ(action["by_user_id"], action["team"] == "A" ? m.team_a[0] : m.team_b[0]);
        }
}

TEST_F(MmVoteSweepTest, TheBoundLoopFirstRunsFiveSecondsAfterStart) {
    const BackgroundLoop* loop = nullptr;
    for (const auto& l : background_loops())
        if (l.name == "sweep_vote_timeouts") loop = &l;
    // Fatal, because the loop is dereferenced from here on.
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->tag, "mm_vote tick");
    std::vector<LoopPassFn> bound;
    for (const auto* module : all_modules())
        for (const auto& binding : module->loops)
            if (binding.name == "sweep_vote_timeouts") bound.push_back(binding.pass);
    // Comparing the whole list catches a missing binding as well as a second module binding the
    // same name.
    EXPECT_EQ(bound, (std::vector<LoopPassFn>{sweep_vote_timeouts}));

    const auto m = voting_match(1);
    propose(m.team_a[0], m.id);
    age_votes(m.id, 31);
    SkippingClock clock(2);
    std::vector<std::pair<long, std::int64_t>> passes;  // seconds after start, bans before
    std::stop_source stop;
    run_periodic(
        loop->period,
        [&] {
            // The bans are counted before the pass runs, so each entry shows what the previous
            // passes had done.
            const auto at = std::chrono::duration_cast<std::chrono::seconds>(clock.now() - clock.start).count();
            passes.emplace_back(at, bans(m.id));
            pass();
        },
        clock, stop.get_token(), loop->first);
    // No pass at 0 s: the first comes at 5 s and finds no ban, and the second at 10 s finds the
    // one made by the first.
    EXPECT_EQ(passes, (std::vector<std::pair<long, std::int64_t>>{{5, 0}, {10, 1}}));
}

TEST_F(MmVoteSweepTest, ClientsTickingTogetherRunOnePassPerTurn) {
    const std::string url = database().url();
    std::vector<std::unique_ptr<Backend>> clients;
    // Each client is a separate Backend on the same database, so they can only agree on a turn
    // through the database.
    for (int i = 0; i < 2; ++i) clients.push_back(std::make_unique<Backend>([url] { return url; }, 2));
    {
        auto ctx = test::routine_ctx(*backend_);
        // The UPDATE in the loop below changes only a row that exists, so the turn is claimed once
        // beforehand.
        claim_loop_turn(ctx, "sweep_vote_timeouts", 5s);
    }
    // Each turn finds one idle vote: it is played once.
    for (int turn = 0; turn < 2; ++turn) {
        const auto m = voting_match(1);
        propose(m.team_a[0], m.id);
        age_votes(m.id, 31);
        // Makes the turn due at once instead of after its 5 s period.
        exec("UPDATE background_task_turns SET next_due_at = NOW(3) WHERE name = 'sweep_vote_timeouts'");
        const auto passes = test::passes_of_ticks_together(clients, "sweep_vote_timeouts", 5s, 3, sweep_vote_timeouts);
        // The count of passes is needed besides the bans: a second pass would find the turn
        // already played and leave the number of bans at 1.
        EXPECT_EQ(passes, 1) << "turn " << turn;
        EXPECT_EQ(bans(m.id), 1) << "turn " << turn;
    }
}

}  // namespace
}  // namespace qzn
