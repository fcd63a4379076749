/*
 * Empties the quiz tables and signs four players in before each test, then turns short helper
 * calls into back-end commands. SetUp has to run first: it opens the connection that user writes
 * through, and user stores the token that args later attaches to a command. started builds on
 * create and carries the lobby's code and id from one command to the next, while at_once sends
 * several calls together and hands back their raw results.
 */
#include "quiz_lobby_support.hpp"

#include <future>
#include <thread>

#include "core/db_steps.hpp"
#include "games/quiz_lobby_store.hpp"

namespace qzn::test {

void QuizLobbyTest::SetUp() {
    BackendTest::SetUp();
    // The lambda holds its own copy of the shared pointer, so the clock stays readable for as long
    // as the back end keeps it, and a store to now_ms is seen at the next read.
    backend_->runtime.states.emplace<QuizClock>(QuizClock{[clock = now_ms] { return clock->load(); }});
    auto ctx = routine_ctx(*backend_);
    ensure_quiz_lobby_tables(ctx);
    conn = database().connect();
    // Added by the versioned migrations on a real database.
    add_missing_column(*conn, "users", "nickname", "VARCHAR(64) NULL");
    for (const char* table :
         {"users", "quiz_lobbies", "quiz_lobby_questions", "quiz_lobby_players", "quiz_lobby_answers"})
        conn->exec_text(std::string("DELETE FROM ") + table);
    alice = user("alice");
    bob = user("bob");
    carol = user("carol");
    dave = user("dave");
}

std::int32_t QuizLobbyTest::user(const std::string& name) {
    const auto id = seed_user(*conn, name, name + "@example.test");
    tokens_[id] = sign_in(*backend_, id, name);
    return id;
}

json QuizLobbyTest::question(const std::string& text, int answer) {
    return json{{"q", text}, {"choices", {"a", "b", "c"}}, {"answer", answer}};
}

json QuizLobbyTest::questions(int count) {
    json out = json::array();
    for (int i = 0; i < count; ++i) out.push_back(question("Question " + std::to_string(i)));
    return out;
}

json QuizLobbyTest::creation(std::int32_t host, json changes) const {
    json a = {{"themeTitle", "Capitales"}, {"maxPlayers", 6}, {"questions", questions(2)}};
    // A change replaces the whole value under its key: a given questions array takes the place of
    // the two default ones and is not merged with them.
    for (const auto& [key, value] : changes.items()) a[key] = value;
    return args(host, a);
}

json QuizLobbyTest::create(std::int32_t host, int count, int max_players) {
    return ok("quiz_lobby_create", creation(host, {{"questions", questions(count)}, {"maxPlayers", max_players}}));
}

json QuizLobbyTest::started(std::int32_t host, std::initializer_list<std::int32_t> players, int count) {
    const auto lobby = create(host, count);
    for (auto player : players) ok("quiz_lobby_join", args(player, {{"code", lobby.at("code")}}));
    return ok("quiz_lobby_start", args(host, {{"lobbyId", lobby.at("id")}}));
}

json QuizLobbyTest::answer(std::int32_t who, std::int64_t lobby_id, int question_idx, int choice) {
    return ok("quiz_lobby_answer",
              args(who, {{"lobbyId", lobby_id}, {"questionIdx", question_idx}, {"choice", choice}}));
}

json QuizLobbyTest::state(std::int32_t who, std::int64_t lobby_id) {
    return ok("quiz_lobby_state", args(who, {{"lobbyId", lobby_id}}));
}

std::vector<CallResult> QuizLobbyTest::at_once(const std::string& command, const std::vector<json>& calls) {
    // Each thread counts itself in and spins until ready equals calls.size(), so none sends its
    // command before the last one runs. launch::async is needed: with two or more calls, a
    // deferred task would run only at get and wait there for ever. The threads use ready and calls
    // by reference, which holds because the futures are finished before the function returns.
    std::atomic<std::size_t> ready{0};
    std::vector<std::future<CallResult>> pending;
    for (const auto& a : calls) {
        pending.push_back(std::async(std::launch::async, [&, a] {
            ++ready;
            while (ready.load() < calls.size()) std::this_thread::yield();
            return call(command, a);
        }));
    }
    std::vector<CallResult> out;
    for (auto& f : pending) out.push_back(f.get());
    return out;
}

std::vector<std::string> QuizLobbyTest::keys(const json& object) {
    std::vector<std::string> out;
    for (const auto& [key, value] : object.items()) out.push_back(key);
    return out;
}

}  // namespace qzn::test
