#pragma once
// A back end on a database with the account, gem, anti-bot, audit and
// mini-game tables brought up and emptied, four signed-in players (alice,
// bob, carol, dave) and a moderator, and helpers to seed profiles and pin the
// database's clock.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn::test {

class MinigameTest : public BackendTest {
protected:
    void SetUp() override;

    // An account named `name`, signed in; its id.
    std::int32_t user(const std::string& name);
    std::string token(std::int32_t id) const { return tokens_.at(id); }
    json args(std::int32_t id, json extra = json::object()) const {
        extra["token"] = token(id);
        return extra;
    }

    // One score through the dispatcher; its reply.
    json submit(std::int32_t id, const std::string& game, std::int64_t score) {
        return ok("minigame_score_submit", args(id, {{"game", game}, {"score", score}}));
    }
    // A profile row of the user, updated `age_seconds` ago.
    void profile(std::int32_t id, const json& city, const json& country, int age_seconds = 0);

    // Every connection of the back end's pool reads `unix_time` as the time.
    void pin_clock(std::int64_t unix_time);

    // The keys of a JSON object, in order.
    static std::vector<std::string> keys(const json& object);
    // The `user_id` of every line of a leaderboard, in order.
    static std::vector<std::int32_t> ids(const json& lines);

    template <typename... T>
    void exec(const std::string& statement, T&&... values) {
        conn->exec(statement, std::forward<T>(values)...);
    }
    template <typename... T>
    std::int64_t count(const std::string& query, T&&... values) {
        return conn->query_one(query, std::forward<T>(values)...)->i64(0);
    }

    std::unique_ptr<db::Connection> conn;
    std::int32_t alice = 0;
    std::int32_t bob = 0;
    std::int32_t carol = 0;
    std::int32_t dave = 0;
    // Holds the staff role "moderation".
    std::int32_t moderator = 0;

private:
    std::map<std::int32_t, std::string> tokens_;
};

// 2026-12-15 12:00:00 UTC.
inline constexpr std::int64_t kNoon = 1797336000;
inline constexpr std::int64_t kDay = 86400;

}  // namespace qzn::test
