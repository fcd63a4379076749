// The host's result of a team match, the dispute window and finalisation
// through the dispatch: the report and its refusals, the report state, the
// dispute at the edge of the window, the ratings written once, and the
// sweep that ends matches nobody looks at any more.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/modules.hpp"
#include "app/tasks.hpp"
#include "competition/mm_finalize.hpp"
#include "competition/mm_solo_tables.hpp"
#include "mm_host_support.hpp"
#include "support/loop_turns.hpp"

namespace qzn {
namespace {

using namespace std::chrono_literals;
using test::keys_of;

// The hooks are plain functions, so what they saw is kept in globals, which SetUp zeroes before
// each test. They are atomic because the race test finalises from many threads at once.
std::atomic<int> g_hook_calls{0};
std::atomic<std::int64_t> g_hook_winner{0};

// Stands in for the bracket's advance: counts its calls.
void counting_hook(Ctx&, std::int64_t, std::int64_t winner_party_id) {
    ++g_hook_calls;
    g_hook_winner = winner_party_id;
}

// Throws on each call, to show that an error in the hook neither reaches the caller of the
// finalisation nor undoes the ended match.
void failing_hook(Ctx&, std::int64_t, std::int64_t) {
    throw std::runtime_error("bracket unavailable");
}

// Each test drives a match through 'running', 'reporting' and one of the two ended statuses.
// running() and reported() set a status directly in the table, while finalize(), sweep() and the
// dispatched commands exercise the real transitions.
class MmReportTest : public test::MmHostTest {
protected:
    void SetUp() override {
        // The base must run first: it prepares the team tables and the backend that the context
        // below is made from.
        MmHostTest::SetUp();
        auto ctx = test::routine_ctx(*backend_);
        ensure_matchmaking_tables(ctx);
        // Several tests count or sum over the whole ratings table, so rows left by an earlier test
        // would spoil their totals.
        sql("DELETE FROM matchmaking_ratings");
        g_hook_calls = 0;
        g_hook_winner = 0;
        set_match_finished_hook(counting_hook);
    }
    void TearDown() override {
        // The hook is set through a free function and outlives the fixture, so it is taken out
        // before the next test, whichever suite that belongs to.
        set_match_finished_hook(nullptr);
        MmHostTest::TearDown();
    }

    // A match of `per_team` a side, running, hosted by team A's first player.
    TeamMatch running(int per_team = 2, bool tournament = false) {
        auto m = team_match(per_team);
        // The match comes from team_match without a host, so one is set here. The IF gives a
        // tournament id only to tournament matches and leaves NULL for the others.
        exec(
            "UPDATE mm_team_match SET status = 'running', host_user_id = ?, is_tournament = ?, tournament_match_id = "
            "IF(?, 'WB-R1-M1', NULL) WHERE id = ?",
            m.team_a[0], tournament ? 1 : 0, tournament ? 1 : 0, m.id);
        return m;
    }
    // The match reported `seconds` ago by the database's clock, at the start
    // of a database second so the age holds while the test calls.
    void reported(const TeamMatch& m, const char* winner, int seconds) {
        // Several tests sit right on the edge of the 300 s window. A match set to 299 s late in a
        // database second could read 300 s at the next call and be finalised, so the update waits
        // for the start of a second, as age_match does.
        const auto micros = conn->query_one("SELECT MICROSECOND(NOW(6))")->i64(0);
        if (micros > 500'000) std::this_thread::sleep_for(std::chrono::microseconds(1'000'000 - micros + 20'000));
        // A null winner stays an empty optional and is stored as NULL, which together with the
        // status 'reporting' means a draw.
        std::optional<std::string> side;
        if (winner != nullptr) side = winner;
        // The status is forced whatever it was, so a test may call this again on the same match to
        // move its report in time, for example from 301 s back to 300 s.
        exec(
            "UPDATE mm_team_match SET status = 'reporting', winner_team = ?, ended_at = NOW() - INTERVAL ? SECOND "
            "WHERE id = ?",
            side, seconds, m.id);
    }
    json report_args(std::int32_t caller, std::int64_t match_id, const std::string& winner) const {
        return args(caller, {{"matchId", match_id}, {"winnerTeam", winner}});
    }
    json dispute_args(std::int32_t caller, std::int64_t match_id, const std::string& reason) const {
        return args(caller, {{"matchId", match_id}, {"reason", reason}});
    }
    json state(std::int32_t caller, std::int64_t match_id) {
        return ok("mm_match_report_state", args(caller, {{"matchId", match_id}}));
    }
    std::string status_of(std::int64_t match_id) {
        return text("SELECT status FROM mm_team_match WHERE id = ?", match_id);
    }
    std::string party_status(std::int64_t party_id) {
        return text("SELECT status FROM group_parties WHERE id = ?", party_id);
    }
    std::int64_t rating_of(std::int32_t user_id) {
        return count("SELECT rating FROM matchmaking_ratings WHERE user_id = ? AND game_slug = 'cs2'", user_id);
    }
    // Joins both columns into one text such as "1516 won". CONCAT gives NULL while either of them
    // is NULL, so this is for members of a finalised match.
    std::string result_of(std::int64_t match_id, std::int32_t user_id) {
        return text(
            "SELECT CONCAT(rating_after, ' ', result) FROM mm_team_match_members WHERE match_id = ? AND "
            "user_id = ?",
            match_id, user_id);
    }
    // A rating row of five games already played.
    void rate_row(std::int32_t user_id, std::int32_t rating) {
        exec(
            "INSERT INTO matchmaking_ratings (user_id, game_slug, rating, games_played, wins) VALUES (?, 'cs2', ?, 5, "
            "2)",
            user_id, rating);
    }
    // True when this call ended the match, false when it found nothing to do. Errors pass through
    // to the test.
    bool finalize(std::int64_t match_id) {
        auto ctx = test::routine_ctx(*backend_);
        return finalize_team_match(ctx, match_id);
    }
    // Makes a context of its own, so the race test can run it on a separate thread beside the
    // state calls.
    void sweep() {
        auto ctx = test::routine_ctx(*backend_);
        finalize_expired_reports(ctx);
    }
};

// Where a call is wrong in two ways, the expected message tells which check comes first: the match
// id before the winner, and the host before the status.
TEST_F(MmReportTest, ReportRefusalsComeInTheirOrder) {
    const auto m = running();
    const auto host = m.team_a[0];
    const auto member = m.team_b[0];
    const auto pending = team_match(1);
    // The host is put on team B, so team A's first player is not the host. The match is not
    // running either, yet the expected error is the one about the host.
    exec("UPDATE mm_team_match SET host_user_id = ? WHERE id = ?", pending.team_b[0], pending.id);
    const auto voting = running(1);
    // Here the caller is the real host, so the call gets past the host check and is stopped by the
    // status.
    exec("UPDATE mm_team_match SET status = 'vote_in_progress' WHERE id = ?", voting.id);
    struct Case {
        const char* name;
        json args;
        std::string error;
    };
    const std::string bad_winner = "winner_team doit être 'A', 'B' ou 'draw'.";
    const Case cases[] = {
        {"no session", json{{"token", "nope"}, {"matchId", m.id}, {"winnerTeam", "A"}},
         "Session expirée, reconnecte-toi"},
        {"match id 0 before the winner", report_args(host, 0, "team c"), "match_id invalide"},
        {"single c", report_args(host, m.id, "c"), bad_winner},
        {"team c", report_args(host, m.id, "team c"), bad_winner},
        {"empty winner", report_args(host, m.id, ""), bad_winner},
        {"no such match", report_args(host, m.id + 1000, "A"), "Match introuvable"},
        {"a member who is not the host", report_args(member, m.id, "A"),
         "Seul l'hôte du match peut reporter le résultat."},
        {"not the host of a pending match", report_args(pending.team_a[0], pending.id, "A"),
         "Seul l'hôte du match peut reporter le résultat."},
        {"the host while voting", report_args(voting.team_a[0], voting.id, "A"),
         "Match doit être 'running' pour reporter (état : vote_in_progress)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(err("mm_match_report", c.args), c.error);
    }
    // None of the refused calls may have moved the match on.
    EXPECT_EQ(status_of(m.id), "running");
}

TEST_F(MmReportTest, TheHostReportsTheWinnerOrADraw) {
    struct Case {
        const char* given;
        json stored;
    };
    // The winner is trimmed, read without regard to case, and may carry a "team" prefix with a
    // space or an underscore: " TEAM_B " is stored as B. Tie and draw are both stored as null.
    const Case cases[] = {
        {" TEAM_B ", "B"}, {"Team A", "A"}, {"a", "A"}, {"Tie", nullptr}, {"DRAW", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const auto m = running(1);
        auto with_spaces = report_args(m.team_a[0], m.id, c.given);
        // Spaces around the token must not cost the caller his session.
        with_spaces["token"] = "  " + token(m.team_a[0]) + " ";
        const auto got = ok("mm_match_report", with_spaces);
        EXPECT_EQ(keys_of(got), (std::vector<std::string>{"match_id", "status", "winner_team", "ended_at",
                                                          "dispute_window_secs", "dispute_remaining"}));
        EXPECT_EQ(got["match_id"], m.id);
        EXPECT_EQ(got["status"], "reporting");
        EXPECT_EQ(got["winner_team"], c.stored);
        EXPECT_TRUE(got["ended_at"].is_string());
        EXPECT_EQ(got["dispute_window_secs"], 300);
        // The database clock may pass into the next second between the report and the reading of
        // the time left, so 299 is as good as 300.
        EXPECT_GE(got["dispute_remaining"].get<int>(), 299);
        EXPECT_LE(got["dispute_remaining"].get<int>(), 300);
        // The first report moved the match to 'reporting', so even its host cannot report twice
        // and change the winner.
        EXPECT_EQ(err("mm_match_report", report_args(m.team_a[0], m.id, "A")),
                  "Match doit être 'running' pour reporter (état : reporting).");
    }
}

TEST_F(MmReportTest, ATournamentMatchNeedsAWinner) {
    const auto m = running(1, true);
    EXPECT_EQ(err("mm_match_report", report_args(m.team_a[0], m.id, "draw")),
              "Un match de tournoi ne peut pas se terminer sur une égalité.");
    // The refused draw leaves the match running, so the host can still report it with a winner, as
    // the next line does.
    EXPECT_EQ(status_of(m.id), "running");
    EXPECT_EQ(ok("mm_match_report", report_args(m.team_a[0], m.id, "B"))["winner_team"], "B");
}

TEST_F(MmReportTest, StateBeforeAndAfterTheReport) {
    const auto m = running();
    // Before the report the length of the window is given all the same, but nothing remains of it
    // because it has not opened. A plain member who is not the host may read the state.
    EXPECT_EQ(state(m.team_b[1], m.id), (json{{"match_id", m.id},
                                              {"status", "running"},
                                              {"winner_team", nullptr},
                                              {"ended_at", nullptr},
                                              {"dispute_window_secs", 300},
                                              {"dispute_remaining", 0}}));
    EXPECT_EQ(err("mm_match_report_state", args(m.team_a[0], {{"matchId", 0}})), "match_id invalide");
    // A missing match fails here in the query itself, not with the "Match introuvable" of the
    // report command. Only the start of the message is checked.
    EXPECT_TRUE(err("mm_match_report_state", args(m.team_a[0], {{"matchId", m.id + 1000}}))
                    .starts_with("SELECT report state: "));

    // 100 s of 300 are used up, so exactly 200 remain. The winner is null both before the report
    // and after a draw; only the status tells the two apart.
    reported(m, nullptr, 100);
    const auto draw = state(m.team_b[1], m.id);
    EXPECT_EQ(draw["status"], "reporting");
    EXPECT_EQ(draw["winner_team"], nullptr);
    EXPECT_EQ(draw["dispute_remaining"], 200);
    // The database formats its own value here, so the check is on the text form, with its T and Z,
    // and does not depend on the test's clock.
    EXPECT_EQ(draw["ended_at"], text("SELECT DATE_FORMAT(ended_at, '%Y-%m-%dT%H:%i:%sZ') FROM mm_team_match WHERE "
                                     "id = ?",
                                     m.id));
}

TEST_F(MmReportTest, DisputeRefusalsAndTheWindowEdge) {
    const auto m = running();
    const auto outsider = user("outsider");
    struct Case {
        const char* name;
        json args;
        std::string error;
    };
    const std::string bad_reason = "Raison contestation : 1 à 500 caractères.";
    std::string accented_501;
    // Each é takes two bytes in UTF-8, so this is 1002 bytes but 501 characters. The limit counts
    // characters: the next test has 500 accented ones accepted.
    for (int i = 0; i < 501; ++i) accented_501 += "é";
    // The order of the checks shows here too: the id comes before the reason, and membership
    // before the status, since the outsider is told he is no member although the match is still
    // running.
    const Case refused[] = {
        {"match id 0 before the reason", dispute_args(m.team_b[0], 0, ""), "match_id invalide"},
        {"blank reason", dispute_args(m.team_b[0], m.id, "   \t "), bad_reason},
        {"501 characters", dispute_args(m.team_b[0], m.id, accented_501), bad_reason},
        {"not a member", dispute_args(outsider, m.id, "triche"), "Tu n'es pas membre de ce match."},
        {"still running", dispute_args(m.team_b[0], m.id, "triche"), "Contestation interdite (état : running)."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(err("mm_match_dispute", c.args), c.error);
    }

    // One second past the window. The late dispute is refused but does not finalise the match,
    // which stays 'reporting' until a state call or the sweep gets to it.
    reported(m, "A", 301);
    EXPECT_EQ(err("mm_match_dispute", dispute_args(m.team_b[0], m.id, "trop tard")),
              "Fenêtre de contestation expirée (5 min).");
    EXPECT_EQ(status_of(m.id), "reporting");

    // Exactly 300 s is still inside the window; the host may dispute too.
    reported(m, "A", 300);
    const auto disputed = ok("mm_match_dispute", dispute_args(m.team_a[0], m.id, " score faux "));
    EXPECT_EQ(disputed["status"], "ended_disputed");
    EXPECT_EQ(disputed["winner_team"], "A");
    EXPECT_EQ(disputed["dispute_remaining"], 0);
    EXPECT_EQ(party_status(m.party_a), "ended");
    EXPECT_EQ(party_status(m.party_b), "ended");
    // A disputed match ends without ratings: no row is written for any of the four players.
    EXPECT_EQ(count("SELECT COUNT(*) FROM matchmaking_ratings"), 0);
    EXPECT_EQ(err("mm_match_dispute", dispute_args(m.team_b[0], m.id, "encore")),
              "Contestation interdite (état : ended_disputed).");
    // CONCAT_WS skips NULL values, so the empty target is turned into '-' to keep its place
    // visible. The reason " score faux " is stored trimmed.
    EXPECT_EQ(text("SELECT CONCAT_WS('|', actor_id, IFNULL(target_user, '-'), action, before_value, after_value, "
                   "note) FROM admin_audit_log WHERE action = 'mm_match_dispute'"),
              fmt::format("{}|-|mm_match_dispute|status=reporting,winner=A|status=ended_disputed|match_id={} "
                          "reason=score faux",
                          m.team_a[0], m.id));
}

TEST_F(MmReportTest, ADisputedDrawWithALongReasonKeepsItsAuditRow) {
    const auto m = running(1);
    reported(m, nullptr, 10);
    std::string accented_500;
    for (int i = 0; i < 500; ++i) accented_500 += "è";
    // The note starts with "match_id=", the id and " reason=", at least 18 characters, so with 500
    // more it comes to 518 or above. The dispute must still succeed, with the note shortened to
    // fit instead of the insert failing.
    ok("mm_match_dispute", dispute_args(m.team_b[0], m.id, accented_500));
    // CHAR_LENGTH counts characters, not bytes, so the two-byte è counts once. The NULL winner is
    // written out as "draw" in the audit text.
    const auto row = conn->query_one(
        "SELECT before_value, CHAR_LENGTH(note) FROM admin_audit_log WHERE action = 'mm_match_dispute'");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->str(0), "status=reporting,winner=draw");
    EXPECT_EQ(row->i64(1), 512);  // "match_id=… reason=" and the reason, cut to the column
}

TEST_F(MmReportTest, ATournamentDisputeKeepsTheParties) {
    const auto m = running(1, true);
    reported(m, "B", 5);
    ok("mm_match_dispute", dispute_args(m.team_b[0], m.id, "triche"));
    EXPECT_EQ(status_of(m.id), "ended_disputed");
    // An ordinary dispute ends both parties; in a tournament they stay open. The hook is not
    // called either, so no winner moves on from a disputed result.
    EXPECT_EQ(party_status(m.party_a), "open");
    EXPECT_EQ(g_hook_calls, 0);
}

TEST_F(MmReportTest, FinalisationWaitsForTheWindowThenRatesOnce) {
    const auto m = running();
    reported(m, "A", 299);
    // The state command does more than read: it finalises a match whose window has run out. At 299
    // s it must not do so yet.
    EXPECT_EQ(state(m.team_a[0], m.id)["status"], "reporting");
    EXPECT_EQ(count("SELECT COUNT(*) FROM matchmaking_ratings"), 0);

    // At exactly 300 s a dispute is still accepted, as tested above, and a state call already
    // finalises. Whichever comes first decides.
    reported(m, "A", 300);
    const auto ended = state(m.team_b[0], m.id);
    EXPECT_EQ(ended["status"], "ended");
    EXPECT_EQ(ended["dispute_remaining"], 0);
    for (const auto id : m.team_a) {
        // The change fits the Elo formula with a factor of 32: equal sides expect 0.5, so a win
        // brings 32 × (1 - 0.5) = 16 and a loss costs the same.
        EXPECT_EQ(result_of(m.id, id), "1516 won");
        EXPECT_EQ(rating_of(id), 1516);
    }
    for (const auto id : m.team_b) {
        EXPECT_EQ(result_of(m.id, id), "1484 lost");
        EXPECT_EQ(rating_of(id), 1484);
    }
    EXPECT_EQ(count("SELECT SUM(games_played) FROM matchmaking_ratings"), 4);
    EXPECT_EQ(count("SELECT SUM(wins) FROM matchmaking_ratings"), 2);
    EXPECT_EQ(party_status(m.party_a), "ended");
    EXPECT_EQ(party_status(m.party_b), "ended");
    EXPECT_EQ(err("mm_match_dispute", dispute_args(m.team_b[0], m.id, "trop tard")),
              "Contestation interdite (état : ended).");

    // A second call finds nothing to do.
    EXPECT_FALSE(finalize(m.id));
    // Reading the state again must not rate again: the sum of games stays at 4, one for each
    // player.
    state(m.team_b[0], m.id);
    EXPECT_EQ(count("SELECT SUM(games_played) FROM matchmaking_ratings"), 4);
    // The hook is for tournament matches, and this one is not.
    EXPECT_EQ(g_hook_calls, 0);
}

TEST_F(MmReportTest, DrawsClampsAndOddMembers) {
    // A draw of equal sides keeps every rating.
    const auto draw = running(1);
    reported(draw, nullptr, 400);
    // Equal sides expect 0.5 and a draw scores 0.5, so the change is 0. The game still counts as
    // played, but nobody gets a win.
    EXPECT_TRUE(finalize(draw.id));
    EXPECT_EQ(result_of(draw.id, draw.team_a[0]), "1500 draw");
    EXPECT_EQ(result_of(draw.id, draw.team_b[0]), "1500 draw");
    EXPECT_EQ(count("SELECT SUM(wins) FROM matchmaking_ratings"), 0);

    // Ratings stay within 100..3500: 3490 beating 3490 and 105 losing to 105.
    const auto high = running(1);
    // Both members get 3490, so the change is again 16: 3490 + 16 = 3506 is cut to 3500, and below
    // 105 - 16 = 89 is raised to 100. The players have no rating row yet, so the new one follows
    // the clamped member rating.
    exec("UPDATE mm_team_match_members SET rating_before = 3490 WHERE match_id = ?", high.id);
    reported(high, "A", 400);
    EXPECT_TRUE(finalize(high.id));
    EXPECT_EQ(result_of(high.id, high.team_a[0]), "3500 won");
    EXPECT_EQ(rating_of(high.team_a[0]), 3500);
    const auto low = running(1);
    exec("UPDATE mm_team_match_members SET rating_before = 105 WHERE match_id = ?", low.id);
    reported(low, "A", 400);
    EXPECT_TRUE(finalize(low.id));
    EXPECT_EQ(result_of(low.id, low.team_b[0]), "100 lost");
    EXPECT_EQ(rating_of(low.team_b[0]), 100);

    // A member of neither side is rated against team A; a side without
    // members averages 1500.
    const auto odd = running(1);
    // Moving the only B player to 'X' leaves team B empty. Team A's 1700 against the default 1500
    // expects about 0.76, so the win brings 32 × 0.24, rounded to 8. The X player's 1500 against
    // 1700 expects about 0.24 and loses 8.
    exec("UPDATE mm_team_match_members SET team = 'X', rating_before = 1500 WHERE match_id = ? AND user_id = ?", odd.id,
         odd.team_b[0]);
    exec("UPDATE mm_team_match_members SET rating_before = 1700 WHERE match_id = ? AND user_id = ?", odd.id,
         odd.team_a[0]);
    reported(odd, "A", 400);
    EXPECT_TRUE(finalize(odd.id));
    EXPECT_EQ(result_of(odd.id, odd.team_a[0]), "1708 won");   // against an empty team B: 1500
    EXPECT_EQ(result_of(odd.id, odd.team_b[0]), "1492 lost");  // against team A: 1700

    // No member: an error, and the match stays for a later pass.
    const auto empty = running(1);
    exec("DELETE FROM mm_team_match_members WHERE match_id = ?", empty.id);
    reported(empty, "B", 400);
    try {
        finalize(empty.id);
        ADD_FAILURE() << "finalised a match without members";
    } catch (const std::exception& e) {
        // The error reaches a direct caller, while the status below stays 'reporting', so nothing
        // of the attempt is kept.
        EXPECT_STREQ(e.what(), "Aucun membre — finalize impossible.");
    }
    EXPECT_EQ(status_of(empty.id), "reporting");

    // Other statuses are left alone.
    for (const char* status : {"ended", "ended_disputed", "running"}) {
        SCOPED_TRACE(status);
        const auto other = running(1);
        reported(other, "A", 400);
        // Must follow reported(), which sets the status to 'reporting' itself. The match is well
        // past its window, so only the status can hold the finalisation back.
        exec("UPDATE mm_team_match SET status = ? WHERE id = ?", status, other.id);
        EXPECT_FALSE(finalize(other.id));
        EXPECT_EQ(status_of(other.id), status);
    }
}

TEST_F(MmReportTest, AResultSettledMeanwhileIsKept) {
    const auto m = running(1);
    reported(m, "A", 400);
    // Between the report and the finalisation the winner's rating moved on
    // (another match, a tournament bonus): the change adds to it.
    rate_row(m.team_a[0], 1600);
    EXPECT_TRUE(finalize(m.id));
    // The change is worked out from the 1500 stored with the match, not from the current 1600. It
    // is 16, giving 1616; reckoned from 1600 against 1500 it would have been about 12.
    EXPECT_EQ(rating_of(m.team_a[0]), 1616);
    EXPECT_EQ(count("SELECT games_played FROM matchmaking_ratings WHERE user_id = ?", m.team_a[0]), 6);
    // The loser had no rating row, so his starts from the match's 1500 less 16.
    EXPECT_EQ(rating_of(m.team_b[0]), 1484);
}

TEST_F(MmReportTest, TournamentMatchesGoToTheHook) {
    const auto won = running(1, true);
    reported(won, "B", 400);
    EXPECT_TRUE(finalize(won.id));
    EXPECT_EQ(g_hook_calls, 1);
    // The hook is given the id of the winning party, not the side's letter or a player.
    EXPECT_EQ(g_hook_winner, won.party_b);
    // The winner plays on with its party.
    EXPECT_EQ(party_status(won.party_a), "open");
    EXPECT_EQ(party_status(won.party_b), "open");

    const auto draw = running(1, true);
    // The report command refuses a draw in a tournament, so the row is written directly. It still
    // finalises, but there is no winner to pass on and the hook count stays at 1.
    reported(draw, nullptr, 400);
    EXPECT_TRUE(finalize(draw.id));
    EXPECT_EQ(g_hook_calls, 1);

    set_match_finished_hook(failing_hook);
    const auto failing = running(1, true);
    reported(failing, "A", 400);
    // The hook throws, yet the call returns true and the match stays ended: the bracket's trouble
    // does not cost the players their result.
    EXPECT_TRUE(finalize(failing.id));
    EXPECT_EQ(status_of(failing.id), "ended");
}

TEST_F(MmReportTest, ASweepRacingStateCallsRatesOnce) {
    const auto m = running(2, true);
    reported(m, "A", 400);
    std::vector<std::jthread> callers;
    std::atomic<int> ended{0};
    for (int i = 0; i < 20; ++i) {
        callers.emplace_back([&, i] {
            // Spreads the calls over all four players: 0 is the first of A, 1 the first of B, 2
            // the second of A, 3 the second of B, and then round again. The index is captured by
            // value because the loop goes on changing it while the threads run.
            const auto caller = i % 2 == 0 ? m.team_a[i / 2 % 2] : m.team_b[i / 2 % 2];
            auto r = call("mm_match_report_state", args(caller, {{"matchId", m.id}}));
            if (r.ok && r.value["status"] == "ended") ++ended;
        });
    }
    callers.emplace_back([&] { sweep(); });
    // Destroying a jthread joins it, so all callers and the sweep are done before the checks
    // below.
    callers.clear();
    // Callers that lost the race must see 'ended' as well, not an error or a stale 'reporting',
    // while the hook and the ratings show the work done once.
    EXPECT_EQ(ended, 20);
    EXPECT_EQ(g_hook_calls, 1);
    EXPECT_EQ(count("SELECT SUM(games_played) FROM matchmaking_ratings"), 4);
    EXPECT_EQ(rating_of(m.team_a[0]), 1516);
    EXPECT_EQ(rating_of(m.team_b[1]), 1484);
}

TEST_F(MmReportTest, TheSweepEndsDueMatchesOnly) {
    const auto due = running(1);
    reported(due, "A", 300);
    const auto fresh = running(1);
    // Well inside the 300 s: a slow machine may take seconds to reach the sweep.
    reported(fresh, "A", 240);
    // Without members this match cannot be finalised. Its error must stay inside the sweep, which
    // would otherwise throw here, and must not keep the due match from ending.
    const auto broken = running(1);
    exec("DELETE FROM mm_team_match_members WHERE match_id = ?", broken.id);
    reported(broken, "A", 900);
    sweep();
    EXPECT_EQ(status_of(due.id), "ended");
    EXPECT_EQ(status_of(fresh.id), "reporting");
    EXPECT_EQ(status_of(broken.id), "reporting");
    EXPECT_EQ(party_status(due.party_a), "ended");
    EXPECT_EQ(party_status(fresh.party_a), "open");
}

TEST_F(MmReportTest, TheSweepRunsOnePassPerPeriodAfterOnePeriod) {
    const BackgroundLoop* loop = nullptr;
    for (const auto& l : background_loops())
        if (l.name == "finalize_expired_reports") loop = &l;
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->tag, "mm_report tick");
    EXPECT_EQ(loop->period, 30s);
    EXPECT_EQ(loop->first, FirstTick::AfterOnePeriod);
    std::vector<LoopPassFn> bound;
    for (const auto* module : all_modules())
        for (const auto& binding : module->loops)
            if (binding.name == "finalize_expired_reports") bound.push_back(binding.pass);
    // Comparing the whole vector also shows that just one module binds the name; a second binding
    // would add an entry.
    EXPECT_EQ(bound, (std::vector<LoopPassFn>{finalize_expired_reports}));

    const std::string url = database().url();
    std::vector<std::unique_ptr<Backend>> clients;
    // Two backends on the same database act as two clients whose loops come due together.
    for (int i = 0; i < 2; ++i) clients.push_back(std::make_unique<Backend>([url] { return url; }, 2));
    {
        auto ctx = test::routine_ctx(*backend_);
        // Taking the turn up front puts the next one a full period away, so the first ticks below
        // find nothing due.
        claim_loop_turn(ctx, "finalize_expired_reports", 30s);
    }
    for (int turn = 0; turn < 2; ++turn) {
        SCOPED_TRACE(turn);
        const auto m = running(1);
        // Long past its window, so it stays 'reporting' below only because no pass ran. The status
        // is read from the table, since a state call would finalise the match itself.
        reported(m, "A", 400);
        // Nothing before the turn is due.
        EXPECT_EQ(test::passes_of_ticks_together(clients, "finalize_expired_reports", 30s, 2, finalize_expired_reports),
                  0);
        EXPECT_EQ(status_of(m.id), "reporting");
        // Makes the turn due at once instead of waiting 30 s. The pass that follows claims it
        // again, so in the second round the early ticks must once more find nothing.
        exec("UPDATE background_task_turns SET next_due_at = NOW(3) WHERE name = 'finalize_expired_reports'");
        EXPECT_EQ(test::passes_of_ticks_together(clients, "finalize_expired_reports", 30s, 2, finalize_expired_reports),
                  1);
        EXPECT_EQ(status_of(m.id), "ended");
    }
}

}  // namespace
}  // namespace qzn
