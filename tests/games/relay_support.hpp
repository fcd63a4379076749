#pragma once
// A back end with the relay's tables and the gem ledger brought up and
// emptied, four signed-in players (alice, bob, carol, dave), and helpers to
// seed sessions and queue entries straight in the tables and to release
// racing calls together.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn::test {

class RelayTest : public BackendTest {
protected:
    void SetUp() override;

    // An account named `name`, signed in; its id.
    std::int32_t user(const std::string& name);
    std::string token(std::int32_t id) const { return tokens_.at(id); }
    json args(std::int32_t id, json extra = json::object()) const {
        extra["token"] = token(id);
        return extra;
    }

    // A session row; its id.
    std::int64_t session(std::int32_t host, std::optional<std::int32_t> guest, const std::string& status = "active",
                         const std::string& game = "pong", const std::string& code = "");
    // A queue entry `age` seconds old by the database's clock; its id.
    std::int64_t entry(std::int32_t id, const std::string& game, const std::string& status = "waiting", int age = 0,
                       std::optional<std::int64_t> session_id = std::nullopt);
    void gems(std::int32_t id, std::int64_t balance) { exec("UPDATE users SET gems = ? WHERE id = ?", balance, id); }
    std::int64_t gems(std::int32_t id) { return count("SELECT gems FROM users WHERE id = ?", id); }

    // Calls released together, call i with `args_of(i)`; their results.
    std::vector<CallResult> race(int callers, const std::string& command, const std::function<json(int)>& args_of);

    // The keys of a JSON object, in order.
    static std::vector<std::string> keys(const json& object);

    template <typename... T>
    void exec(const std::string& statement, T&&... values) {
        conn->exec(statement, std::forward<T>(values)...);
    }
    template <typename... T>
    std::int64_t count(const std::string& query, T&&... values) {
        return conn->query_one(query, std::forward<T>(values)...)->i64(0);
    }
    template <typename... T>
    std::string text(const std::string& query, T&&... values) {
        auto row = conn->query_one(query, std::forward<T>(values)...);
        return row ? row->str(0) : std::string();
    }

    std::unique_ptr<db::Connection> conn;
    std::int32_t alice = 0;
    std::int32_t bob = 0;
    std::int32_t carol = 0;
    std::int32_t dave = 0;

private:
    std::map<std::int32_t, std::string> tokens_;
    int codes_ = 0;
};

}  // namespace qzn::test
