// The league boards through the dispatch: the game's check, the order and
// the values of the standings, the two sizes, and the ladder's streaks
// (worked out from rated solo results newest first, capped, and left at 0
// when the results cannot be read).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "competition/league_standings.hpp"
#include "mm_solo_support.hpp"

namespace qzn {
namespace {

class LeagueStandingsTest : public test::MmSoloTest {
protected:
    // A finished rated match, `age` seconds ago, won by `winner` (none: a draw).
    void result(std::int32_t a, std::int32_t b, std::optional<std::int32_t> winner, int age,
                const std::string& game = "cs2") {
        const auto id = match(a, b, 1500, 1500, game, std::nullopt, age + 60);
        exec("UPDATE matchmaking_matches SET winner_user_id = ?, ended_at = NOW() - INTERVAL ? SECOND WHERE id = ?",
             winner, age, id);
    }
    std::vector<std::string> names(const json& board) {
        std::vector<std::string> out;
        for (const auto& row : board) out.push_back(row.at("username"));
        return out;
    }
};

TEST_F(LeagueStandingsTest, StandingsOrderAndValues) {
    rating(alice, "cs2", 1600, 10, 12);  // more wins than games: no losses
    rating(bob, "cs2", 1600, 20, 14);
    rating(carol, "cs2", 1700, 5, 1);
    rating(dave, "lol", 2000, 3, 3);
    exec("INSERT INTO matchmaking_ratings (user_id, game_slug, rating) VALUES (999999, 'cs2', 3000)");  // no user
    const auto board = ok("league_standings", args(alice, {{"game", " CS2 "}}));
    ASSERT_EQ(board.size(), 3u);
    EXPECT_EQ(keys(board.at(0)), (std::vector<std::string>{"username", "rating", "wins", "losses", "isSelf"}));
    EXPECT_EQ(names(board), (std::vector<std::string>{"carol", "bob", "alice"}));
    EXPECT_EQ(board.at(0),
              (json{{"username", "carol"}, {"rating", 1700}, {"wins", 1}, {"losses", 4}, {"isSelf", false}}));
    EXPECT_EQ(board.at(1).at("losses"), 6);
    EXPECT_EQ(board.at(2).at("losses"), 0);
    EXPECT_EQ(board.at(2).at("isSelf"), true);

    EXPECT_EQ(ok("league_standings", args(alice, {{"game", "apex"}})), json::array());
    EXPECT_EQ(ok("league_ladder", args(alice, {{"game", "apex"}})), json::array());
    for (const char* command : {"league_standings", "league_ladder"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(err(command, args(alice, {{"game", "csgo"}})), "Jeu inconnu.");
        EXPECT_EQ(err(command, {{"token", "nobody"}, {"game", "csgo"}}), "Session expirée, reconnecte-toi");
    }
}

TEST_F(LeagueStandingsTest, BoardSizes) {
    std::vector<std::int32_t> players;
    for (int i = 0; i < 250; ++i) {
        const auto id = test::seed_user(*conn, "p" + std::to_string(i), "p" + std::to_string(i) + "@example.test");
        rating(id, "valorant", 3000 - i);
        players.push_back(id);
    }
    // alice is the weakest of all: on neither board.
    rating(alice, "valorant", 100);
    const auto standings = ok("league_standings", args(alice, {{"game", "valorant"}}));
    const auto ladder = ok("league_ladder", args(alice, {{"game", "valorant"}}));
    EXPECT_EQ(standings.size(), 200u);
    EXPECT_EQ(ladder.size(), 100u);
    EXPECT_EQ(standings.at(199).at("username"), "p199");
    EXPECT_EQ(ladder.at(99).at("username"), "p99");
    for (const auto& board : {standings, ladder})
        for (const auto& row : board) EXPECT_EQ(row.at("isSelf"), false);
}

TEST(LeagueLadderStreaks, RunsFromTheNewestResult) {
    constexpr std::int32_t p = 1;
    constexpr std::int32_t q = 2;  // another ladder player
    constexpr std::int32_t o = 9;  // not on the ladder
    const auto win = LadderResult{p, o, p};
    const auto loss = LadderResult{o, p, o};
    const auto draw = LadderResult{p, o, std::nullopt};
    const struct {
        const char* name;
        std::vector<LadderResult> results;
        std::int32_t streak;
    } cases[] = {
        {"win win loss", {win, win, loss}, 2},
        {"loss loss win", {loss, loss, win}, -2},
        {"win then draw", {win, draw, win}, 1},
        {"draw first", {draw, win, win}, 0},
        {"nothing", {}, 0},
        {"against another ladder player", {LadderResult{q, p, p}, win}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ladder_streaks({p, q}, c.results).at(0), c.streak);
    }
    EXPECT_EQ(ladder_streaks({p, q}, {LadderResult{q, p, p}, LadderResult{q, o, q}}),
              (std::vector<std::int32_t>{1, -1}));
}

TEST_F(LeagueStandingsTest, LadderStreaksFromRatedResults) {
    const auto erin = user("erin");
    rating(alice, "cs2", 1900);
    rating(bob, "cs2", 1800);
    rating(carol, "cs2", 1700);
    rating(dave, "cs2", 1600);
    // alice: win, win, then a loss to someone off the ladder; a running match
    // and another game's results do not count.
    result(alice, erin, alice, 10);
    result(bob, alice, alice, 20);
    result(alice, erin, erin, 30);
    match(alice, erin, 1500, 1500, "cs2");
    result(alice, erin, erin, 5, "lol");
    // bob: loss (above), loss, win. carol: a draw is her newest result.
    result(bob, erin, erin, 25);
    result(bob, erin, bob, 35);
    result(carol, dave, std::nullopt, 1);
    result(carol, dave, carol, 40);
    const auto ladder = ok("league_ladder", args(bob, {{"game", "cs2"}}));
    ASSERT_EQ(ladder.size(), 4u);
    EXPECT_EQ(keys(ladder.at(0)),
              (std::vector<std::string>{"username", "rating", "wins", "losses", "isSelf", "streak"}));
    std::vector<int> streaks;
    for (const auto& row : ladder) streaks.push_back(row.at("streak"));
    EXPECT_EQ(names(ladder), (std::vector<std::string>{"alice", "bob", "carol", "dave"}));
    EXPECT_EQ(streaks, (std::vector<int>{2, -2, 0, 0}));
    EXPECT_EQ(ladder.at(1).at("isSelf"), true);

    // Without the results the ladder still answers, every streak at 0.
    exec("RENAME TABLE matchmaking_matches TO matchmaking_matches_away");
    const auto blind = ok("league_ladder", args(bob, {{"game", "cs2"}}));
    exec("RENAME TABLE matchmaking_matches_away TO matchmaking_matches");
    ASSERT_EQ(blind.size(), 4u);
    for (const auto& row : blind) EXPECT_EQ(row.at("streak"), 0);
}

TEST_F(LeagueStandingsTest, LadderReadsTheNewest4000Results) {
    rating(alice, "cs2", 1900);
    // 4,010 wins in a row: the run is cut where the reading stops.
    exec(
        "INSERT INTO matchmaking_matches (group_id, game_slug, mode, player_a, player_b, rating_a_before, "
        "rating_b_before, winner_user_id, started_at, ended_at) SELECT 'g1', 'cs2', 'solo', ?, ?, 1500, 1500, ?, NOW() "
        "- INTERVAL seq + 60 SECOND, NOW() - INTERVAL seq SECOND FROM seq_1_to_4010",
        alice, bob, alice);
    EXPECT_EQ(ok("league_ladder", args(alice, {{"game", "cs2"}})).at(0).at("streak"), 4000);
}

}  // namespace
}  // namespace qzn
