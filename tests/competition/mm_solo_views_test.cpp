// The solo views through the dispatch: the caller's ratings, his history
// seen from his side with its row limit, and a group's leaderboard.
#include <gtest/gtest.h>

#include "mm_solo_support.hpp"

namespace qzn {
namespace {

// Seeds ratings, matches and groups straight in the tables, then reads them back through three
// dispatch commands and checks the JSON a client gets. Each test starts from the fixture's emptied
// tables and its four signed-in accounts, and `args` adds the caller's token to the request.
// Because the rows are written directly, the expected ranks, sides and null fields follow from the
// seeded numbers alone, with no queueing, pairing or result report run first.
class MmSoloViewsTest : public test::MmSoloTest {};

TEST_F(MmSoloViewsTest, RatingsOneGameOrAllBestFirst) {
    // A player without any rating row gets an empty array, neither an error nor a default rating.
    EXPECT_EQ(ok("matchmaking_ratings_get", args(alice)), json::array());
    rating(alice, "chess", 1400, 3, 1);
    rating(alice, "go", 1700, 2, 2);
    rating(bob, "chess", 1900);
    const auto all = ok("matchmaking_ratings_get", args(alice));
    ASSERT_EQ(all.size(), 2u);
    // The keys are compared as a list, so a field that is renamed, added or moved fails here.
    EXPECT_EQ(keys(all[0]), (std::vector<std::string>{"game_slug", "rating", "games_played", "wins", "last_match_at"}));
    EXPECT_EQ(all[0]["game_slug"], "go");
    EXPECT_EQ(all[0]["rating"], 1700);
    EXPECT_EQ(all[1]["game_slug"], "chess");
    EXPECT_EQ(all[1]["games_played"], 3);
    EXPECT_EQ(all[1]["wins"], 1);
    EXPECT_EQ(all[1]["last_match_at"].get<std::string>().back(), 'Z');
    struct Case {
        json game;
        std::vector<std::string> games;
    };
    // The filter is trimmed and lowercased, so " CHESS " finds chess. A well-formed slug without a
    // rating gives an empty list, while "a.b", "x y", an empty string and null act as no filter
    // and give both games. The leaderboard differs: it refuses "a.b".
    const Case cases[] = {
        {" CHESS ", {"chess"}}, {"checkers", {}},         {"a.b", {"go", "chess"}},
        {"", {"go", "chess"}},  {"x y", {"go", "chess"}}, {nullptr, {"go", "chess"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (const auto& row : ok("matchmaking_ratings_get", args(alice, {{"gameSlug", c.game}})))
            got.push_back(row["game_slug"]);
        EXPECT_EQ(got, c.games) << c.game.dump();
    }
    // No WHERE clause is needed: the row read next belongs to alice and must show a JSON null for
    // the missing time.
    exec("UPDATE matchmaking_ratings SET last_match_at = NULL");
    EXPECT_EQ(ok("matchmaking_ratings_get", args(alice, {{"gameSlug", "go"}}))[0]["last_match_at"], nullptr);
}

TEST_F(MmSoloViewsTest, HistoryFromTheCallersSideNewestFirst) {
    // Alice sits on side B here, so her own rating is 1450 and her opponent's 1600. Seeding her on
    // side A in the next match checks both mappings.
    const auto lost = match(bob, alice, 1600, 1450, "chess", std::nullopt, 100);
    exec(
        "UPDATE matchmaking_matches SET rating_a_after = 1610, rating_b_after = 1440, winner_user_id = ?, ended_at "
        "= NOW() WHERE id = ?",
        bob, lost);
    const auto open = match(alice, carol, 1440, 1500, "go", 77, 10);
    match(bob, carol, 1500, 1500, "chess", std::nullopt, 5);  // not hers
    const auto rows = ok("matchmaking_history", args(alice));
    ASSERT_EQ(rows.size(), 2u);
    // The start time comes from the database's clock, so it is copied from the reply itself and
    // its format is checked apart. The fields that only a finished match has are null here, and
    // `won` is null rather than false.
    EXPECT_EQ(rows[0], (json{{"match_id", open},
                             {"party_id", 77},
                             {"game_slug", "go"},
                             {"mode", "solo"},
                             {"opponent_id", carol},
                             {"opponent_pseudo", "carol"},
                             {"rating_before", 1440},
                             {"rating_after", nullptr},
                             {"opponent_rating", 1500},
                             {"won", nullptr},
                             {"started_at", rows[0]["started_at"]},
                             {"ended_at", nullptr}}));
    // Twenty characters is the length of a UTC time such as 2026-01-01T10:00:00Z.
    EXPECT_EQ(rows[0]["started_at"].get<std::string>().size(), 20u);
    EXPECT_EQ(rows[1]["match_id"], lost);
    EXPECT_EQ(rows[1]["opponent_id"], bob);
    EXPECT_EQ(rows[1]["rating_before"], 1450);
    EXPECT_EQ(rows[1]["rating_after"], 1440);
    EXPECT_EQ(rows[1]["opponent_rating"], 1600);
    EXPECT_EQ(rows[1]["won"], false);
    EXPECT_TRUE(rows[1]["ended_at"].is_string());
    // Bob's newest match is the unfinished one against carol, so the match he won against alice
    // comes second.
    EXPECT_EQ(ok("matchmaking_history", args(bob))[0]["won"], nullptr);
    EXPECT_EQ(ok("matchmaking_history", args(bob))[1]["won"], true);
    // The opponent's account gone: an empty pseudo, the match still listed.
    exec("DELETE FROM users WHERE id = ?", carol);
    EXPECT_EQ(ok("matchmaking_history", args(alice))[0]["opponent_pseudo"], "");
}

TEST_F(MmSoloViewsTest, HistoryRowLimit) {
    // The loop index is the age in seconds, so match 0 is the newest. Sides alternate to put alice
    // on both, and 130 rows are more than the largest limit can return.
    for (int i = 0; i < 130; ++i)
        i % 2 ? match(alice, bob, 1500, 1500, "chess", std::nullopt, i)
              : match(bob, alice, 1500, 1500, "chess", std::nullopt, i);
    // A null limit gives 20 rows. Other numbers are brought into the range 1 to 100: 0 and -5
    // become 1, 37 stays, and 1000 becomes 100.
    const std::pair<json, std::size_t> limits[] = {{nullptr, 20}, {0, 1}, {-5, 1}, {1, 1}, {37, 37}, {1000, 100}};
    for (const auto& [limit, size] : limits) {
        const auto rows = ok("matchmaking_history", args(alice, {{"limit", limit}}));
        EXPECT_EQ(rows.size(), size) << limit.dump();
        // Fixed-width times sort as text in time order, so a string comparison is enough; equal
        // times are allowed.
        for (std::size_t i = 1; i < rows.size(); ++i)
            EXPECT_GE(rows[i - 1]["started_at"].get<std::string>(), rows[i]["started_at"].get<std::string>());
    }
    EXPECT_EQ(ok("matchmaking_history", args(alice, {{"limit", 0}}))[0]["started_at"],
              ok("matchmaking_history", args(bob, {{"limit", 0}}))[0]["started_at"]);
    // A limit that is not a number is refused, not replaced by the default.
    EXPECT_FALSE(call("matchmaking_history", args(alice, {{"limit", "ten"}})).ok);
}

TEST_F(MmSoloViewsTest, LeaderboardOfAGroupsMembersInOneGame) {
    group("g1", {alice, bob, carol, dave});
    group("g2", {alice});
    // Alice and bob tie at 1600. Bob has 7 games against 3 and comes first, and the tie still
    // gives two separate ranks, 2 and 3.
    rating(alice, "chess", 1600, 3);
    rating(bob, "chess", 1600, 7);
    rating(carol, "chess", 1800, 1);
    rating(dave, "chess", 1900, 0);  // never reported: not listed
    rating(dave, "go", 2000, 4);
    // At 2500 erin would lead the board if it were not restricted to the group's members.
    const auto outsider = user("erin");
    rating(outsider, "chess", 2500, 9);
    const auto board = ok("matchmaking_leaderboard", args(alice, {{"groupId", " g1 "}, {"gameSlug", "Chess"}}));
    ASSERT_EQ(board.size(), 3u);
    EXPECT_EQ(
        board[0],
        (json{
            {"rank", 1}, {"user_id", carol}, {"pseudo", "carol"}, {"rating", 1800}, {"games_played", 1}, {"wins", 0}}));
    EXPECT_EQ(board[1]["user_id"], bob);
    EXPECT_EQ(board[1]["rank"], 2);
    EXPECT_EQ(board[2]["user_id"], alice);
    EXPECT_EQ(board[2]["rank"], 3);
    EXPECT_EQ(
        ok("matchmaking_leaderboard", args(alice, {{"groupId", "g1"}, {"gameSlug", "chess"}, {"limit", 0}})).size(),
        1u);
    EXPECT_EQ(ok("matchmaking_leaderboard", args(alice, {{"groupId", "g2"}, {"gameSlug", "chess"}})).size(), 1u);

    struct Refusal {
        std::int32_t who;
        std::string group;
        std::string game;
        std::string error;
    };
    // The caller must belong to the group, a blank group id counts as missing, and 65 characters
    // is one over the slug's limit.
    const Refusal refusals[] = {
        {outsider, "g1", "chess", "Tu n'es pas membre de ce groupe."},
        {alice, "  ", "chess", "Groupe manquant"},
        {alice, "g1", "a.b", "Jeu invalide (alphanumérique, max 64 caractères)"},
        {alice, "g1", std::string(65, 'c'), "Jeu invalide (alphanumérique, max 64 caractères)"},
    };
    for (const auto& r : refusals) {
        EXPECT_EQ(err("matchmaking_leaderboard", args(r.who, {{"groupId", r.group}, {"gameSlug", r.game}})), r.error)
            << r.group << " " << r.game;
    }

    // Without a limit at most 20 members.
    for (int i = 0; i < 25; ++i) {
        // The new members are rated 1000 to 1024. With the three already listed that makes 28 who
        // qualify, well over the default of 20.
        const auto id = user("m" + std::to_string(i));
        exec("INSERT INTO group_members (group_id, user_id) VALUES ('g1', ?)", id);
        rating(id, "chess", 1000 + i, 1);
    }
    EXPECT_EQ(ok("matchmaking_leaderboard", args(alice, {{"groupId", "g1"}, {"gameSlug", "chess"}})).size(), 20u);
}

}  // namespace
}  // namespace qzn
