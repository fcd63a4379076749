#pragma once
// The quiz lobby's store: a host writes a multiple-choice quiz on a theme,
// players gather under a six-character code, the questions run one at a time
// against an answer deadline and each player keeps a score. Four tables hold
// it all (`quiz_lobbies`, `quiz_lobby_questions`, `quiz_lobby_players`,
// `quiz_lobby_answers`); nothing is cached in the client, every client reads
// and writes the same rows.
//
// A lobby is "open" from its creation (players join), "running" from the
// host's start (the questions move on as players answer or their deadline
// passes), then "finished" after the last question (scores stay). The host may
// start it again: it runs once more from question 0, the scores kept and the
// stored answers dropped.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/args.hpp"
#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/json.hpp"
#include "core/records.hpp"

namespace qzn {

// Time to answer one question, from the moment it becomes current.
inline constexpr std::int64_t kQuizAnswerMs = 15'000;
// Player limits: the host counts as one player.
inline constexpr std::int32_t kQuizDefaultPlayers = 6;
inline constexpr std::int32_t kQuizMinPlayers = 2;
inline constexpr std::int32_t kQuizMaxPlayers = 12;

inline constexpr const char* kQuizLobbyNotFound = "Lobby introuvable.";
inline constexpr const char* kQuizNotInLobby = "Tu n'es pas dans ce lobby.";

// Creates the four tables, once per process; fails with "quiz_lobbies create:
// {e}", "quiz_lobby_questions create: {e}", "quiz_lobby_players create: {e}"
// or "quiz_lobby_answers create: {e}" (the next call tries again).
void ensure_quiz_lobby_tables(Ctx& ctx);

// The clock of answer deadlines and answer times, in milliseconds since 1970:
// the wall clock, unless the runtime holds a `QuizClock` (tests pin it).
struct QuizClock {
    std::function<std::int64_t()> now_ms;
};
// 0 for a wall clock before 1970.
std::int64_t quiz_now_ms(Ctx& ctx);

// One question as its author sends it.
struct QuizQuestionPayload {
    std::string q;
    std::vector<std::string> choices;
    std::int32_t answer = 0;
};
constexpr std::string_view record_name(const QuizQuestionPayload*) {
    return "QuizQuestionPayload";
}
template <typename V, typename R>
requires same_record<R, QuizQuestionPayload>
void visit(V& v, R& r) {
    v.field("q", r.q);
    v.field("choices", r.choices);
    v.field("answer", r.answer);
}

// The questions under `key`: a list whose elements are objects with the keys
// "q", "choices" and "answer" (other keys ignored) or arrays of exactly those
// three values in that order. Only the JSON types are checked here, with the
// argument errors of the command layer.
std::vector<QuizQuestionPayload> read_quiz_questions(const Args& a, std::string_view key);

// The French message of the first rule the questions break, or nothing.
// Lengths count characters, white space is Unicode's; nothing is changed.
std::optional<std::string> validate_quiz_questions(const std::vector<QuizQuestionPayload>& questions);

struct QuizLobbyPlayer {
    std::int32_t user_id = 0;
    std::string pseudo;
    std::optional<std::string> nickname;
    std::int32_t score = 0;
};
constexpr std::string_view record_name(const QuizLobbyPlayer*) {
    return "QuizLobbyPlayer";
}
template <typename V, typename R>
requires same_record<R, QuizLobbyPlayer>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("pseudo", r.pseudo);
    v.field("nickname", r.nickname);
    v.field("score", r.score);
}

struct QuizLobby {
    std::int64_t id = 0;
    std::string code;
    std::int32_t host_id = 0;
    std::string theme_title;
    std::int32_t max_players = kQuizDefaultPlayers;
    std::int32_t question_count = 0;
    std::string status = "open";
    std::int32_t current_q = 0;
    std::optional<std::int64_t> deadline_ms;
    // Highest score first, then earliest joined.
    std::vector<QuizLobbyPlayer> players;
};
constexpr std::string_view record_name(const QuizLobby*) {
    return "QuizLobby";
}
template <typename V, typename R>
requires same_record<R, QuizLobby>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("code", r.code);
    v.field("host_id", r.host_id);
    v.field("theme_title", r.theme_title);
    v.field("max_players", r.max_players);
    v.field("question_count", r.question_count);
    v.field("status", r.status);
    v.field("current_q", r.current_q);
    v.field("deadline_ms", r.deadline_ms);
    v.field("players", r.players);
}

// The question being played, without its right answer.
struct QuizCurrentQuestion {
    std::int32_t idx = 0;
    std::string q;
    std::vector<std::string> choices;
};
constexpr std::string_view record_name(const QuizCurrentQuestion*) {
    return "QuizCurrentQuestion";
}
template <typename V, typename R>
requires same_record<R, QuizCurrentQuestion>
void visit(V& v, R& r) {
    v.field("idx", r.idx);
    v.field("q", r.q);
    v.field("choices", r.choices);
}

// A lobby as one player sees it while playing.
struct QuizLobbyState {
    QuizLobby lobby;
    std::optional<QuizCurrentQuestion> current;
    // Shown once the current question's deadline is reached.
    std::optional<std::int32_t> correct_answer;
    // The asker's recorded choice for the current question.
    std::optional<std::int32_t> my_answer;
};
constexpr std::string_view record_name(const QuizLobbyState*) {
    return "QuizLobbyState";
}
template <typename V, typename R>
requires same_record<R, QuizLobbyState>
void visit(V& v, R& r) {
    v.field("lobby", r.lobby);
    v.field("current", r.current);
    v.field("correct_answer", r.correct_answer);
    v.field("my_answer", r.my_answer);
}

// The lobby with its players, read in one statement; fails with "Lobby
// introuvable." or "quiz_lobbies select: {e}". Unreadable columns take their
// defaults (those of the records above, an empty pseudo, no nickname).
QuizLobby load_quiz_lobby(db::Connection& conn, std::int64_t lobby_id);

// The open lobbies created within the last 30 minutes by the database clock,
// newest first, at most `limit`, each with its players, in one statement;
// fails with "quiz_lobbies list: {e}".
std::vector<QuizLobby> load_open_quiz_lobbies(db::Connection& conn, std::uint32_t limit);

// Which command builds the state: the poll tolerates a missing question row,
// the answer does not, and their failures carry different labels.
enum class QuizStateUse { Poll, Answer };

// The state of a freshly loaded lobby for `user_id` at `now_ms`: the current
// question while the lobby runs, its right answer from its deadline on, and
// the user's recorded choice. Fails with "question fetch: {e}" (poll) or
// "state question fetch: {e}" (answer, a missing question included).
QuizLobbyState build_quiz_lobby_state(db::Connection& conn, QuizLobby lobby, std::int32_t user_id, std::int64_t now_ms,
                                      QuizStateUse use);

// The lobby's JSON, fields in the order of the record above, snake_case
// (the reply of the creation, which reads its own arguments).

}  // namespace qzn
