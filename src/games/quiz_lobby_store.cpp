/*
 * Creates the quiz lobby's four tables, checks submitted questions and turns joined rows into
 * lobby records and one player's view of the game. Submitted questions pass two stages: the
 * reading stage settles JSON types, then validation applies the length and count rules. Both lobby
 * queries share one column list and one player join, so the same row readers serve the single
 * lobby and the open listing. The view is built from an already loaded lobby, whose status and
 * position decide whether the current question is fetched. Nothing here opens a transaction or
 * takes a row lock, so that remains with the caller.
 */
#include "games/quiz_lobby_store.hpp"

#include <chrono>
#include <limits>

#include "competition/quests.hpp"
#include "core/db_steps.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

// Besides the keys every lobby needs, `idx_open_created` serves the listing
// of open lobbies (status, then newest first) and `idx_question` the count of
// a question's answers.
constexpr std::string_view kCreateLobbies =
    "CREATE TABLE IF NOT EXISTS `quiz_lobbies` (\n"
    "          `id` BIGINT NOT NULL AUTO_INCREMENT,\n"
    "          `code` CHAR(6) NOT NULL,\n"
    "          `host_id` INT NOT NULL,\n"
    "          `theme_title` VARCHAR(80) NOT NULL,\n"
    "          `max_players` INT NOT NULL DEFAULT 6,\n"
    "          `question_count` INT NOT NULL DEFAULT 0,\n"
    "          `status` ENUM('open','running','finished') NOT NULL DEFAULT 'open',\n"
    "          `current_q` INT NOT NULL DEFAULT 0,\n"
    "          `deadline_ms` BIGINT NULL,\n"
    "          `created_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(),\n"
    "          PRIMARY KEY (`id`),\n"
    "          UNIQUE KEY `uniq_code` (`code`),\n"
    "          KEY `idx_status` (`status`),\n"
    "          KEY `idx_open_created` (`status`, `created_at`)\n"
    "         ) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// The key on lobby and position allows one question per `idx`, which is what lets `current_q` pick
// out a single row.
constexpr std::string_view kCreateQuestions =
    "CREATE TABLE IF NOT EXISTS `quiz_lobby_questions` (\n"
    "          `lobby_id` BIGINT NOT NULL,\n"
    "          `idx` INT NOT NULL,\n"
    "          `q` TEXT NOT NULL,\n"
    "          `choices` JSON NOT NULL,\n"
    "          `answer` INT NOT NULL,\n"
    "          PRIMARY KEY (`lobby_id`,`idx`)\n"
    "         ) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// The primary key holds a user to one row per lobby, so joining twice cannot take two places.
constexpr std::string_view kCreatePlayers =
    "CREATE TABLE IF NOT EXISTS `quiz_lobby_players` (\n"
    "          `lobby_id` BIGINT NOT NULL,\n"
    "          `user_id` INT NOT NULL,\n"
    "          `joined_at` TIMESTAMP NOT NULL DEFAULT current_timestamp(),\n"
    "          `score` INT NOT NULL DEFAULT 0,\n"
    "          PRIMARY KEY (`lobby_id`,`user_id`),\n"
    "          KEY `idx_user` (`user_id`)\n"
    "         ) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
// The primary key allows one stored choice per player and question. A replay from question 0 meets
// the same keys again, which is why old answers must go before a restart.
constexpr std::string_view kCreateAnswers =
    "CREATE TABLE IF NOT EXISTS `quiz_lobby_answers` (\n"
    "          `lobby_id` BIGINT NOT NULL,\n"
    "          `user_id` INT NOT NULL,\n"
    "          `question_idx` INT NOT NULL,\n"
    "          `choice` INT NOT NULL,\n"
    "          `at_ms` BIGINT NOT NULL,\n"
    "          PRIMARY KEY (`lobby_id`,`user_id`,`question_idx`),\n"
    "          KEY `idx_question` (`lobby_id`, `question_idx`)\n"
    "         ) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// A lobby's columns followed by one player's (all NULL for a lobby without
// players), one row per player in the players' order.
constexpr std::string_view kLobbyColumns =
    "l.id, l.code, l.host_id, l.theme_title, l.max_players, l.question_count, l.status, l.current_q, "
    "l.deadline_ms, p.user_id, u.username AS pseudo, u.nickname AS nickname, p.score";
// The parentheses join players to users first. A player without a `users` row drops out, while the
// lobby itself still comes back with NULL player columns.
constexpr std::string_view kPlayersJoin =
    "LEFT JOIN (quiz_lobby_players p JOIN users u ON u.id = p.user_id) ON p.lobby_id = l.id";
// `joined_at` has whole-second precision, so two players with equal scores may tie on it;
// `user_id` then keeps their order stable between reads.
constexpr std::string_view kPlayerOrder = "p.score DESC, p.joined_at ASC, p.user_id ASC";
// Built during static initialisation; the pieces it formats are constexpr, so they are ready by
// then.
const std::string kSelectLobby = fmt::format("SELECT {} FROM quiz_lobbies l {} WHERE l.id = ? ORDER BY {}",
                                             kLobbyColumns, kPlayersJoin, kPlayerOrder);
// The listed lobbies are chosen first (along idx_open_created), then joined
// with their players.
const std::string kSelectOpen = fmt::format(
    "SELECT {} FROM (SELECT id, code, host_id, theme_title, max_players, question_count, status, current_q, "
    "deadline_ms, created_at FROM quiz_lobbies WHERE status = 'open' AND created_at > NOW() - INTERVAL 30 MINUTE "
    "ORDER BY created_at DESC, id DESC LIMIT ?) l {} ORDER BY l.created_at DESC, l.id DESC, {}",
    kLobbyColumns, kPlayersJoin, kPlayerOrder);

// The current question with the asker's choice, if any.
constexpr std::string_view kSelectCurrent =
    "SELECT q.idx, q.q, q.choices, q.answer, a.choice FROM quiz_lobby_questions q LEFT JOIN quiz_lobby_answers a "
    "ON a.lobby_id = q.lobby_id AND a.user_id = ? AND a.question_idx = q.idx WHERE q.lobby_id = ? AND q.idx = ?";

// These texts repeat the numeric limits defined below, so a changed limit needs its message
// changed too.
constexpr const char* kQuestionsRequired = "Au moins 1 question requise.";
constexpr const char* kTooManyQuestions = "Max 100 questions par lobby.";
constexpr const char* kBadQuestionText = "Texte question 3..280 caractères.";
constexpr const char* kBadChoiceCount = "2 à 6 choix par question.";
constexpr const char* kBadAnswerIndex = "Index réponse hors borne.";
constexpr const char* kBadChoice = "Choix vide ou > 120 caractères.";

constexpr std::size_t kMaxQuestions = 100;
constexpr std::size_t kMinQuestionChars = 3;
constexpr std::size_t kMaxQuestionChars = 280;
constexpr std::size_t kMinChoices = 2;
constexpr std::size_t kMaxChoices = 6;
constexpr std::size_t kMaxChoiceChars = 120;

constexpr std::string_view kPayloadRecord = "QuizQuestionPayload";

// Reading relies on `a.invalid` not returning: the conversion after it assumes a string.
std::string read_text(const Args& a, std::string_view key, const json& v) {
    if (!v.is_string()) a.invalid(key, fmt::format("invalid type: {}, expected a string", describe_json(v)));
    return v.get<std::string>();
}

// Accepts JSON integers only, so 2.0 is refused even though its value is whole.
std::int32_t read_i32(const Args& a, std::string_view key, const json& v) {
    if (!v.is_number_integer()) a.invalid(key, fmt::format("invalid type: {}, expected i32", describe_json(v)));
    // The parser keeps non-negative integers as unsigned, so they are compared unsigned.
    // 18446744073709551615 read as a signed 64-bit value would turn into -1 and pass the range
    // test; here it exceeds 2147483647 and is refused.
    const bool fits = v.is_number_unsigned() ? v.get<std::uint64_t>() <=
                                                   static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
                                             : v.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                                                   v.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
    if (!fits) a.invalid(key, fmt::format("invalid value: {}, expected i32", describe_json(v)));
    return static_cast<std::int32_t>(v.get<std::int64_t>());
}

// Both accepted forms are first reduced to three pointers in the order q, choices, answer, so the
// type checks are written once. The pointers refer into `element`, which must stay alive and
// unchanged until the end.
QuizQuestionPayload read_question(const Args& a, std::string_view key, const json& element) {
    const json* fields[3] = {nullptr, nullptr, nullptr};
    if (element.is_object()) {
        const char* names[3] = {"q", "choices", "answer"};
        for (int i = 0; i < 3; ++i) {
            auto it = element.find(names[i]);
            // Keys are looked up in a fixed order, so an object lacking both "choices" and
            // "answer" is reported for "choices".
            if (it == element.end()) a.invalid(key, fmt::format("missing field `{}`", names[i]));
            fields[i] = &*it;
        }
    } else if (element.is_array()) {
        // Length is settled before any element is touched: two values are too few and four too
        // many, each with its own message.
        if (element.size() < 3)
            a.invalid(key, fmt::format("invalid length {}, expected struct {} with 3 elements", element.size(),
                                       kPayloadRecord));
        if (element.size() > 3)
            a.invalid(key, fmt::format("invalid length {}, expected fewer elements in array", element.size()));
        for (std::size_t i = 0; i < 3; ++i) fields[i] = &element[i];
    } else {
        a.invalid(key, fmt::format("invalid type: {}, expected struct {}", describe_json(element), kPayloadRecord));
    }
    QuizQuestionPayload out;
    out.q = read_text(a, key, *fields[0]);
    const json& choices = *fields[1];
    if (!choices.is_array())
        a.invalid(key, fmt::format("invalid type: {}, expected a sequence", describe_json(choices)));
    out.choices.reserve(choices.size());
    for (const auto& choice : choices) out.choices.push_back(read_text(a, key, choice));
    out.answer = read_i32(a, key, *fields[2]);
    return out;
}

// Fills everything but `players`. The joined rows repeat the lobby's columns, so any one of a
// lobby's rows will do.
QuizLobby lobby_from_row(const db::Row& row) {
    QuizLobby lobby;
    lobby.id = i64_or(row, "id", 0);
    lobby.code = str_or(row, "code");
    lobby.host_id = i32_or(row, "host_id", 0);
    lobby.theme_title = str_or(row, "theme_title");
    lobby.max_players = i32_or(row, "max_players", kQuizDefaultPlayers);
    lobby.question_count = i32_or(row, "question_count", 0);
    lobby.status = str_or(row, "status", "open");
    lobby.current_q = i32_or(row, "current_q", 0);
    lobby.deadline_ms = opt_i64_or_none(row, "deadline_ms");
    return lobby;
}

// The player of a joined row; nothing when the lobby has none.
std::optional<QuizLobbyPlayer> player_from_row(const db::Row& row) {
    // A lobby without players still yields one row, with a NULL `user_id`. Without this test the
    // defaults below would turn it into a player with id 0.
    if (auto i = row.find("user_id"); !i || row.is_null(*i)) return std::nullopt;
    return QuizLobbyPlayer{i32_or(row, "user_id", 0), str_or(row, "pseudo"), opt_str_or_none(row, "nickname"),
                           i32_or(row, "score", 0)};
}

std::vector<std::string> choices_from_text(const std::optional<std::string>& text) {
    std::vector<std::string> out;
    if (!text) return out;
    // With exceptions turned off, malformed text gives a discarded value, which is not an array
    // and so ends as an empty list.
    const auto parsed = json::parse(*text, nullptr, false);
    if (!parsed.is_array()) return out;
    for (const auto& choice : parsed) {
        // One bad entry empties the whole list, because answers are positions in it. Skipping the
        // 3 in ["A",3,"C"] would move "C" from position 2 to 1.
        if (!choice.is_string()) return {};
        out.push_back(choice.get<std::string>());
    }
    return out;
}

}  // namespace

// An existing table is left as it is, so editing a column in the statements above does not alter
// databases that already have the table.
void ensure_quiz_lobby_tables(Ctx& ctx) {
    ensure_once(ctx, "quiz_lobby_tables", [&] {
        auto conn = ctx.db().acquire();
        db_step("quiz_lobbies create", [&] { exec_schema_change(*conn, kCreateLobbies); });
        db_step("quiz_lobby_questions create", [&] { exec_schema_change(*conn, kCreateQuestions); });
        db_step("quiz_lobby_players create", [&] { exec_schema_change(*conn, kCreatePlayers); });
        db_step("quiz_lobby_answers create", [&] { exec_schema_change(*conn, kCreateAnswers); });
    });
}

std::int64_t quiz_now_ms(Ctx& ctx) {
    // A registered clock whose function is empty falls through to the wall clock. The open
    // listing's age limit uses the database's NOW() and does not follow this clock.
    if (auto clock = ctx.runtime().states.find<QuizClock>(); clock && clock->now_ms) return clock->now_ms();
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : ms;
}

std::vector<QuizQuestionPayload> read_quiz_questions(const Args& a, std::string_view key) {
    const json& list = a.value(key);
    if (!list.is_array()) a.invalid(key, fmt::format("invalid type: {}, expected a sequence", describe_json(list)));
    std::vector<QuizQuestionPayload> out;
    out.reserve(list.size());
    for (const auto& element : list) out.push_back(read_question(a, key, element));
    return out;
}

// Questions are checked in order, and each one's text, choice count, answer index and choices in
// that order, so the first broken rule decides the message.
std::optional<std::string> validate_quiz_questions(const std::vector<QuizQuestionPayload>& questions) {
    if (questions.empty()) return kQuestionsRequired;
    if (questions.size() > kMaxQuestions) return kTooManyQuestions;
    for (const auto& question : questions) {
        // The minimum counts trimmed text and the maximum the text as sent: "  ab  " fails with 2
        // characters, and 3 letters padded with 278 spaces fail with 281.
        if (utf8_length(trim_ws(question.q)) < kMinQuestionChars || utf8_length(question.q) > kMaxQuestionChars)
            return kBadQuestionText;
        if (question.choices.size() < kMinChoices || question.choices.size() > kMaxChoices) return kBadChoiceCount;
        // The answer is a zero-based position: four choices allow 0 to 3. Negatives are tested
        // first because the cast would make them huge.
        if (question.answer < 0 || static_cast<std::size_t>(question.answer) >= question.choices.size())
            return kBadAnswerIndex;
        for (const auto& choice : question.choices)
            if (trim_ws(choice).empty() || utf8_length(choice) > kMaxChoiceChars) return kBadChoice;
    }
    return std::nullopt;
}

QuizLobby load_quiz_lobby(db::Connection& conn, std::int64_t lobby_id) {
    const auto rows = db_step("quiz_lobbies select", [&] { return conn.query(kSelectLobby, lobby_id); });
    // A lobby without players still returns a row, so an empty result means that the lobby does
    // not exist.
    if (rows.empty()) fail(kQuizLobbyNotFound);
    QuizLobby lobby = lobby_from_row(rows.front());
    for (const auto& row : rows)
        if (auto player = player_from_row(row)) lobby.players.push_back(std::move(*player));
    return lobby;
}

// The limit applies inside the subquery, so it counts lobbies and not joined player rows.
std::vector<QuizLobby> load_open_quiz_lobbies(db::Connection& conn, std::uint32_t limit) {
    const auto rows = db_step("quiz_lobbies list", [&] { return conn.query(kSelectOpen, limit); });
    std::vector<QuizLobby> out;
    for (const auto& row : rows) {
        const auto id = i64_or(row, "id", 0);
        // A new lobby starts when the id changes: rows 9, 9, 7 give two lobbies. This needs each
        // lobby's rows to be adjacent, which ordering by creation time and then id ensures.
        if (out.empty() || out.back().id != id) out.push_back(lobby_from_row(row));
        if (auto player = player_from_row(row)) out.back().players.push_back(std::move(*player));
    }
    return out;
}

QuizLobbyState build_quiz_lobby_state(db::Connection& conn, QuizLobby lobby, std::int32_t user_id, std::int64_t now_ms,
                                      QuizStateUse use) {
    QuizLobbyState state;
    state.lobby = std::move(lobby);
    // The parameter has been moved from, so everything below reads the lobby through the state.
    const auto& l = state.lobby;
    if (l.status != "running" || l.current_q >= l.question_count) return state;
    const auto label = use == QuizStateUse::Poll ? "question fetch" : "state question fetch";
    // The arguments follow the placeholders: user, lobby, question. All are integers, so a swapped
    // pair would compile and quietly select the wrong row.
    const auto row = db_step(label, [&] { return conn.query_one(kSelectCurrent, user_id, l.id, l.current_q); });
    if (!row) {
        if (use == QuizStateUse::Answer) fail("{}: {}", label, kNoRowReturned);
        return state;
    }
    state.current = QuizCurrentQuestion{i32_or(*row, "idx", 0), str_or(*row, "q"),
                                        choices_from_text(opt_str_or_none(*row, "choices"))};
    // The deadline itself counts as passed: with a deadline of 15000, 14999 hides the answer and
    // 15000 shows it. A lobby without a deadline never shows it, and an unreadable answer column
    // gives -1.
    if (l.deadline_ms && now_ms >= *l.deadline_ms) state.correct_answer = i32_or(*row, "answer", -1);
    // The left join leaves `choice` NULL until this user has answered, so no value means no answer
    // yet.
    state.my_answer = opt_i32_or_none(*row, "choice");
    return state;
}

}  // namespace qzn
