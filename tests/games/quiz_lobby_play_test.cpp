// Playing a quiz lobby through the dispatch, the quiz clock pinned: the
// host's start, answers at and after the deadline, three players moving a
// question on, the end and a replay, the state each player polls, an outsider
// refused, leaving and the listing of open lobbies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quiz_lobby_support.hpp"

namespace qzn {
namespace {

// Milliseconds to answer a question. The number is written out here, so changing the answer time
// in the program makes these tests fail.
constexpr std::int64_t kAnswerMs = 15'000;

// `now_ms` is the time the commands see. It stands still between the tests' own additions, which
// is why deadlines and answer times can be compared for equality, without tolerance.
class QuizLobbyPlayTest : public test::QuizLobbyTest {
protected:
    std::int64_t id_of(const json& lobby) { return lobby.at("id").get<std::int64_t>(); }
    // `count` serves here to read one number: the query returns the score itself, not a number of
    // rows.
    std::int32_t score_of(std::int64_t lobby_id, std::int32_t who) {
        return static_cast<std::int32_t>(
            count("SELECT score FROM quiz_lobby_players WHERE lobby_id = ? AND user_id = ?", lobby_id, who));
    }
    // Covers all questions and players of the lobby, so 0 means that nothing at all is stored.
    std::int64_t answers(std::int64_t lobby_id) {
        return count("SELECT COUNT(*) FROM quiz_lobby_answers WHERE lobby_id = ?", lobby_id);
    }
};

TEST_F(QuizLobbyPlayTest, OnlyTheHostStartsAndTheFirstDeadlineIsFifteenSecondsOn) {
    const auto lobby = create(alice);
    const auto id = id_of(lobby);
    ok("quiz_lobby_join", args(bob, {{"code", lobby.at("code")}}));
    // Bob has joined, so he is refused for not being the host and not for being an outsider.
    EXPECT_EQ(err("quiz_lobby_start", args(bob, {{"lobbyId", id}})), "Seul l'hôte peut démarrer le lobby.");
    // The refused start must leave the lobby as it was.
    EXPECT_EQ(text("SELECT status FROM quiz_lobbies WHERE id = ?", id), "open");
    EXPECT_EQ(err("quiz_lobby_start", args(alice, {{"lobbyId", id + 1000}})), "Lobby introuvable.");
    EXPECT_EQ(err("quiz_lobby_start", {{"token", "nobody"}, {"lobbyId", id}}), "Session invalide.");
    const auto running = ok("quiz_lobby_start", args(alice, {{"lobbyId", id}}));
    EXPECT_EQ(running.at("status"), "running");
    EXPECT_EQ(running.at("current_q"), 0);
    EXPECT_EQ(running.at("deadline_ms"), now_ms->load() + kAnswerMs);
    // Joining a running lobby is refused.
    EXPECT_EQ(err("quiz_lobby_join", args(carol, {{"code", lobby.at("code")}})), "Ce lobby n'accepte plus de joueurs.");
}

// The deadline is inclusive. An answer at 15'000 ms still scores; at 15'001 ms the same choice is
// stored, scores nothing and moves the lobby to the next question. Choice 1 is the right one in
// the lobbies that `started` builds.
TEST_F(QuizLobbyPlayTest, AnAnswerScoresUpToTheDeadlineAndNotOneMillisecondLater) {
    const struct {
        std::int64_t after_start;
        int choice;
        int score;
        bool moves_on;  // a late answer moves the lobby on at once
    } cases[] = {
        {0, 1, 1, false},
        {kAnswerMs, 1, 1, false},
        {kAnswerMs + 1, 1, 0, true},
        {kAnswerMs, 0, 0, false},
        // A choice outside the question's choices is stored and scores nothing.
        {kAnswerMs, 9, 0, false},
        {kAnswerMs, -1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.after_start << " ms, choice " << c.choice);
        // A new lobby for each case keeps scores and answers apart. Alice does not answer, so an
        // answer in time cannot complete the question, and only the late case moves on.
        const auto lobby = started(alice, {bob});
        const auto id = id_of(lobby);
        *now_ms += c.after_start;
        const auto s = answer(bob, id, 0, c.choice);
        EXPECT_EQ(score_of(id, bob), c.score);
        // The choice is stored as sent, whether it is late, wrong or out of range.
        EXPECT_EQ(text("SELECT choice FROM quiz_lobby_answers WHERE lobby_id = ? AND user_id = ?", id, bob),
                  std::to_string(c.choice));
        EXPECT_EQ(text("SELECT at_ms FROM quiz_lobby_answers WHERE lobby_id = ? AND user_id = ?", id, bob),
                  std::to_string(now_ms->load()));
        EXPECT_EQ(s.at("lobby").at("current_q"), c.moves_on ? 1 : 0);
        if (c.moves_on) {
            EXPECT_EQ(s.at("lobby").at("deadline_ms"), now_ms->load() + kAnswerMs);
            // The returned state already describes question 1, which bob has not answered; his
            // late answer belongs to question 0.
            EXPECT_TRUE(s.at("my_answer").is_null());
            EXPECT_TRUE(s.at("correct_answer").is_null());
        } else {
            EXPECT_EQ(s.at("my_answer"), c.choice);
            // At the deadline itself the right choice is shown.
            EXPECT_EQ(s.at("correct_answer"), c.after_start == kAnswerMs ? json(1) : json(nullptr));
        }
    }
}

// Plays a lobby of two questions from start to end. The first is completed by its third answer,
// the second runs out of time, so both ways of moving on are covered.
TEST_F(QuizLobbyPlayTest, ThreePlayersMoveAQuestionOnWhenTheLastOfThemAnswers) {
    const auto lobby = started(alice, {bob, carol}, 2);
    const auto id = id_of(lobby);
    *now_ms += 1'000;
    EXPECT_EQ(answer(alice, id, 0, 1).at("lobby").at("current_q"), 0);
    // A second answer of the same player keeps the first and adds nothing.
    const auto again = answer(alice, id, 0, 2);
    // The reply repeats the stored choice 1 and not the 2 just sent, and the lobby still waits for
    // bob and carol: the repeat does not count as another player's answer.
    EXPECT_EQ(again.at("my_answer"), 1);
    EXPECT_EQ(again.at("lobby").at("current_q"), 0);
    // A wrong choice counts towards completing the question just like a right one. Two of three
    // have answered now.
    EXPECT_EQ(answer(bob, id, 0, 0).at("lobby").at("current_q"), 0);
    // Before the deadline the right choice stays hidden, even to those who answered.
    const auto polled = state(alice, id);
    EXPECT_EQ(polled.at("my_answer"), 1);
    EXPECT_TRUE(polled.at("correct_answer").is_null());
    // The whole object is compared, so a field giving away the right choice would fail the test.
    EXPECT_EQ(polled.at("current"), json::parse(R"({"idx":0,"q":"Question 0","choices":["a","b","c"]})"));
    EXPECT_EQ(keys(polled), (std::vector<std::string>{"lobby", "current", "correct_answer", "my_answer"}));
    *now_ms += 500;
    const auto moved = answer(carol, id, 0, 1);
    EXPECT_EQ(moved.at("lobby").at("current_q"), 1);
    // The new deadline counts from the moment of moving on, not from the old deadline. Carol
    // answers 1'500 ms after the start, so question 1 ends at 16'500 ms and not at 30'000.
    EXPECT_EQ(moved.at("lobby").at("deadline_ms"), now_ms->load() + kAnswerMs);
    EXPECT_EQ(moved.at("current").at("idx"), 1);
    EXPECT_TRUE(moved.at("my_answer").is_null());
    EXPECT_TRUE(moved.at("correct_answer").is_null());
    // Highest score first, then earliest joined.
    const auto& players = moved.at("lobby").at("players");
    ASSERT_EQ(players.size(), 3u);
    // Alice and carol have one point each and bob none. Alice, who was there first, wins the tie.
    EXPECT_EQ(players[0].at("user_id"), alice);
    EXPECT_EQ(players[1].at("user_id"), carol);
    EXPECT_EQ(players[2].at("user_id"), bob);
    // An answer to the old question, or one ahead, is not the active one.
    EXPECT_EQ(err("quiz_lobby_answer", args(bob, {{"lobbyId", id}, {"questionIdx", 0}, {"choice", 1}})),
              "Pas la question active.");
    EXPECT_EQ(err("quiz_lobby_answer", args(bob, {{"lobbyId", id}, {"questionIdx", 2}, {"choice", 1}})),
              "Pas la question active.");
    // Nobody answers: after the deadline the state shows the right choice and
    // moves nothing; the next answer moves the lobby on, here to its end.
    *now_ms += kAnswerMs + 1;
    // Polling is read-only even after the deadline: a lobby in which nobody answers any more stays
    // on its question.
    const auto late = state(bob, id);
    EXPECT_EQ(late.at("correct_answer"), 1);
    EXPECT_EQ(late.at("lobby").at("current_q"), 1);
    // Question 1 is the last of two, so moving on ends the lobby. `current_q` stays at 1 and does
    // not run past the last question.
    const auto finished = answer(bob, id, 1, 1);
    EXPECT_EQ(finished.at("lobby").at("status"), "finished");
    EXPECT_EQ(finished.at("lobby").at("current_q"), 1);
    EXPECT_TRUE(finished.at("lobby").at("deadline_ms").is_null());
    EXPECT_TRUE(finished.at("current").is_null());
    EXPECT_EQ(score_of(id, alice), 1);
    // Bob chose right on question 1 but one millisecond late, so he still has nothing.
    EXPECT_EQ(score_of(id, bob), 0);
    EXPECT_EQ(score_of(id, carol), 1);
    // The index matches `current_q`, so it is the status that refuses this answer.
    EXPECT_EQ(err("quiz_lobby_answer", args(bob, {{"lobbyId", id}, {"questionIdx", 1}, {"choice", 1}})),
              "Lobby pas en cours.");
}

// Either late answer is enough to move the lobby on, so both calls want to do it. If they were not
// serialised, the lobby could skip a question that nobody has seen.
TEST_F(QuizLobbyPlayTest, TwoLateAnswersAtOnceMoveTheQuestionOnOnce) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // With three questions a double move would show as `current_q` 2, a plain wrong number and
        // not an early end.
        const auto id = id_of(started(alice, {bob}, 3));
        *now_ms += kAnswerMs + 1;
        const json answer_0 = {{"lobbyId", id}, {"questionIdx", 0}, {"choice", 1}};
        const auto results = at_once("quiz_lobby_answer", {args(alice, answer_0), args(bob, answer_0)});
        int moved = 0;
        for (const auto& r : results) {
            if (r.ok) {
                ++moved;
                EXPECT_EQ(r.value.at("lobby").at("current_q"), 1);
            } else {
                // The other one finds the lobby on the next question already.
                EXPECT_EQ(r.error(), "Pas la question active.");
            }
        }
        EXPECT_EQ(moved, 1);
        EXPECT_EQ(count("SELECT current_q FROM quiz_lobbies WHERE id = ?", id), 1);
        // The refused call leaves no answer behind, not even for the question it named.
        EXPECT_EQ(answers(id), 1);
        // A late call on the old question never moves the lobby back.
        EXPECT_EQ(err("quiz_lobby_answer", args(bob, {{"lobbyId", id}, {"questionIdx", 0}, {"choice", 1}})),
                  "Pas la question active.");
        EXPECT_EQ(count("SELECT current_q FROM quiz_lobbies WHERE id = ?", id), 1);
    }
}

// The opposite race: both answers are in time and both must succeed. If each call counted the
// answers without seeing the other's, both would find two of three and the lobby would stay on
// question 0.
TEST_F(QuizLobbyPlayTest, TheLastTwoAnswersAtOnceMoveTheQuestionOn) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const auto id = id_of(started(alice, {bob, carol}, 3));
        // Alice answers beforehand, so that exactly the two racing answers are missing.
        answer(alice, id, 0, 1);
        const json answer_0 = {{"lobbyId", id}, {"questionIdx", 0}, {"choice", 1}};
        const auto results = at_once("quiz_lobby_answer", {args(bob, answer_0), args(carol, answer_0)});
        for (const auto& r : results) EXPECT_TRUE(r.ok) << r.error();
        // Whichever stored the last answer saw the other one and moved on.
        EXPECT_EQ(count("SELECT current_q FROM quiz_lobbies WHERE id = ?", id), 1);
        // One point each: neither right answer may be lost in the race.
        EXPECT_EQ(score_of(id, bob) + score_of(id, carol), 2);
    }
}

// One question and two players, so two answers finish a run. A restart clears the answers but
// keeps the scores, which therefore add up over the runs.
TEST_F(QuizLobbyPlayTest, ARestartReplaysFromTheFirstQuestionWithTheScoresKept) {
    const auto lobby = started(alice, {bob}, 1);
    const auto id = id_of(lobby);
    answer(alice, id, 0, 1);
    const auto done = answer(bob, id, 0, 1);
    ASSERT_EQ(done.at("lobby").at("status"), "finished");
    *now_ms += 60'000;
    const auto again = ok("quiz_lobby_start", args(alice, {{"lobbyId", id}}));
    EXPECT_EQ(again.at("status"), "running");
    EXPECT_EQ(again.at("current_q"), 0);
    EXPECT_EQ(again.at("deadline_ms"), now_ms->load() + kAnswerMs);
    // The old answers have to go: a player's first answer to a question is the one kept, so
    // leftovers would block any answer in the replay.
    EXPECT_EQ(answers(id), 0);
    EXPECT_EQ(score_of(id, alice), 1);
    EXPECT_EQ(score_of(id, bob), 1);
    // The replay scores again.
    const auto first = answer(bob, id, 0, 1);
    EXPECT_EQ(first.at("my_answer"), 1);
    // 1 point from the first run and 1 from the replay.
    EXPECT_EQ(score_of(id, bob), 2);
    // Restarting while it runs drops the answers of the run as well.
    ok("quiz_lobby_start", args(alice, {{"lobbyId", id}}));
    EXPECT_EQ(answers(id), 0);
    EXPECT_EQ(score_of(id, bob), 2);
}

TEST_F(QuizLobbyPlayTest, AnOutsiderCannotAnswer) {
    const auto lobby = started(alice, {bob});
    const auto id = id_of(lobby);
    EXPECT_EQ(err("quiz_lobby_answer", args(carol, {{"lobbyId", id}, {"questionIdx", 0}, {"choice", 1}})),
              "Tu n'es pas dans ce lobby.");
    // The refusal comes before any write, and the lobby has not moved.
    EXPECT_EQ(answers(id), 0);
    EXPECT_EQ(count("SELECT current_q FROM quiz_lobbies WHERE id = ?", id), 0);
    // A player who left is an outsider too.
    EXPECT_TRUE(ok("quiz_lobby_leave", args(bob, {{"lobbyId", id}})).is_null());
    EXPECT_EQ(err("quiz_lobby_answer", args(bob, {{"lobbyId", id}, {"questionIdx", 0}, {"choice", 1}})),
              "Tu n'es pas dans ce lobby.");
    // Bob is in no such lobby either, but its existence is tested before membership, and that
    // gives the message.
    EXPECT_EQ(err("quiz_lobby_answer", args(bob, {{"lobbyId", id + 1000}, {"questionIdx", 0}, {"choice", 1}})),
              "Lobby introuvable.");
    EXPECT_EQ(err("quiz_lobby_answer", {{"token", "nobody"}, {"lobbyId", id}, {"questionIdx", 0}, {"choice", 1}}),
              "Session invalide.");
    // Everyone may read the state; the outsider has no answer of his own.
    EXPECT_TRUE(state(carol, id).at("my_answer").is_null());
}

TEST_F(QuizLobbyPlayTest, AnAnswerToALobbyNotRunningIsRefused) {
    const auto lobby = create(alice);
    // Alice is a player and 0 is the current index, so the status alone can refuse her.
    EXPECT_EQ(err("quiz_lobby_answer", args(alice, {{"lobbyId", id_of(lobby)}, {"questionIdx", 0}, {"choice", 1}})),
              "Lobby pas en cours.");
    EXPECT_EQ(answers(id_of(lobby)), 0);
    const auto s = state(alice, id_of(lobby));
    // Before the start the state gives no question away, not even to the host.
    EXPECT_TRUE(s.at("current").is_null());
    EXPECT_TRUE(s.at("lobby").at("deadline_ms").is_null());
}

// Leaving removes the player's seat and nothing else: the lobby runs on, its status is untouched
// and the question does not move by itself.
TEST_F(QuizLobbyPlayTest, LeavingTakesOnlyThePlayerOut) {
    const auto lobby = started(alice, {bob, carol});
    const auto id = id_of(lobby);
    answer(bob, id, 0, 1);
    EXPECT_TRUE(ok("quiz_lobby_leave", args(carol, {{"lobbyId", id}})).is_null());
    // Leaving twice is no error; the second call answers null like the first.
    EXPECT_TRUE(ok("quiz_lobby_leave", args(carol, {{"lobbyId", id}})).is_null());
    // The host leaves and keeps the right to start.
    EXPECT_TRUE(ok("quiz_lobby_leave", args(alice, {{"lobbyId", id}})).is_null());
    EXPECT_EQ(count("SELECT COUNT(*) FROM quiz_lobby_players WHERE lobby_id = ?", id), 1);
    EXPECT_EQ(text("SELECT status FROM quiz_lobbies WHERE id = ?", id), "running");
    // Bob alone now: his stored answer already completes the question, the
    // next call on it moves on.
    EXPECT_EQ(answer(bob, id, 0, 1).at("lobby").at("current_q"), 1);
    // The right to start hangs on the lobby's host and not on a seat, since alice has no player
    // row any more.
    EXPECT_EQ(ok("quiz_lobby_start", args(alice, {{"lobbyId", id}})).at("current_q"), 0);
    EXPECT_EQ(err("quiz_lobby_leave", {{"token", "nobody"}, {"lobbyId", id}}), "Session invalide.");
}

// Newest first among lobbies that are open and at most half an hour old. The creation times are
// written by hand, as lobbies created within the same second would have no certain order.
TEST_F(QuizLobbyPlayTest, ListsOpenLobbiesOfTheLastHalfHourNewestFirst) {
    EXPECT_EQ(ok("quiz_lobby_list_open"), json::array());
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 25; ++i) {
        ids.push_back(id_of(create(alice)));
        // The ages run from 100 seconds for the first lobby down to 76 for the last, so
        // `ids.back()` is the newest of these 25.
        exec("UPDATE quiz_lobbies SET created_at = NOW() - INTERVAL ? SECOND WHERE id = ?", 100 - i, ids.back());
    }
    // One minute past the half hour, while the running lobby started next is left out for its
    // status.
    const auto old = id_of(create(bob));
    exec("UPDATE quiz_lobbies SET created_at = NOW() - INTERVAL 31 MINUTE WHERE id = ?", old);
    started(bob, {});
    // A full lobby is listed.
    const auto full = create(carol, 1, 2);
    ok("quiz_lobby_join", args(dave, {{"code", full.at("code")}}));
    // Two points put dave ahead of carol, the host, so the list must sort players by score as the
    // state does.
    exec("UPDATE quiz_lobby_players SET score = 2 WHERE user_id = ?", dave);
    // Without a limit 20 are listed, and a limit of 0 is raised to 1. With 500 all that qualify
    // appear: the 25 of alice and the full one, 26 in all.
    const struct {
        json limit;
        std::size_t listed;
    } cases[] = {{nullptr, 20}, {0, 1}, {3, 3}, {500, 26}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit.dump());
        json a = json::object();
        // The null case leaves the key out altogether. The call also carries no token: the listing
        // needs no session.
        if (!c.limit.is_null()) a["limit"] = c.limit;
        const auto list = ok("quiz_lobby_list_open", a);
        ASSERT_EQ(list.size(), c.listed);
        EXPECT_EQ(id_of(list[0]), id_of(full));
        EXPECT_EQ(list[0].at("players").size(), 2u);
        EXPECT_EQ(list[0].at("players")[0].at("user_id"), dave);
        if (c.listed > 1) {
            EXPECT_EQ(id_of(list[1]), ids.back());
        }
        for (const auto& l : list) EXPECT_NE(id_of(l), old);
    }
    // Unlike 0, a negative limit is not adjusted but refused while the arguments are read.
    EXPECT_EQ(err("quiz_lobby_list_open", {{"limit", -1}}),
              "invalid args `limit` for command `quiz_lobby_list_open`: invalid value: integer `-1`, expected u32");
}

// Bob joins before carol, but the times written below put carol first, then bob, then alice. The
// order must therefore come from `joined_at` and not from the order of the calls.
TEST_F(QuizLobbyPlayTest, PlayersOfEqualScoreAreListedInTheOrderTheyJoined) {
    const auto lobby = create(alice);
    const auto id = id_of(lobby);
    for (auto who : {bob, carol}) ok("quiz_lobby_join", args(who, {{"code", lobby.at("code")}}));
    exec("UPDATE quiz_lobby_players SET joined_at = NOW() - INTERVAL 10 SECOND WHERE user_id = ?", carol);
    exec("UPDATE quiz_lobby_players SET joined_at = NOW() - INTERVAL 5 SECOND WHERE user_id = ?", bob);
    exec("UPDATE users SET nickname = 'Bobby' WHERE id = ?", bob);
    const auto players = state(alice, id).at("lobby").at("players");
    ASSERT_EQ(players.size(), 3u);
    EXPECT_EQ(players[0].at("user_id"), carol);
    EXPECT_EQ(players[1].at("user_id"), bob);
    EXPECT_EQ(players[1].at("nickname"), "Bobby");
    EXPECT_EQ(keys(players[1]), (std::vector<std::string>{"user_id", "pseudo", "nickname", "score"}));
    EXPECT_EQ(players[2].at("user_id"), alice);
    EXPECT_EQ(err("quiz_lobby_state", args(alice, {{"lobbyId", id + 1000}})), "Lobby introuvable.");
}

TEST_F(QuizLobbyPlayTest, ADamagedQuestionShowsNoChoices) {
    const auto lobby = started(alice, {});
    const auto id = id_of(lobby);
    // Valid JSON, but an object where a list is expected. The poll has to survive it and shows an
    // empty list.
    exec("UPDATE quiz_lobby_questions SET choices = '{\"a\": 1}' WHERE lobby_id = ? AND idx = 0", id);
    EXPECT_EQ(state(alice, id).at("current").at("choices"), json::array());
    // A missing question row: the poll shows no question, the answer fails.
    exec("DELETE FROM quiz_lobby_questions WHERE lobby_id = ? AND idx = 0", id);
    EXPECT_TRUE(state(alice, id).at("current").is_null());
    // Unlike the poll, an answer cannot do without the row that holds the right choice, so the
    // text of the database error reaches the caller.
    EXPECT_EQ(err("quiz_lobby_answer", args(alice, {{"lobbyId", id}, {"questionIdx", 0}, {"choice", 1}})),
              "correct fetch: no rows returned by a query that expected to return at least one row");
}

}  // namespace
}  // namespace qzn
