/*
 * Drives the staff and session commands of the mini-games: play sessions, the staff overview,
 * clearing scores and switching games off and on. Each test calls a command for a signed-in user,
 * then reads the tables through conn, so the answer and the stored rows are both checked. The
 * fixture's helpers wrap the session calls and the lookups that the tests repeat. Whole-table
 * counts and exact audit rows work because the shared SetUp empties these tables before each test.
 */
#include <gtest/gtest.h>

#include "minigame_support.hpp"

namespace qzn::test {
namespace {

class MinigameAdminTest : public MinigameTest {
protected:
    std::int64_t start(std::int32_t who, const std::string& game) {
        return ok("minigame_session_start", args(who, {{"game", game}})).get<std::int64_t>();
    }
    // The end answers null whether or not it closed a record, so a test must read duration_of() to
    // know what happened.
    json end(std::int32_t who, std::int64_t id, std::int64_t duration) {
        return ok("minigame_session_end", args(who, {{"sessionId", id}, {"durationMs", duration}}));
    }
    // Null stands both for a session still open and for an id without a row; where the difference
    // matters, count the rows.
    json duration_of(std::int64_t id) {
        auto row = conn->query_one("SELECT duration_ms FROM minigame_playtime WHERE id = ?", id);
        return row && !row->is_null(0) ? json(row->i64(0)) : json(nullptr);
    }
    // A game that is not listed gives null, so the caller's comparison fails rather than matching
    // another line.
    json entry(const json& overview, const std::string& game) {
        for (const auto& e : overview)
            if (e["game"] == game) return e;
        return nullptr;
    }
};

TEST_F(MinigameAdminTest, PlayTimeIsClampedAndClosedOnceByItsOwner) {
    struct Case {
        std::int64_t duration;
        std::int64_t stored;
    };
    // 43200000 ms is twelve hours. -5 is raised to 0 and 50000000 cut to 43200000, while both
    // bounds are stored as sent.
    const std::vector<Case> cases = {{-5, 0}, {0, 0}, {1, 1}, {43200000, 43200000}, {50000000, 43200000}};
    for (const auto& c : cases) {
        // A new session for each case, because a closed one keeps its first duration.
        const auto id = start(alice, "snake");
        EXPECT_EQ(end(alice, id, c.duration), nullptr);
        EXPECT_EQ(duration_of(id), c.stored) << c.duration;
    }
    const auto id = start(alice, " Tetris ");
    // The row holds the trimmed, lower-case slug, not the text that was sent.
    EXPECT_EQ(count("SELECT COUNT(*) FROM minigame_playtime WHERE id = ? AND game = 'tetris'", id), 1);
    // Another user's end, then an unknown id: nothing changes.
    EXPECT_EQ(end(bob, id, 500), nullptr);
    EXPECT_EQ(duration_of(id), nullptr);
    EXPECT_EQ(end(alice, id + 1000, 500), nullptr);
    // The owner's first end stores 700. The second gets the same null answer but leaves 700 in
    // place, so a repeated call cannot change the time played.
    EXPECT_EQ(end(alice, id, 700), nullptr);
    EXPECT_EQ(end(alice, id, 900), nullptr);
    EXPECT_EQ(duration_of(id), 700);
    // Two starts give two open records; a disabled game is recorded too.
    ok("admin_minigame_set_enabled", args(moderator, {{"game", "rush"}, {"enabled", false}}));
    const auto a = start(bob, "rush");
    const auto b = start(bob, "rush");
    EXPECT_NE(a, b);
    // Bob's earlier try at ending alice's session left no row of his own, so just these two are
    // counted.
    EXPECT_EQ(count("SELECT COUNT(*) FROM minigame_playtime WHERE user_id = ? AND ended_at IS NULL", bob), 2);
    // The slug first, then the session; the end takes no game.
    EXPECT_EQ(err("minigame_session_start", {{"token", "nope"}, {"game", "air hockey"}}),
              "Jeu 'air hockey' non supporté.");
    // The slug is valid here, so the check goes on to the session, where the added space makes the
    // token unknown.
    EXPECT_EQ(err("minigame_session_start", {{"token", token(bob) + " "}, {"game", "rush"}}), "Session invalide.");
    EXPECT_EQ(err("minigame_session_end", {{"token", "nope"}, {"sessionId", a}, {"durationMs", 5}}),
              "Session invalide.");
    // The token is good in both calls, so it is the fraction and then the text id that are
    // refused; the wording is left open.
    EXPECT_FALSE(call("minigame_session_end", args(bob, {{"sessionId", a}, {"durationMs", 2.5}})).ok);
    EXPECT_FALSE(call("minigame_session_end", args(bob, {{"sessionId", "1"}, {"durationMs", 2}})).ok);
}

TEST_F(MinigameAdminTest, TheOverviewListsTheTwentyFiveGames) {
    const auto fresh = ok("admin_minigame_overview", args(moderator));
    // Games without scores or sessions still get a line, with zeros rather than nulls.
    ASSERT_EQ(fresh.size(), 25u);
    EXPECT_EQ(fresh.front()["game"], "snake");
    EXPECT_EQ(fresh.back()["game"], "rush");
    for (const auto& e : fresh) {
        // The expected names are not in alphabetical order, so the order of the fields in the
        // answer counts too.
        EXPECT_EQ(keys(e), (std::vector<std::string>{"game", "plays", "players", "best_score", "disabled", "launches",
                                                     "avg_session_ms"}));
        EXPECT_EQ(e["plays"], 0);
        EXPECT_EQ(e["players"], 0);
        EXPECT_EQ(e["best_score"], 0);
        EXPECT_EQ(e["disabled"], false);
        EXPECT_EQ(e["launches"], 0);
        EXPECT_EQ(e["avg_session_ms"], 0);
    }
    submit(alice, "snake", 10);
    submit(alice, "snake", 30);
    submit(bob, "snake", 30);
    // Both tetris scores are below zero so that a best counted up from 0 would show: the larger of
    // -5 and -7 is -5.
    submit(alice, "tetris", -5);
    submit(bob, "tetris", -7);
    end(alice, start(alice, "memory"), 1000);
    end(bob, start(bob, "memory"), 1001);
    start(carol, "memory");  // open: a launch, not in the average
    ok("admin_minigame_set_enabled", args(moderator, {{"game", "reversi"}, {"enabled", false}}));
    const auto overview = ok("admin_minigame_overview", args(moderator));
    // Alice's 10 and 30 and bob's 30 make three plays by two players. Launches stay at 0, because
    // they come from started sessions and not from scores.
    EXPECT_EQ(entry(overview, "snake"), (json{{"game", "snake"},
                                              {"plays", 3},
                                              {"players", 2},
                                              {"best_score", 30},
                                              {"disabled", false},
                                              {"launches", 0},
                                              {"avg_session_ms", 0}}));
    EXPECT_EQ(entry(overview, "tetris")["best_score"], -5);
    EXPECT_EQ(entry(overview, "memory")["launches"], 3);
    // (1000 + 1001) / 2 is 1000.5, rounded to 1001. Carol's open session taken as 0 would give 667
    // instead.
    EXPECT_EQ(entry(overview, "memory")["avg_session_ms"], 1001);
    EXPECT_EQ(entry(overview, "reversi")["disabled"], true);
}

TEST_F(MinigameAdminTest, ClearingScoresWritesItsAuditRowAndTheBestsFollow) {
    pin_clock(kNoon);
    submit(alice, "snake", 90);
    submit(alice, "snake", 10);
    submit(bob, "snake", 50);
    pin_clock(kNoon + 60);
    submit(alice, "tetris", 40);
    // The answer is the number of scores removed: two of alice's and one of bob's. Clearing a game
    // that has none answers 0 and is no error.
    EXPECT_EQ(ok("admin_minigame_clear_scores", args(moderator, {{"game", " Snake "}})), 3);
    EXPECT_EQ(ok("admin_minigame_clear_scores", args(moderator, {{"game", "snake"}})), 0);
    EXPECT_EQ(ok("admin_minigame_clear_scores", args(moderator, {{"game", "rush"}})), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM minigame_scores WHERE game = 'snake'"), 0);
    EXPECT_EQ(ok("minigame_leaderboard", {{"game", "snake"}}), json::array());
    // The all-games list forgets the cleared game: bob is gone, alice keeps tetris.
    const auto all = ok("minigame_leaderboard", json::object());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]["user_id"], alice);
    EXPECT_EQ(all[0]["game"], "tetris");
    EXPECT_EQ(all[0]["best_score"], 40);
    // Alice had three plays over all games; the two in snake went with the clear, so her total has
    // to be lowered and not just her best.
    EXPECT_EQ(all[0]["plays"], 1);
    EXPECT_EQ(all[0]["last_played"], "2026-12-15T12:01:00Z");
    EXPECT_EQ(ok("minigame_my_rank", args(bob, {{"game", "snake"}}))["total_players"], 0);
    const auto rows = conn->query(
        "SELECT actor_id, target_user, action, before_value, after_value, note FROM admin_audit_log ORDER BY id");
    // One row for each of the three calls, also for the two that removed nothing. The first
    // three-score clear reads 3 before and 0 after, with the normalized slug in the note.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].i32(0), moderator);
    // A clear concerns a game and no single user, so there is no target.
    EXPECT_TRUE(rows[0].is_null(1));
    EXPECT_EQ(rows[0].str(2), "minigame_clear_scores");
    EXPECT_EQ(rows[0].str(3), "3");
    EXPECT_EQ(rows[0].str(4), "0");
    EXPECT_EQ(rows[0].str(5), "snake");
    EXPECT_EQ(rows[1].str(3), "0");
    EXPECT_EQ(rows[2].str(5), "rush");
    // Refused callers write nothing.
    EXPECT_EQ(err("admin_minigame_clear_scores", args(alice, {{"game", "tetris"}})),
              "Accès refusé : staff Qu3nzo requis.");
    // Alice's tetris score and the count of three audit rows show that the role is checked before
    // either write.
    EXPECT_EQ(count("SELECT COUNT(*) FROM minigame_scores WHERE game = 'tetris'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM admin_audit_log"), 3);
}

TEST_F(MinigameAdminTest, SwitchingAGameWritesItsAuditRow) {
    // A second staff member with another role, so that the rows tell who acted.
    exec("UPDATE users SET staff_role = 'admin' WHERE id = ?", bob);
    EXPECT_EQ(ok("minigame_disabled_list"), json::array());
    struct Case {
        std::int32_t staff;
        std::string game;
        bool enabled;
        json listed;
        const char* before;
    };
    // The cases build on each other: before is the state the earlier ones left. Bob's switch-off
    // of tetris finds it disabled already and changes nothing, yet it writes its own row, from
    // disabled to disabled.
    const std::vector<Case> cases = {
        {moderator, "Tetris ", false, {"tetris"}, "enabled"}, {bob, "tetris", false, {"tetris"}, "disabled"},
        {bob, "rush", true, {"tetris"}, "enabled"},           {moderator, "TETRIS", true, json::array(), "disabled"},
        {moderator, "rush", false, {"rush"}, "enabled"},
    };
    for (const auto& c : cases) {
        // The answer is the state just set, not the one before it.
        EXPECT_EQ(ok("admin_minigame_set_enabled", args(c.staff, {{"game", c.game}, {"enabled", c.enabled}})),
                  c.enabled);
        EXPECT_EQ(ok("minigame_disabled_list"), c.listed) << c.game;
        // The highest id is the row this case wrote, since each call adds one.
        auto last = conn->query_one(
            "SELECT actor_id, action, before_value, after_value, note FROM admin_audit_log ORDER BY id DESC LIMIT 1");
        ASSERT_TRUE(last);
        EXPECT_EQ(last->i32(0), c.staff);
        EXPECT_EQ(last->str(1), "minigame_set_enabled");
        EXPECT_EQ(last->str(2), c.before) << c.game;
        EXPECT_EQ(last->str(3), c.enabled ? "enabled" : "disabled");
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM admin_audit_log"), 5);
    // The query selects a user id, so count() gives the person who switched the game off, not a
    // number of rows.
    EXPECT_EQ(count("SELECT disabled_by FROM minigame_disabled WHERE game = 'rush'"), moderator);
    // Disabled twice: one row, the second caller's.
    ok("admin_minigame_set_enabled", args(bob, {{"game", "rush"}, {"enabled", false}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM minigame_disabled"), 1);
    EXPECT_EQ(count("SELECT disabled_by FROM minigame_disabled WHERE game = 'rush'"), bob);
    EXPECT_EQ(err("admin_minigame_set_enabled", args(alice, {{"game", "rush"}, {"enabled", true}})),
              "Accès refusé : staff Qu3nzo requis.");
    // The refused call asked to enable rush, so the row that disables it must still be there.
    EXPECT_EQ(count("SELECT COUNT(*) FROM minigame_disabled"), 1);
}

}  // namespace
}  // namespace qzn::test
