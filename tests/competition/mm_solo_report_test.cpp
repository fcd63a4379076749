// The Elo rule, and closing a solo match through the dispatch: the winner
// and both ratings, refusals, one settlement under racing reports, and a
// result settled meanwhile kept in the rating.
#include <gtest/gtest.h>

#include <vector>

#include "competition/mm_elo.hpp"
#include "mm_solo_support.hpp"

namespace qzn {
namespace {

// Checks the rating formula on its own, then the report command that applies it to a stored match.
// A report names the match and says whether the reporter won; the first one accepted fixes the
// winner, writes the resulting ratings to the match row and updates the rating row of both
// players. Further reports on that match are refused. The racing and overlapping cases rely on two
// equal ratings moving by 16 points or on game totals, so a lost or doubled settlement shows in
// the numbers.
TEST(MmElo, KFactor32HeldWithin100And3500) {
    struct Case {
        std::int32_t a, b;
        double score_a;
        std::int32_t new_a, new_b;
    };
    // At 1500 against 1900 the expected score is 1 / (1 + 10) = 0.09, so a win brings 32 * 0.91 =
    // 29 points and a loss costs 3. The limits apply to each side alone: from 105 each, the
    // loser's 89 is raised to 100 while the winner still gets the full 16 and reaches 121.
    const Case cases[] = {
        {1500, 1500, 1.0, 1516, 1484}, {1500, 1500, 0.0, 1484, 1516}, {1500, 1900, 1.0, 1529, 1871},
        {1500, 1900, 0.0, 1497, 1903}, {1200, 1000, 1.0, 1208, 992},  {1000, 1200, 1.0, 1024, 1176},
        {105, 105, 0.0, 100, 121},     {100, 100, 0.0, 100, 116},     {3495, 3495, 1.0, 3500, 3479},
        {3500, 100, 1.0, 3500, 100},   {100, 3500, 1.0, 132, 3468},   {1500, 1600, 1.0, 1520, 1580},
        {1500, 1600, 0.0, 1488, 1612}, {1500, 1500, 0.5, 1500, 1500},
    };
    for (const auto& c : cases) {
        const auto got = elo_update(c.a, c.b, c.score_a);
        EXPECT_EQ(got.a, c.new_a) << c.a << " vs " << c.b << " score " << c.score_a;
        EXPECT_EQ(got.b, c.new_b) << c.a << " vs " << c.b << " score " << c.score_a;
    }
}

class MmSoloReportTest : public test::MmSoloTest {
protected:
    json report(std::int32_t who, std::int64_t match_id, bool won) {
        return ok("matchmaking_match_report", args(who, {{"matchId", match_id}, {"won", won}}));
    }
    // The last figure is 1 when ended_at is set. CONCAT gives NULL if one part is NULL, so this is
    // of use only for a settled match.
    std::string ratings_of(std::int64_t match_id) {
        return text(
            "SELECT CONCAT(rating_a_after, ' ', rating_b_after, ' ', winner_user_id, ' ', ended_at IS NOT "
            "NULL) FROM matchmaking_matches WHERE id = ?",
            match_id);
    }
    std::string row_of(std::int32_t who) {
        return text(
            "SELECT CONCAT(rating, ' ', games_played, ' ', wins) FROM matchmaking_ratings WHERE user_id = ? "
            "AND game_slug = 'chess'",
            who);
    }
};

TEST_F(MmSoloReportTest, TheFirstReportSettlesBothSides) {
    struct Case {
        const char* name;
        std::int32_t before_a, before_b;
        bool a_reports;
        // The reporter's own claim, so the winner depends on both flags: B reporting a loss makes
        // A the winner.
        bool won;
        std::int32_t after_a, after_b;
        bool a_wins;
    };
    const Case cases[] = {
        {"A says he won", 1500, 1500, true, true, 1516, 1484, true},
        {"B says he won", 1500, 1500, false, true, 1484, 1516, false},
        {"A says he lost", 1500, 1600, true, false, 1488, 1612, false},
        {"B says he lost", 1500, 1600, false, false, 1520, 1580, true},
        {"the floor", 110, 110, true, false, 100, 126, false},
        {"the ceiling", 3490, 3490, false, true, 3474, 3500, false},
    };
    for (const auto& c : cases) {
        // Each case starts from fresh rows with 4 games and 2 wins, so a settlement must give 5
        // games, with 3 wins for the winner and still 2 for the loser.
        exec("DELETE FROM matchmaking_ratings");
        rating(alice, "chess", c.before_a, 4, 2);
        rating(bob, "chess", c.before_b, 4, 2);
        const auto id = match(alice, bob, c.before_a, c.before_b);
        const auto reporter = c.a_reports ? alice : bob;
        const auto answer = report(reporter, id, c.won);
        const auto winner = c.a_wins ? alice : bob;
        EXPECT_EQ(ratings_of(id), fmt::format("{} {} {} 1", c.after_a, c.after_b, winner)) << c.name;
        EXPECT_EQ(row_of(alice), fmt::format("{} 5 {}", c.after_a, c.a_wins ? 3 : 2)) << c.name;
        EXPECT_EQ(row_of(bob), fmt::format("{} 5 {}", c.after_b, c.a_wins ? 2 : 3)) << c.name;
        EXPECT_EQ(keys(answer),
                  (std::vector<std::string>{"game_slug", "rating", "games_played", "wins", "last_match_at"}));
        EXPECT_EQ(answer["game_slug"], "chess");
        // The answer is the reporter's own rating row, whichever side won.
        EXPECT_EQ(answer["rating"], c.a_reports ? c.after_a : c.after_b) << c.name;
        EXPECT_EQ(answer["games_played"], 5);
        EXPECT_EQ(answer["last_match_at"].get<std::string>().back(), 'Z');
    }
}

TEST_F(MmSoloReportTest, RefusalsWriteNothingAndAClosedMatchStaysClosed) {
    const auto party = static_cast<std::int64_t>(
        conn->exec("INSERT INTO group_parties (group_id, party_type, host_user_id, title, capacity, public_code) "
                   "VALUES ('g1', 'matchmaking', ?, 'Match', 2, 'ABCDEFGH')",
                   alice)
            .last_insert_id);
    const auto id = match(alice, bob, 1500, 1500, "chess", party);
    for (std::int64_t unknown : {std::int64_t{0}, std::int64_t{-5}, id + 100}) {
        EXPECT_EQ(err("matchmaking_match_report", args(alice, {{"matchId", unknown}, {"won", true}})),
                  "Match introuvable");
    }
    EXPECT_EQ(err("matchmaking_match_report", args(carol, {{"matchId", id}, {"won", true}})),
              "Tu n'es pas joueur de ce match.");
    // A fractional id and a text in place of a boolean are refused, not converted.
    EXPECT_FALSE(call("matchmaking_match_report", args(alice, {{"matchId", 1.5}, {"won", true}})).ok);
    EXPECT_FALSE(call("matchmaking_match_report", args(alice, {{"matchId", id}, {"won", "yes"}})).ok);
    EXPECT_EQ(count("SELECT COUNT(*) FROM matchmaking_ratings"), 0);
    EXPECT_EQ(text("SELECT status FROM group_parties WHERE id = ?", party), "open");

    // First reports: no rating rows before, so each is made with one game.
    const auto answer = report(bob, id, false);
    EXPECT_EQ(answer["rating"], 1484);
    EXPECT_EQ(answer["games_played"], 1);
    EXPECT_EQ(answer["wins"], 0);
    EXPECT_EQ(row_of(alice), "1516 1 1");
    EXPECT_EQ(text("SELECT status FROM group_parties WHERE id = ?", party), "ended");
    // Carol gets this text too, though she is no player here: the closed state is answered before
    // the question of who may report.
    for (auto who : {alice, bob, carol}) {
        EXPECT_EQ(err("matchmaking_match_report", args(who, {{"matchId", id}, {"won", true}})),
                  "Ce match a déjà été clôturé.");
    }
    EXPECT_EQ(ratings_of(id), fmt::format("1516 1484 {} 1", alice));
    EXPECT_EQ(row_of(alice), "1516 1 1");
    EXPECT_EQ(row_of(bob), "1484 1 0");
    // A match without a party settles without touching the parties.
    const auto bare = match(alice, bob);
    report(alice, bare, true);
    // The one ended party is that of the first match.
    EXPECT_EQ(text("SELECT COUNT(*) FROM group_parties WHERE status = 'ended'"), "1");
}

TEST_F(MmSoloReportTest, RacingReportsSettleOnce) {
    for (int round = 0; round < 5; ++round) {
        const auto id = match(alice, bob);
        const auto settled = race(
            4, "matchmaking_match_report",
            [&](int i) {
                // Alice and bob both claim the win, so the claims conflict and the winner changes
                // with whoever comes first. The totals below therefore count games and wins, not
                // ratings.
                return args(i % 2 ? alice : bob, {{"matchId", id}, {"won", true}});
            },
            "Ce match a déjà été clôturé.");
        EXPECT_EQ(settled, 1);
    }
    // Five matches, each counted once for each player.
    EXPECT_EQ(count("SELECT SUM(games_played) FROM matchmaking_ratings WHERE user_id IN (?, ?)", alice, bob), 10);
    EXPECT_EQ(count("SELECT SUM(wins) FROM matchmaking_ratings WHERE user_id IN (?, ?)", alice, bob), 5);
}

TEST_F(MmSoloReportTest, AResultSettledMeanwhileIsKept) {
    // Alice was paired twice at 1500 before either match was reported.
    const auto first = match(alice, bob);
    const auto second = match(carol, alice);
    report(alice, first, true);
    EXPECT_EQ(row_of(alice), "1516 1 1");
    // Her second win adds its own change to the rating she has now.
    const auto answer = report(carol, second, false);
    EXPECT_EQ(answer["rating"], 1484);
    // Both matches were stored at 1500 against 1500, worth 16 points, and 1516 + 16 = 1532.
    // Working the change out from her present 1516 would give 15 and end at 1531.
    EXPECT_EQ(row_of(alice), "1532 2 2");
    // The match row keeps the result counted from its own starting ratings, so it can differ from
    // the player's rating row.
    EXPECT_EQ(ratings_of(second), fmt::format("1484 1516 {} 1", alice));
}

TEST_F(MmSoloReportTest, ResultsOfOnePlayerReportedTogetherAllCount) {
    // Alice, paired four times at 1500, wins all four; her opponents report
    // at the same moment.
    const std::int32_t opponents[] = {bob, carol, dave, user("erin")};
    std::vector<std::int64_t> matches;
    for (auto opponent : opponents) matches.push_back(match(opponent, alice));
    // No rating rows exist yet, so the four settlements compete to create alice's row as well as
    // to change it. Each report is for a different match, so none may be refused.
    const auto settled = race(
        4, "matchmaking_match_report",
        [&](int i) {
            return args(opponents[i], {{"matchId", matches[i]}, {"won", false}});
        },
        "");
    EXPECT_EQ(settled, 4);
    // 1500 + 4 * 16 = 1564; a settlement overwritten by another would leave a smaller rating.
    EXPECT_EQ(row_of(alice), "1564 4 4");
    for (auto opponent : opponents) EXPECT_EQ(row_of(opponent), "1484 1 0");
}

}  // namespace
}  // namespace qzn
