/*
 * Checks the leaderboard and a player's own rank, both built from submitted scores: who is listed,
 * in what order, with which profile, and how scope and limit narrow the list. The tests submit
 * scores, under a pinned clock where times matter, and compare either whole lines or just the user
 * ids in their order. The last one also holds the rank command against the standing that a
 * submission answers.
 */
#include <gtest/gtest.h>

#include "minigame_support.hpp"

namespace qzn::test {
namespace {

class MinigameBoardsTest : public MinigameTest {
protected:
    // No token is added: the board is answered without a session.
    json board(json args) { return ok("minigame_leaderboard", std::move(args)); }
};

TEST_F(MinigameBoardsTest, LinesCarryTheNewestProfileInOrder) {
    // Alice moved: her newest profile row says Lyon.
    profile(alice, "Berlin", "Germany", 600);
    // The last argument is the age of the row in seconds, so Lyon at 10 is newer than Berlin at
    // 600. The two rows must still give alice a single line.
    profile(alice, "Lyon", "France", 10);
    profile(bob, "Paris", "France");
    pin_clock(kNoon);
    submit(alice, "snake", 30);
    submit(alice, "snake", 10);
    pin_clock(kNoon + 60);
    submit(dave, "snake", 20);
    const auto lines = board({{"game", "snake"}});
    // Bob has a profile but no score, so he gets no line; alice's 30 stands above dave's 20.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(keys(lines[0]), (std::vector<std::string>{"user_id", "pseudo", "nickname", "avatar", "city", "country",
                                                        "game", "best_score", "plays", "last_played"}));
    EXPECT_EQ(lines[0], (json{{"user_id", alice},
                              {"pseudo", "alice"},
                              {"nickname", nullptr},
                              {"avatar", "https://img.test/" + std::to_string(alice)},
                              {"city", "Lyon"},
                              {"country", "France"},
                              {"game", "snake"},
                              {"best_score", 30},
                              {"plays", 2},
                              {"last_played", "2026-12-15T12:00:00Z"}}));
    // No profile: listed with nulls when nothing is filtered.
    EXPECT_EQ(lines[1]["user_id"], dave);
    EXPECT_TRUE(lines[1]["avatar"].is_null());
    EXPECT_TRUE(lines[1]["country"].is_null());
    EXPECT_EQ(lines[1]["last_played"], "2026-12-15T12:01:00Z");
    // A supported game that nobody played gives an empty list, not an error.
    EXPECT_EQ(board({{"game", "tetris"}}), json::array());
}

TEST_F(MinigameBoardsTest, ScopesFilterByTheNewestProfile) {
    profile(alice, "Berlin", "Germany", 600);
    profile(alice, "Lyon", "France", 10);
    profile(bob, "Paris", "France");
    // The comma inside carol's country shows that a city scope is split at its first comma only: "
    // Lyon , France , Est" becomes the city Lyon and the country "France , Est".
    profile(carol, "Lyon", "France , Est");
    pin_clock(kNoon);
    // The scores fall from alice to dave, so each expected list below keeps that order.
    submit(alice, "snake", 40);
    submit(bob, "snake", 30);
    submit(carol, "snake", 20);
    submit(dave, "snake", 10);
    struct Case {
        json scope;
        std::vector<std::int32_t> listed;
    };
    // A scope with an unknown prefix, a capital in its prefix or nothing after it filters nothing,
    // and dave is listed without a profile. Once a filter applies he drops out. A doubled prefix
    // is removed, and names are trimmed and compared whole, so France does not find carol.
    // "city:,France" filters by country alone. Berlin finds nobody, because only alice's older row
    // has it.
    const std::vector<Case> cases = {
        {nullptr, {alice, bob, carol, dave}},
        {"global", {alice, bob, carol, dave}},
        {"", {alice, bob, carol, dave}},
        {"Country:FR", {alice, bob, carol, dave}},
        {"region:x", {alice, bob, carol, dave}},
        {"country:", {alice, bob, carol, dave}},
        {"country:   ", {alice, bob, carol, dave}},
        {"country:France", {alice, bob}},
        {"country:country: France ", {alice, bob}},
        {"country:Germany", {}},
        {"country:FR", {}},
        {"city:Lyon", {alice, carol}},
        {"city:Lyon,France", {alice}},
        {"city:,France", {alice, bob}},
        {"city: Lyon , France , Est", {carol}},
        {"city:city:Berlin", {}},
    };
    for (const auto& c : cases) {
        json a = {{"game", "snake"}};
        // A null scope in the table means that the argument is left out of the call.
        if (!c.scope.is_null()) a["scope"] = c.scope;
        EXPECT_EQ(ids(board(a)), c.listed) << c.scope.dump();
    }
}

TEST_F(MinigameBoardsTest, LimitsAreClamped) {
    // Five players more than the ceiling of 200, so a full list of 200 proves the limit and not a
    // lack of players. Each score needs its own player, since a player has one line.
    for (int i = 0; i < 205; ++i) {
        const auto who = user("p" + std::to_string(i));
        submit(who, "memory", i);
    }
    struct Case {
        json limit;
        std::size_t lines;
    };
    // Without a limit 50 lines come back; 0 is raised to 1 and 1000 cut to 200.
    const std::vector<Case> cases = {{nullptr, 50}, {0, 1}, {1, 1}, {7, 7}, {200, 200}, {1000, 200}};
    for (const auto& c : cases) {
        json a = {{"game", "memory"}};
        if (!c.limit.is_null()) a["limit"] = c.limit;
        EXPECT_EQ(board(a).size(), c.lines) << c.limit.dump();
    }
    // The scores run from 0 to 204, so the one line left must be the top one.
    EXPECT_EQ(board({{"game", "memory"}, {"limit", 0}})[0]["best_score"], 204);
    // A negative or fractional limit is refused by the argument reading.
    EXPECT_FALSE(call("minigame_leaderboard", {{"limit", -1}}).ok);
    EXPECT_FALSE(call("minigame_leaderboard", {{"limit", 2.5}}).ok);
    EXPECT_FALSE(call("minigame_leaderboard", {{"game", 5}}).ok);
}

TEST_F(MinigameBoardsTest, AllGamesTakeEachPlayersBestAndNameItsLatestGame) {
    pin_clock(kNoon);
    submit(alice, "snake", 50);
    submit(bob, "snake", 70);
    pin_clock(kNoon + 60);
    submit(alice, "tetris", 50);  // equal to her snake best, later
    submit(alice, "memory", 5);
    pin_clock(kNoon + 120);
    submit(carol, "rush", 70);  // equal to bob's best, more recent
    // Both ways of naming no game give the same all-games list; a name of blanks does not and is
    // refused at the end.
    for (const json& game : {json(nullptr), json("")}) {
        json a = json::object();
        if (!game.is_null()) a["game"] = game;
        const auto lines = board(a);
        // Carol and bob tie at 70, and the later play goes first: hers at 12:02, his at 12:00.
        EXPECT_EQ(ids(lines), (std::vector<std::int32_t>{carol, bob, alice})) << game.dump();
        ASSERT_EQ(lines.size(), 3u);
        // Alice reached 50 in snake at 12:00 and in tetris at 12:01, so the later game is named.
        // Her 5 in memory adds a play and changes nothing else.
        EXPECT_EQ(lines[2]["game"], "tetris");
        EXPECT_EQ(lines[2]["best_score"], 50);
        EXPECT_EQ(lines[2]["plays"], 3);
        EXPECT_EQ(lines[2]["last_played"], "2026-12-15T12:01:00Z");
        EXPECT_EQ(lines[0]["game"], "rush");
    }
    EXPECT_EQ(err("minigame_leaderboard", {{"game", "all"}}), "Jeu 'all' non supporté.");
    EXPECT_EQ(err("minigame_leaderboard", {{"game", "   "}}), "Slug de jeu invalide (1..32 caractères).");
}

TEST_F(MinigameBoardsTest, RanksAreCompetitionRanks) {
    submit(alice, "snake", 90);
    submit(bob, "snake", 80);
    submit(bob, "snake", 10);
    submit(carol, "snake", 80);
    submit(dave, "snake", 70);
    struct Case {
        std::int32_t who;
        json answer;
    };
    const auto rank = [](std::int64_t best, std::int64_t place, std::int64_t plays) {
        return json{{"game", "snake"}, {"best_score", best}, {"rank", place}, {"plays", plays}, {"total_players", 4}};
    };
    // A rank is the number of better players plus one: both 80s are second behind the 90, and the
    // 70 is fourth because three are ahead. The moderator has no score and gets zeros, but still
    // sees the four players.
    const std::vector<Case> cases = {
        {alice, rank(90, 1, 1)}, {bob, rank(80, 2, 2)},      {carol, rank(80, 2, 1)},
        {dave, rank(70, 4, 1)},  {moderator, rank(0, 0, 0)},
    };
    for (const auto& c : cases) EXPECT_EQ(ok("minigame_my_rank", args(c.who, {{"game", " SNAKE "}})), c.answer);
    // The standing of a submission agrees.
    EXPECT_EQ(submit(moderator, "snake", 80)["rank"], 2);
}

}  // namespace
}  // namespace qzn::test
