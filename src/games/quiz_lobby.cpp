/*
 * Runs a quiz lobby from its creation through joins, start and answers to the last question.
 * Create, join, start and answer each do their writes in one transaction, then read the lobby
 * again after the commit to build the reply. Join, start and answer first lock the lobby row,
 * which puts calls on the same lobby in a queue and lets their checks hold until they commit. An
 * answer also drives the quiz: the one that completes the count, or that arrives past the
 * deadline, moves the lobby to its next question or ends it.
 */
#include "games/quiz_lobby.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include <fmt/ranges.h>

#include "competition/mm_solo_tables.hpp"
#include "competition/quests.hpp"
#include "core/binding.hpp"
#include "core/count_guards.hpp"
#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "games/common.hpp"
#include "games/quiz_lobby_store.hpp"

namespace qzn {

namespace {

// Looks at lobbies of every status, so the code of a finished lobby stays taken as long as its row
// exists.
constexpr std::string_view kCodeTaken = "SELECT id FROM quiz_lobbies WHERE code = ? LIMIT 1";
constexpr std::string_view kInsertLobby =
    "INSERT INTO `quiz_lobbies` (code, host_id, theme_title, max_players, question_count, status) VALUES (?, ?, ?, "
    "?, ?, 'open')";
// quiz_lobby_create appends one group of five placeholders per question, in the order of these
// columns.
constexpr std::string_view kInsertQuestionsHead =
    "INSERT INTO `quiz_lobby_questions` (lobby_id, idx, q, choices, answer) VALUES ";
constexpr std::string_view kInsertHost = "INSERT INTO `quiz_lobby_players` (lobby_id, user_id) VALUES (?, ?)";

// Has no status filter, so a lobby that has started is still found and the player hears that it is
// closed, not that the code is unknown.
constexpr std::string_view kLockByCode =
    "SELECT id, max_players, status FROM quiz_lobbies WHERE code = ? ORDER BY id DESC LIMIT 1 FOR UPDATE";
// A locking read sees the latest committed rows, where a plain SELECT could answer from the
// transaction's older snapshot.
constexpr std::string_view kCountPlayers =
    "SELECT COUNT(*) FROM `quiz_lobby_players` WHERE lobby_id = ? LOCK IN SHARE MODE";
constexpr std::string_view kJoin = "INSERT IGNORE INTO `quiz_lobby_players` (lobby_id, user_id) VALUES (?, ?)";

constexpr std::string_view kLeave = "DELETE FROM `quiz_lobby_players` WHERE lobby_id = ? AND user_id = ?";

constexpr std::string_view kLockForStart = "SELECT host_id, status FROM quiz_lobbies WHERE id = ? FOR UPDATE";
// Without this, a replay would count the previous round's rows as answers to the same question
// numbers and move on too early.
constexpr std::string_view kResetAnswers = "DELETE FROM quiz_lobby_answers WHERE lobby_id = ?";
constexpr std::string_view kStart =
    "UPDATE `quiz_lobbies` SET status='running', current_q=0, deadline_ms=? WHERE id = ?";

// The answer's reads lock what they count: a call that waited for the lobby
// row reads what the call before it committed, not an older snapshot.
constexpr std::string_view kLockForAnswer =
    "SELECT status, current_q, deadline_ms, question_count FROM quiz_lobbies WHERE id = ? FOR UPDATE";
// The user comes before the lobby in the parameters, unlike in the statements around it. SUM over
// no rows is NULL, hence the COALESCE. The share lock keeps the counted rows in place until the
// commit, so a player who leaves meanwhile waits.
constexpr std::string_view kPlayersAndMember =
    "SELECT COUNT(*) AS players, COALESCE(SUM(user_id = ?), 0) AS member FROM quiz_lobby_players WHERE lobby_id = ? "
    "LOCK IN SHARE MODE";
// IGNORE turns a repeated answer into zero affected rows instead of an error; quiz_lobby_answer
// relies on that count.
constexpr std::string_view kInsertAnswer =
    "INSERT IGNORE INTO quiz_lobby_answers (lobby_id, user_id, question_idx, choice, at_ms) VALUES (?, ?, ?, ?, ?)";
constexpr std::string_view kCorrectChoice = "SELECT answer FROM quiz_lobby_questions WHERE lobby_id = ? AND idx = ?";
constexpr std::string_view kScore =
    "UPDATE quiz_lobby_players SET score = score + 1 WHERE lobby_id = ? AND user_id = ?";
constexpr std::string_view kCountAnswers =
    "SELECT COUNT(*) FROM quiz_lobby_answers WHERE lobby_id = ? AND question_idx = ? LOCK IN SHARE MODE";
// Both move the lobby on only from the question that was answered: a call
// that comes late changes nothing.
constexpr std::string_view kAdvance =
    "UPDATE `quiz_lobbies` SET current_q = ?, deadline_ms = ? WHERE id = ? AND status = 'running' AND current_q = ?";
// Clears the deadline too, so a finished lobby carries none.
constexpr std::string_view kFinish =
    "UPDATE `quiz_lobbies` SET status='finished', deadline_ms=NULL WHERE id = ? AND status = 'running' AND "
    "current_q = ?";

constexpr const char* kBadTitle = "Titre 1..80 caractères.";
constexpr const char* kBadCode = "Code à 6 caractères.";
constexpr const char* kUnknownCode = "Code inconnu.";
constexpr const char* kClosedToJoin = "Ce lobby n'accepte plus de joueurs.";
constexpr const char* kFull = "Lobby plein.";
constexpr const char* kNotHost = "Seul l'hôte peut démarrer le lobby.";
constexpr const char* kNotRunning = "Lobby pas en cours.";
constexpr const char* kNotCurrent = "Pas la question active.";

constexpr CodeDraw kQuizCodeDraw{kQuizCodeAlphabet, 5, "Impossible de générer un code unique. Réessaie."};

// Counted in characters, not bytes; the text of kBadTitle repeats the number and has to change
// with it.
constexpr std::size_t kTitleChars = 80;
constexpr std::uint32_t kDefaultListLimit = 20;
constexpr std::uint32_t kMaxListLimit = 100;

std::int32_t require_player(Ctx& ctx, const SessionToken& token) {
    return require_session(ctx, token, SessionRefusal::Invalid);
}

// The pool, then the tables (once per process).
db::PooledConnection open_store(Ctx& ctx) {
    ctx.require_db();
    ensure_quiz_lobby_tables(ctx);
    return ctx.db().acquire();
}

std::int64_t count_of(db::Connection& tx, std::string_view label, std::string_view sql, std::int64_t lobby_id) {
    return mm_tx_step(label, [&] {
        auto row = tx.query_one(sql, lobby_id);
        return row ? row->i64(0) : 0;
    });
}

// The questions as sent, read by their own reader: each element checked in
// its place, before the player count.
struct QuizQuestions {
    std::vector<QuizQuestionPayload> items;

    using ts_form = std::vector<QuizQuestionPayload>;
    // Reading happens before the command runs; the rules on the questions' content are applied
    // later by validate_quiz_questions, after the session check.
    static QuizQuestions read_arg(const Args& a, std::string_view key) { return {read_quiz_questions(a, key)}; }
};

// The token is looked up as sent, once the other arguments are read.
struct QuizCreateArgs {
    AsGivenToken token;
    std::string theme_title;
    QuizQuestions questions;
    std::optional<std::int32_t> max_players;
};
// The pointer only selects the overload; nothing is read through it.
constexpr std::string_view record_name(const QuizCreateArgs*) {
    return "QuizLobbyCreateArgs";
}
template <typename V, typename R>
requires same_record<R, QuizCreateArgs>
void visit(V& v, R& r) {
    // The strings are the argument names the client sends. The fields are read in this order,
    // which decides the argument a bad call is refused for first.
    v.field("token", r.token);
    v.field("themeTitle", r.theme_title);
    v.field("questions", r.questions);
    v.field("maxPlayers", r.max_players);
}

// Checks and serializes everything before the transaction opens, so bad input leaves no rows and
// holds no locks.
QuizLobby quiz_lobby_create(Ctx& ctx, const Caller&, const QuizCreateArgs& r) {
    const auto& questions = r.questions.items;
    const auto max_given = r.max_players;
    const auto host = require_player(ctx, r.token);
    const auto title = trim_ws(r.theme_title);
    // The title is measured after trimming: one of spaces alone is empty and refused, while 80
    // times "é" passes although it takes 160 bytes.
    if (title.empty() || utf8_length(title) > kTitleChars) fail(kBadTitle);
    if (auto fault = validate_quiz_questions(questions)) fail(*fault);
    // A number outside the range is brought to the nearest bound, not refused; a missing one takes
    // the default.
    const auto max_players = std::clamp(max_given.value_or(kQuizDefaultPlayers), kQuizMinPlayers, kQuizMaxPlayers);
    std::vector<std::string> choices;
    choices.reserve(questions.size());
    for (const auto& question : questions) {
        try {
            // dump throws on text that is not valid UTF-8, which the catch below turns into a
            // refusal.
            choices.push_back(json(question.choices).dump());
        } catch (const json::exception& e) {
            fail("choices serialize: {}", e.what());
        }
    }
    // Three questions give three groups and 15 placeholders. Only the number of questions shapes
    // the SQL text; their content is bound as values. At least one question is needed, or nothing
    // would follow VALUES.
    const auto insert_questions = fmt::format(
        "{}{}", kInsertQuestionsHead, fmt::join(std::vector<std::string>(questions.size(), "(?, ?, ?, ?, ?)"), ", "));
    auto conn = open_store(ctx);
    // Lobby, questions and host become visible together at the commit, so nobody can join a lobby
    // whose questions are not stored yet.
    const auto lobby_id = db_transaction_step("quiz_lobby_create", [&] {
        db::Transaction tx(*conn);
        const auto id = mm_tx_step("quiz_lobbies insert", [&] {
            // The first function tells whether a drawn code is in use; the second inserts the
            // lobby under it and answers the new id, which the later inserts refer to.
            return insert_with_fresh_code(
                kQuizCodeDraw,
                [&](const std::string& code) {
                    return mm_tx_step("quiz_lobbies code check",
                                      [&] { return tx->query_one(kCodeTaken, code).has_value(); });
                },
                [&](const std::string& code) {
                    return static_cast<std::int64_t>(tx->exec(kInsertLobby, code, host, title, max_players,
                                                              static_cast<std::int32_t>(questions.size()))
                                                         .last_insert_id);
                });
        });
        std::vector<db::Value> values;
        values.reserve(questions.size() * 5);
        // Question i fills values 5 * i to 5 * i + 4, in column order. Its idx counts from 0,
        // matching the current_q = 0 that the start sets.
        for (std::size_t i = 0; i < questions.size(); ++i) {
            values.push_back(db::to_value(id));
            values.push_back(db::to_value(static_cast<std::int32_t>(i)));
            values.push_back(db::to_value(trim_ws(questions[i].q)));
            values.push_back(db::to_value(choices[i]));
            values.push_back(db::to_value(questions[i].answer));
        }
        mm_tx_step("quiz_lobby_questions insert",
                   [&] { tx->exec(insert_questions, std::span<const db::Value>(values)); });
        // The host is a player like the others and uses a place: with max_players at 4, three more
        // can join.
        mm_tx_step("quiz_lobby_players host insert", [&] { tx->exec(kInsertHost, id, host); });
        mm_tx_step("quiz_lobby_create commit", [&] { tx.commit(); });
        return id;
    });
    return load_quiz_lobby(*conn, lobby_id);
}

// The token is looked up as sent, and a refused one reads as invalid: each
// command checks it itself once its arguments are read.
struct CodeArgs {
    AsGivenToken token;
    std::string code;
};
constexpr std::string_view record_name(const CodeArgs*) {
    return "QuizLobbyCodeArgs";
}
template <typename V, typename R>
requires same_record<R, CodeArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("code", r.code);
}

struct LobbyArgs {
    AsGivenToken token;
    std::int64_t lobby_id = 0;
};
constexpr std::string_view record_name(const LobbyArgs*) {
    return "QuizLobbyArgs";
}
template <typename V, typename R>
requires same_record<R, LobbyArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("lobbyId", r.lobby_id);
}

struct AnswerArgs {
    AsGivenToken token;
    std::int64_t lobby_id = 0;
    std::int32_t question_idx = 0;
    std::int32_t choice = 0;
};
constexpr std::string_view record_name(const AnswerArgs*) {
    return "QuizLobbyAnswerArgs";
}
template <typename V, typename R>
requires same_record<R, AnswerArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("lobbyId", r.lobby_id);
    v.field("questionIdx", r.question_idx);
    v.field("choice", r.choice);
}

struct ListArgs {
    std::optional<std::uint32_t> limit;
};
constexpr std::string_view record_name(const ListArgs*) {
    return "QuizLobbyListArgs";
}
template <typename V, typename R>
requires same_record<R, ListArgs>
void visit(V& v, R& r) {
    v.field("limit", r.limit);
}

QuizLobby quiz_lobby_join(Ctx& ctx, const Caller&, const CodeArgs& r) {
    const auto user = require_player(ctx, r.token);
    // Lets a code be typed in lower case or with spaces around it: " abcdef " becomes "ABCDEF".
    const auto code = to_upper_unicode(trim_ws(r.code));
    // size counts bytes, so six characters with an accented one among them make seven and are
    // refused.
    if (code.size() != kRoomCodeLength) fail(kBadCode);
    auto conn = open_store(ctx);
    // Kept ahead of the transaction: in MySQL, creating a table commits whatever transaction is
    // open.
    ensure_count_guards(ctx);
    const auto lobby_id = db_transaction_step("quiz_lobby_join", [&] {
        db::Transaction tx(*conn);
        // The lobby row stays locked until the player is in: two joins for
        // the last place count one after the other.
        const auto lobby = mm_tx_step("quiz_lobbies join lookup", [&] { return tx->query_one(kLockByCode, code); });
        if (!lobby) fail(kUnknownCode);
        const auto id = i64_or(*lobby, "id", 0);
        if (str_or(*lobby, "status", "open") != "open") fail(kClosedToJoin);
        write_count_guard(*tx, "quiz_lobby_places", id);
        const auto players = count_of(*tx, "quiz_lobby_players count", kCountPlayers, id);
        // With 8 places, a count of 7 lets the player in as the eighth and a count of 8 refuses
        // him. The count does not look at who asks, so a member of a full lobby who joins again is
        // refused as well.
        if (players >= i32_or(*lobby, "max_players", kQuizDefaultPlayers)) fail(kFull);
        mm_tx_step("quiz_lobby_players join insert", [&] { tx->exec(kJoin, id, user); });
        mm_tx_step("quiz_lobby_join commit", [&] { tx.commit(); });
        return id;
    });
    return load_quiz_lobby(*conn, lobby_id);
}

std::vector<QuizLobby> quiz_lobby_list_open(Ctx& ctx, const Caller&, const ListArgs& r) {
    // No limit gives 20, 0 gives 1 and 500 gives 100. The list asks for no token.
    const auto limit = std::clamp(r.limit.value_or(kDefaultListLimit), 1u, kMaxListLimit);
    auto conn = open_store(ctx);
    return load_open_quiz_lobbies(*conn, limit);
}

// A single DELETE, whatever the lobby's status; when the user is not in the lobby it changes
// nothing and still succeeds. Leaving a running quiz lowers the player count that the next answer
// is compared with. A host who leaves stays in host_id and can still start the lobby.
Nothing quiz_lobby_leave(Ctx& ctx, const Caller&, const LobbyArgs& r) {
    const auto lobby_id = r.lobby_id;
    const auto user = require_player(ctx, r.token);
    auto conn = open_store(ctx);
    db_step("quiz_lobby_players leave", [&] { conn->exec(kLeave, lobby_id, user); });
    return nullptr;
}

// Works from every status: called on a running quiz, it drops the answers and begins again at
// question 0. The number of players is not checked, so a host can start alone.
QuizLobby quiz_lobby_start(Ctx& ctx, const Caller&, const LobbyArgs& r) {
    const auto lobby_id = r.lobby_id;
    const auto user = require_player(ctx, r.token);
    auto conn = open_store(ctx);
    db_transaction_step("quiz_lobby_start", [&] {
        db::Transaction tx(*conn);
        const auto lobby = mm_tx_step("host lookup", [&] { return tx->query_one(kLockForStart, lobby_id); });
        if (!lobby) fail(kQuizLobbyNotFound);
        if (i32_or(*lobby, "host_id", 0) != user) fail(kNotHost);
        // A replay starts from a clean sheet of answers; the scores stay.
        if (str_or(*lobby, "status", "open") != "open")
            mm_tx_step("quiz_lobby_answers reset", [&] { tx->exec(kResetAnswers, lobby_id); });
        // Read after the lock is held, so time spent waiting for the row is not taken from the
        // first question.
        const auto deadline = quiz_now_ms(ctx) + kQuizAnswerMs;
        mm_tx_step("quiz_lobbies start update", [&] { tx->exec(kStart, deadline, lobby_id); });
        mm_tx_step("quiz_lobby_start commit", [&] { tx.commit(); });
    });
    return load_quiz_lobby(*conn, lobby_id);
}

// Checks the lobby, the membership, the status and the question in that order, stores the answer,
// adds the point, then decides whether the quiz moves on. A failed check throws before the first
// write.
QuizLobbyState quiz_lobby_answer(Ctx& ctx, const Caller&, const AnswerArgs& r) {
    const auto lobby_id = r.lobby_id;
    const auto question_idx = r.question_idx;
    const auto choice = r.choice;
    const auto user = require_player(ctx, r.token);
    auto conn = open_store(ctx);
    db_transaction_step("quiz_lobby_answer", [&] {
        db::Transaction tx(*conn);
        // Answers of one lobby run one after the other: the counts and the
        // move to the next question see every answer stored before.
        const auto lobby = mm_tx_step("quiz_lobbies select", [&] { return tx->query_one(kLockForAnswer, lobby_id); });
        if (!lobby) fail(kQuizLobbyNotFound);
        const auto seats =
            mm_tx_step("players count", [&] { return tx->query_one(kPlayersAndMember, user, lobby_id); });
        if (!seats || i64_or(*seats, "member", 0) == 0) fail(kQuizNotInLobby);
        if (str_or(*lobby, "status", "open") != "running") fail(kNotRunning);
        // An answer to a question the lobby has already left is refused here and never stored.
        if (question_idx != i32_or(*lobby, "current_q", 0)) fail(kNotCurrent);
        const auto deadline = opt_i64_or_none(*lobby, "deadline_ms");
        // Taken once the lock is held, so an answer that waited for the row is judged by the later
        // time.
        const auto now = quiz_now_ms(ctx);
        // The deadline itself still counts: with 10000, an answer at 10000 can score and one at
        // 10001 cannot. Without a deadline no answer scores.
        const bool in_time = deadline && now <= *deadline;
        // True only for the player's first answer to this question. A late one is stored as well,
        // so it counts as given even though it earns nothing.
        const auto stored = mm_tx_step("quiz_lobby_answers insert", [&] {
            return tx->exec(kInsertAnswer, lobby_id, user, question_idx, choice, now).affected_rows == 1;
        });
        if (stored && in_time) {
            const auto correct = mm_tx_step("correct fetch", [&] {
                auto row = tx->query_one(kCorrectChoice, lobby_id, question_idx);
                // Thrown inside the step, so a missing question is reported under the step's label
                // like a database error.
                if (!row) throw db::DbError(std::string(kNoRowReturned));
                return row->opt_i32(0);
            });
            // A question whose stored answer is NULL matches no choice. The point and the answer
            // share the transaction, so neither is kept without the other.
            if (correct == choice) mm_tx_step("score increment", [&] { tx->exec(kScore, lobby_id, user); });
        }
        const auto players = i64_or(*seats, "players", 0);
        const auto answers = mm_tx_step("answers count", [&] {
            auto row = tx->query_one(kCountAnswers, lobby_id, question_idx);
            return row ? row->i64(0) : 0;
        });
        // Reached by repeated answers too, so they can move an expired question on. The test is >=
        // because answers outlive their players: of three players two answer and one of those
        // leaves, then the third answers, which makes 3 answers for 2 players.
        if (answers >= players || (deadline && now > *deadline)) {
            const auto next = question_idx + 1;
            // With 10 questions the indexes run from 0 to 9: after 8 comes 9, and after 9 the quiz
            // finishes.
            if (next < i32_or(*lobby, "question_count", 0)) {
                // Counted from the present and not from the old deadline, so the next question
                // gets its full time however late this call came.
                const auto next_deadline = quiz_now_ms(ctx) + kQuizAnswerMs;
                mm_tx_step("quiz_lobbies advance",
                           [&] { tx->exec(kAdvance, next, next_deadline, lobby_id, question_idx); });
            } else {
                mm_tx_step("quiz_lobbies finish", [&] { tx->exec(kFinish, lobby_id, question_idx); });
            }
        }
        mm_tx_step("quiz_lobby_answer commit", [&] { tx.commit(); });
    });
    // Read after the commit, so the reply shows the move made above, and perhaps one by another
    // call that came in between.
    auto lobby = load_quiz_lobby(*conn, lobby_id);
    return build_quiz_lobby_state(*conn, std::move(lobby), user, quiz_now_ms(ctx), QuizStateUse::Answer);
}

// Opens no transaction and takes no lobby lock of its own, so polling does not queue behind the
// answers at this point. It shares the state builder with quiz_lobby_answer and tells it that this
// is a poll.
QuizLobbyState quiz_lobby_state(Ctx& ctx, const Caller&, const LobbyArgs& r) {
    const auto lobby_id = r.lobby_id;
    const auto user = require_player(ctx, r.token);
    auto conn = open_store(ctx);
    auto lobby = load_quiz_lobby(*conn, lobby_id);
    return build_quiz_lobby_state(*conn, std::move(lobby), user, quiz_now_ms(ctx), QuizStateUse::Poll);
}

}  // namespace

const ModuleDescriptor& quiz_lobby_module() {
    // Static, like the steps and the descriptor below, because the descriptor refers to these
    // arrays and is itself returned by reference: all of them must outlive the call.
    static constexpr CommandBinding kCommands[] = {
        {.name = "quiz_lobby_create", .fn = bind<quiz_lobby_create>()},
        {.name = "quiz_lobby_list_open", .fn = bind<quiz_lobby_list_open>()},
        // Each checks its token itself (a refusal reads as invalid).
        {.name = "quiz_lobby_join", .fn = bind<quiz_lobby_join>()},
        {.name = "quiz_lobby_leave", .fn = bind<quiz_lobby_leave>()},
        {.name = "quiz_lobby_start", .fn = bind<quiz_lobby_start>()},
        {.name = "quiz_lobby_answer", .fn = bind<quiz_lobby_answer>()},
        {.name = "quiz_lobby_state", .fn = bind<quiz_lobby_state>()},
    };
    static constexpr SchemaStepBinding kSteps[] = {{"ensure_quiz_lobby_tables", ensure_quiz_lobby_tables}};
    static constexpr ModuleDescriptor kModule{"quiz_lobby", kCommands, kSteps};
    return kModule;
}

}  // namespace qzn
