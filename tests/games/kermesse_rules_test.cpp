// The board game's rules without a database: cells, the turn with a scripted
// die, the end of the game and its prizes, the ranking, and the stored
// document's writer and strict reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "games/kermesse_rules.hpp"

namespace {

using namespace qzn::kermesse;

// Hands out the rolls and events it was given, in order.
class ScriptedDice final : public Dice {
public:
    // Rolls and events have separate queues, so a test lists each kind without caring how the
    // draws interleave.
    ScriptedDice(std::deque<std::int32_t> rolls, std::deque<std::int32_t> events = {})
        : rolls_(std::move(rolls)), events_(std::move(events)) {}
    std::int32_t roll() override { return take(rolls_); }
    std::int32_t event() override { return take(events_); }

private:
    static std::int32_t take(std::deque<std::int32_t>& q) {
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns one. The test is marked as failed, and the fallback below avoids calling
        // front() on an empty queue, which is undefined.
        EXPECT_FALSE(q.empty()) << "more draws than scripted";
        if (q.empty()) return 1;
        auto v = q.front();
        q.pop_front();
        return v;
    }
    std::deque<std::int32_t> rolls_;
    std::deque<std::int32_t> events_;
};

GamePlayer player(std::int32_t seat, std::string name, std::int32_t coins = 10, std::int32_t stars = 0,
                  std::int32_t position = 0) {
    GamePlayer p;
    p.seat = seat;
    // User ids differ from seats on purpose (seat 1 is user 101), so mixing up the two shows in
    // the results.
    p.user_id = 100 + seat;
    p.username = std::move(name);
    p.coins = coins;
    p.stars = stars;
    p.position = position;
    return p;
}

// The five counts add up to 24, the size of the board, which leaves no room for a cell of another
// kind. A kind that was missing would read as 0.
TEST(KermesseRules, BoardHoldsTheKindsOfEachCell) {
    std::map<std::string_view, int> kinds;
    for (auto k : kBoardCells) ++kinds[k];
    EXPECT_EQ(kinds["start"], 1);
    EXPECT_EQ(kinds["coin_plus"], 8);
    EXPECT_EQ(kinds["event"], 6);
    EXPECT_EQ(kinds["coin_minus"], 5);
    EXPECT_EQ(kinds["star"], 4);
    EXPECT_EQ(kBoardCells[0], "start");
    EXPECT_EQ(kBoardCells[19], "star");
}

// One landing on a cell: the coins before it, the event drawn if there is one, and what the player
// and the sentence must be afterwards.
struct CellCase {
    const char* name;
    std::int32_t index;
    std::int32_t coins;
    std::int32_t event;  // -1: none drawn
    std::int32_t coins_after;
    std::int32_t stars_after;
    const char* sentence;
};

TEST(KermesseRules, CellsChangeCoinsAndStars) {
    // A loss is capped at what the player has, and the sentence tells the amount really lost: a
    // malus of 3 with 2 coins left reads "-2 pièces". A star costs 10, so exactly 10 coins buy one
    // and leave 0, while 9 buy nothing and cost nothing.
    const CellCase cases[] = {
        {"start", 0, 7, -1, 7, 0, "Ana se repose sur la case départ."},
        {"bonus", 1, 7, -1, 10, 0, "Ana tombe sur une case bonus : +3 pièces."},
        {"malus", 3, 7, -1, 4, 0, "Ana tombe sur une case malus : -3 pièces."},
        {"malus capped", 3, 2, -1, 0, 0, "Ana tombe sur une case malus : -2 pièces."},
        {"malus at zero", 3, 0, -1, 0, 0, "Ana tombe sur une case malus : -0 pièces."},
        {"star bought at 10", 4, 10, -1, 0, 1, "Ana achète une étoile ! (-10 pièces)"},
        {"star bought at 13", 9, 13, -1, 3, 1, "Ana achète une étoile ! (-10 pièces)"},
        {"star missed at 9", 14, 9, -1, 9, 0, "Ana atteint une étoile mais n'a pas 10 pièces."},
        {"event 0", 2, 1, 0, 6, 0, "Événement : Ana trouve une bourse, +5 pièces !"},
        {"event 1", 6, 9, 1, 5, 0, "Événement : Ana perd 4 pièces au stand."},
        {"event 1 capped", 6, 3, 1, 0, 0, "Événement : Ana perd 3 pièces au stand."},
        {"event 2", 10, 1, 2, 3, 0, "Événement : Ana gagne un lot, +2 pièces."},
        {"event 3", 15, 1, 3, 9, 0, "Événement : jackpot ! Ana gagne 8 pièces."},
        {"event 4", 22, 1, 4, 1, 0, "Événement : Ana passe son tour, rien à signaler."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = player(0, "Ana", c.coins);
        // With -1 the script is empty, so a cell that drew an event without being meant to would
        // fail the test.
        ScriptedDice dice({}, c.event < 0 ? std::deque<std::int32_t>{} : std::deque<std::int32_t>{c.event});
        EXPECT_EQ(apply_cell(p, c.index, dice), c.sentence);
        EXPECT_EQ(p.coins, c.coins_after);
        EXPECT_EQ(p.stars, c.stars_after);
        EXPECT_GE(p.coins, 0);
    }
}

struct TurnCase {
    const char* name;
    std::int32_t position;
    std::int32_t coins;
    std::int32_t die;
    std::deque<std::int32_t> events;
    std::int32_t position_after;
    std::int32_t coins_after;
    std::int32_t stars_after;
    const char* text;
};

TEST(KermesseRules, TurnMovesAndTellsIt) {
    // The board wraps at 24. From 20 a roll of 5 gives 25, so cell 1, and the coins go 9 + 1 + 3 =
    // 13. From 21 a roll of 3 stops exactly on the start and earns no extra coin. From 22 a roll
    // of 6 reaches cell 4 by way of the start: 9 + 1 = 10 coins, just enough for the star, so the
    // extra coin has to be added before the cell is applied.
    const TurnCase cases[] = {
        {"plain move", 0, 10, 1, {}, 1, 13, 0, "Ana fait 1. Ana tombe sur une case bonus : +3 pièces."},
        {"passing the start",
         20,
         9,
         5,
         {},
         1,
         13,
         0,
         "Ana fait 5 et passe le départ (+1). Ana tombe sur une case bonus : +3 pièces."},
        {"stopping on the start gives no bonus",
         21,
         9,
         7 - 4,
         {},
         0,
         9,
         0,
         "Ana fait 3. Ana se repose sur la case départ."},
        {"bonus of the start counts for a star",
         22,
         9,
         6,
         {},
         4,
         0,
         1,
         "Ana fait 6 et passe le départ (+1). Ana achète une étoile ! (-10 pièces)"},
        {"event on the move", 0, 0, 2, {1}, 2, 0, 0, "Ana fait 2. Événement : Ana perd 0 pièces au stand."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = initial_state({player(0, "Ana"), player(1, "Bob")});
        state.players[0].position = c.position;
        state.players[0].coins = c.coins;
        ScriptedDice dice({c.die}, c.events);
        // Prizes come only from the turn that ends the game, so here the list is empty.
        EXPECT_TRUE(play_turn(state, 0, dice).empty());
        EXPECT_EQ(state.players[0].position, c.position_after);
        EXPECT_EQ(state.players[0].coins, c.coins_after);
        EXPECT_EQ(state.players[0].stars, c.stars_after);
        EXPECT_EQ(state.last_roll, c.die);
        EXPECT_EQ(state.last_event_text, c.text);
        EXPECT_EQ(state.current_turn_seat, 1);
        // The round advances once the last seat has played; after seat 0 of two players it is
        // still 1.
        EXPECT_EQ(state.round, 1);
    }
}

TEST(KermesseRules, EightRoundsEndTheGameAndPayTheFirstTwo) {
    auto state = initial_state({player(0, "Ana"), player(1, "Bob"), player(2, "Cid")});
    // Every roll of 1 moves a pawn one cell on: coin_plus, event, coin_minus,
    // star, coin_plus, event, coin_plus, coin_minus.
    ScriptedDice dice(std::deque<std::int32_t>(24, 1), std::deque<std::int32_t>(6, 4));
    std::vector<Prize> prizes;
    for (int turn = 0; turn < 24; ++turn) {
        SCOPED_TRACE(turn);
        ASSERT_EQ(state.status, "playing");
        const auto seat = state.current_turn_seat;
        EXPECT_EQ(seat, turn % 3);
        // Integer division groups the turns by three: turns 0 to 2 are round 1, and turn 23 is in
        // round 1 + 7 = 8.
        EXPECT_EQ(state.round, 1 + turn / 3);
        // The list is overwritten on each turn, so after the loop it holds what the last one
        // returned.
        prizes = play_turn(state, seat, dice);
        if (turn < 23) {
            EXPECT_TRUE(prizes.empty());
        }
    }
    // All three: 13 after cell 1, 10 at the star (a star bought: 0), then
    // +3, +3, -3 = 3 coins and 1 star: the lowest seat wins the tie.
    EXPECT_EQ(state.status, "done");
    // The end leaves no seat to play, and the round has moved one past the maximum of 8. The
    // closing sentence replaces the account of the last move.
    EXPECT_EQ(state.current_turn_seat, -1);
    EXPECT_EQ(state.round, 9);
    EXPECT_EQ(state.winner_seat, 0);
    EXPECT_EQ(state.last_roll, 1);
    EXPECT_EQ(state.last_event_text, "Fin de la kermesse ! Ana remporte la partie.");
    // Seats 0 and 1 are paid 5 and 2 gems; the third player gets no entry.
    EXPECT_EQ(prizes, (std::vector<Prize>{{0, 5}, {1, 2}}));
}

struct RankCase {
    const char* name;
    std::vector<GamePlayer> players;
    std::vector<std::int32_t> seats;
};

TEST(KermesseRules, RankingByStarsThenCoinsThenSeat) {
    // The first case gives the player with fewer stars far more coins, so adding the two up or
    // comparing coins first would reverse it. The last one lists seat 3 before seat 0, so keeping
    // the input order on a tie would fail.
    const RankCase cases[] = {
        {"stars before coins", {player(0, "a", 40, 2), player(1, "b", 0, 3)}, {1, 0}},
        {"coins on equal stars", {player(0, "a", 11, 1), player(1, "b", 12, 1)}, {1, 0}},
        {"seat on a full tie", {player(3, "d", 5, 1), player(0, "a", 5, 1)}, {0, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int32_t> seats;
        for (const auto* p : rank_players(c.players)) seats.push_back(p->seat);
        EXPECT_EQ(seats, c.seats);
    }
}

// Absent values are written in two ways: a missing avatar leaves its key out, while last_roll and
// winner_seat are written as null. Reading the text back must give an equal state, quotes in the
// name included.
TEST(KermesseRules, WrittenDocumentKeepsItsKeysInOrder) {
    auto state = initial_state({player(0, "Ana"), player(1, "Bob \"le\" grand")});
    state.players[0].avatar_url = "https://img.test/a.png";
    EXPECT_EQ(write_state(state),
              R"({"players":[{"seat":0,"user_id":100,"username":"Ana","avatar_url":"https://img.test/a.png",)"
              R"("coins":10,"stars":0,"position":0},{"seat":1,"user_id":101,"username":"Bob \"le\" grand",)"
              R"("coins":10,"stars":0,"position":0}],"current_turn_seat":0,"round":1,"max_rounds":8,)"
              R"("status":"playing","last_roll":null,"last_event_text":"La kermesse commence ! À toi de jouer.",)"
              R"("winner_seat":null})");
    auto back = read_state(write_state(state));
    ASSERT_TRUE(back.state) << back.error;
    EXPECT_EQ(*back.state, state);
}

constexpr const char* kPlayer = R"({"seat":0,"user_id":7,"username":"Ana","coins":10,"stars":0,"position":0})";

// The tail goes in just before the closing brace, so it has to begin with a comma. The base leaves
// out last_roll and winner_seat, which the reader accepts as absent.
std::string doc(const std::string& player_text, const std::string& tail = "") {
    return R"({"players":[)" + player_text +
           R"(],"current_turn_seat":0,"round":1,"max_rounds":8,"status":"playing","last_event_text":"x")" + tail + "}";
}

struct ReadCase {
    const char* name;
    std::string text;
    bool ok;
};

TEST(KermesseRules, ReaderIsStrict) {
    // Unknown keys are ignored at both levels, but known ones must be there, appear once and have
    // the right type. 10.0 is refused although it is whole, and 2147483648 is one more than a
    // signed 32-bit integer can hold. After the document only white space may follow: a newline
    // passes, a second value does not.
    const ReadCase cases[] = {
        {"without last_roll and winner_seat", doc(kPlayer), true},
        {"null optionals", doc(kPlayer, R"(,"last_roll":null,"winner_seat":null)"), true},
        {"avatar null",
         doc(R"({"seat":0,"user_id":7,"username":"A","avatar_url":null,"coins":1,"stars":0,"position":0})"), true},
        {"unknown keys",
         doc(R"({"seat":0,"x":[1,{}],"user_id":7,"username":"A","coins":1,"stars":0,"position":0})",
             R"(,"extra":{"a":1})"),
         true},
        {"trailing newline", doc(kPlayer) + "\n", true},
        {"keys in any order",
         R"({"status":"playing","round":1,"last_event_text":"x","max_rounds":8,"current_turn_seat":0,"players":[]})",
         true},
        {"fraction", doc(R"({"seat":0,"user_id":7,"username":"A","coins":10.5,"stars":0,"position":0})"), false},
        {"whole number as a fraction",
         doc(R"({"seat":0,"user_id":7,"username":"A","coins":10.0,"stars":0,"position":0})"), false},
        {"coins as a string", doc(R"({"seat":0,"user_id":7,"username":"A","coins":"10","stars":0,"position":0})"),
         false},
        {"user id past 32 bits",
         doc(R"({"seat":0,"user_id":2147483648,"username":"A","coins":1,"stars":0,"position":0})"), false},
        {"missing field", doc(R"({"seat":0,"user_id":7,"username":"A","stars":0,"position":0})"), false},
        {"field twice", doc(kPlayer, R"(,"round":2)"), false},
        {"second value", doc(kPlayer) + " {}", false},
        {"trailing text", doc(kPlayer) + "x", false},
        {"players not a list",
         R"({"players":{},"current_turn_seat":0,"round":1,"max_rounds":8,"status":"p","last_event_text":"x"})", false},
        {"not JSON", "{", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = read_state(c.text);
        EXPECT_EQ(r.state.has_value(), c.ok) << r.error;
        if (!c.ok) {
            // A refusal must come with a reason, since callers pass that text on.
            EXPECT_FALSE(r.error.empty());
        }
    }
}

// Reading and writing again is not neutral: unknown keys are lost, a null avatar disappears, and
// the absent last_roll and winner_seat come back as explicit nulls.
TEST(KermesseRules, ReadingDropsUnknownKeysAndAbsentAvatars) {
    auto r = read_state(
        doc(R"({"seat":0,"user_id":7,"username":"A","avatar_url":null,"coins":1,"stars":0,"position":0,"x":1})",
            R"(,"extra":true)"));
    ASSERT_TRUE(r.state) << r.error;
    EXPECT_FALSE(r.state->last_roll);
    EXPECT_FALSE(r.state->winner_seat);
    EXPECT_FALSE(r.state->players[0].avatar_url);
    EXPECT_EQ(write_state(*r.state),
              R"({"players":[{"seat":0,"user_id":7,"username":"A","coins":1,"stars":0,"position":0}],)"
              R"("current_turn_seat":0,"round":1,"max_rounds":8,"status":"playing","last_roll":null,)"
              R"("last_event_text":"x","winner_seat":null})");
}

// Both bounds are inclusive: a roll lies in 1 to 6, and an event in 0 to 4, matching the five
// events of the cell cases.
TEST(KermesseRules, SecureDiceStayInTheirRanges) {
    SecureDice dice;
    for (int i = 0; i < 200; ++i) {
        const auto roll = dice.roll();
        const auto event = dice.event();
        EXPECT_GE(roll, 1);
        EXPECT_LE(roll, 6);
        EXPECT_GE(event, 0);
        EXPECT_LE(event, 4);
    }
}

}  // namespace
