#pragma once
// A back end with the quiz lobby's tables brought up and emptied, four
// signed-in players (alice, bob, carol, dave), the quiz clock pinned to a
// value the test moves, and helpers to write quizzes and read rows.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn::test {

class QuizLobbyTest : public BackendTest {
protected:
    void SetUp() override;

    // An account named `name`, signed in; its id.
    std::int32_t user(const std::string& name);
    json args(std::int32_t id, json extra = json::object()) const {
        extra["token"] = tokens_.at(id);
        return extra;
    }

    // A question with three choices, "b" the right one.
    static json question(const std::string& text = "Quelle lettre ?", int answer = 1);
    // `count` such questions.
    static json questions(int count);
    // The arguments of a creation by `host`, with `changes` applied.
    json creation(std::int32_t host, json changes = json::object()) const;
    // A lobby created by `host` with `count` questions and the given limit.
    json create(std::int32_t host, int count = 2, int max_players = 6);
    // A lobby of `host` joined by `players` and started at the clock's time.
    json started(std::int32_t host, std::initializer_list<std::int32_t> players, int count = 2);
    json answer(std::int32_t who, std::int64_t lobby_id, int question_idx, int choice);
    json state(std::int32_t who, std::int64_t lobby_id);
    // One call of `command` per element of `calls`, each on its own thread,
    // released together; their results in that order.
    std::vector<CallResult> at_once(const std::string& command, const std::vector<json>& calls);

    template <typename... T>
    void exec(const std::string& statement, T&&... values) {
        conn->exec(statement, std::forward<T>(values)...);
    }
    template <typename... T>
    std::int64_t count(const std::string& query, T&&... values) {
        return conn->query_one(query, std::forward<T>(values)...)->i64(0);
    }
    // The first column of the first row as text (empty for NULL or no row).
    template <typename... T>
    std::string text(const std::string& query, T&&... values) {
        auto row = conn->query_one(query, std::forward<T>(values)...);
        return row ? row->str(0) : std::string();
    }
    // The keys of a JSON object, in order.
    static std::vector<std::string> keys(const json& object);

    std::unique_ptr<db::Connection> conn;
    // The quiz clock, in milliseconds since 1970.
    std::shared_ptr<std::atomic<std::int64_t>> now_ms = std::make_shared<std::atomic<std::int64_t>>(1'900'000'000'000);
    std::int32_t alice = 0;
    std::int32_t bob = 0;
    std::int32_t carol = 0;
    std::int32_t dave = 0;

private:
    std::map<std::int32_t, std::string> tokens_;
};

}  // namespace qzn::test
