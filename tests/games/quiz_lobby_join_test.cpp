// Joining a quiz lobby by its code through the dispatch: the code's reading,
// the lobbies that take no more players, a second join, and two players
// racing for the last place.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "quiz_lobby_support.hpp"

namespace qzn {
namespace {

class QuizLobbyJoinTest : public test::QuizLobbyTest {
protected:
    std::int64_t players(std::int64_t lobby_id) {
        return count("SELECT COUNT(*) FROM quiz_lobby_players WHERE lobby_id = ?", lobby_id);
    }
};

// The cast to unsigned char matters: `std::tolower` is undefined for negative values, which a
// signed char can hold.
std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Bob tries every code in turn. The one accepted case comes last, and the count of his rows after
// the loop shows that none of the refusals had seated him.
TEST_F(QuizLobbyJoinTest, ReadsTheCodeAndRefusesLobbiesThatTakeNoMorePlayers) {
    const auto open = create(alice);
    const auto code = open.at("code").get<std::string>();
    const auto id = open.at("id").get<std::int64_t>();
    const auto running = started(carol, {});
    const auto finished = create(carol);
    // The status is set directly, which saves playing the lobby to its end.
    exec("UPDATE quiz_lobbies SET status = 'finished' WHERE id = ?", finished.at("id").get<std::int64_t>());
    const auto full = create(carol, 2, 2);
    ok("quiz_lobby_join", args(dave, {{"code", full.at("code")}}));
    const struct {
        std::string code;
        std::string error;  // empty: joined
    } cases[] = {
        {code.substr(0, 5), "Code à 6 caractères."},
        {code + "A", "Code à 6 caractères."},
        // Six characters, but more than six bytes.
        {code.substr(0, 5) + "é", "Code à 6 caractères."},
        {"", "Code à 6 caractères."},
        {"ZZZZZ0", "Code inconnu."},
        {running.at("code").get<std::string>(), "Ce lobby n'accepte plus de joueurs."},
        {finished.at("code").get<std::string>(), "Ce lobby n'accepte plus de joueurs."},
        // The host counts: a lobby for two takes one more player.
        {full.at("code").get<std::string>(), "Lobby plein."},
        {" \t" + lower(code) + " ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto r = call("quiz_lobby_join", args(bob, {{"code", c.code}}));
        if (c.error.empty()) {
            ASSERT_TRUE(r.ok) << r.error();
            // This code was sent in lower case with white space around it. The matching id shows
            // that neither keeps it from finding alice's lobby.
            EXPECT_EQ(r.value.at("id"), id);
            EXPECT_EQ(r.value.at("players").size(), 2u);
        } else {
            EXPECT_EQ(r.error(), c.error);
        }
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM quiz_lobby_players WHERE user_id = ?", bob), 1);
    EXPECT_EQ(err("quiz_lobby_join", {{"token", "nobody"}, {"code", code}}), "Session invalide.");
}

TEST_F(QuizLobbyJoinTest, ASecondJoinKeepsOneRowWithItsScore) {
    const auto lobby = create(alice);
    const auto id = lobby.at("id").get<std::int64_t>();
    ok("quiz_lobby_join", args(bob, {{"code", lobby.at("code")}}));
    // Gives bob's row values that a fresh row would not have. A second join that replaced or reset
    // the row would lose the score or renew the time.
    exec("UPDATE quiz_lobby_players SET score = 3, joined_at = NOW() - INTERVAL 1 HOUR WHERE user_id = ?", bob);
    const auto again = ok("quiz_lobby_join", args(bob, {{"code", lobby.at("code")}}));
    EXPECT_EQ(players(id), 2);
    ASSERT_EQ(again.at("players").size(), 2u);
    // Bob comes before the host because his 3 points beat her 0.
    EXPECT_EQ(again.at("players")[0].at("user_id"), bob);
    EXPECT_EQ(again.at("players")[0].at("score"), 3);
    // Thirty minutes lies halfway between the hour set above and now, so the check does not depend
    // on how long the test takes.
    EXPECT_EQ(count("SELECT COUNT(*) FROM quiz_lobby_players WHERE user_id = ? AND joined_at < NOW() - INTERVAL 30 "
                    "MINUTE",
                    bob),
              1);
    // A full lobby refuses even a player who is in it.
    exec("UPDATE quiz_lobbies SET max_players = 2 WHERE id = ?", id);
    // Two players now meet a limit of two, and the seat count is what decides, not whether the
    // caller already holds one of the seats.
    EXPECT_EQ(err("quiz_lobby_join", args(bob, {{"code", lobby.at("code")}})), "Lobby plein.");
}

// The host holds one of the two seats, so one is left for bob and carol. The outcome depends on
// timing, hence several rounds, each with a new lobby.
TEST_F(QuizLobbyJoinTest, TwoPlayersRacingForTheLastPlaceGetOneSeat) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const auto lobby = create(alice, 1, 2);
        const auto code = lobby.at("code").get<std::string>();
        const auto results = at_once("quiz_lobby_join", {args(bob, {{"code", code}}), args(carol, {{"code", code}})});
        int joined = 0;
        for (const auto& r : results) {
            if (r.ok) {
                ++joined;
            } else {
                // The loser must get the ordinary refusal; a database error from the collision
                // would fail here.
                EXPECT_EQ(r.error(), "Lobby plein.");
            }
        }
        EXPECT_EQ(joined, 1);
        // The table is checked as well as the answers, as a seat too many could be stored behind a
        // refusal.
        EXPECT_EQ(players(lobby.at("id").get<std::int64_t>()), 2);
    }
}

}  // namespace
}  // namespace qzn
