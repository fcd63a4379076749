#pragma once
// Two clients of the shooter on one database: the host's back end (the
// fixture's own) and a member's, each with its own hosted matches and its own
// session store; both read one clock that the test moves. Players are signed
// in on both: alice, bob, carol and dave to begin with.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn::test {

class Tac2dTest : public BackendTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // An account named `name`, signed in on both clients; its id.
    std::int32_t user(const std::string& name);

    // A call on the host's client or on the member's.
    CallResult on_host(const std::string& command, std::int32_t id, json extra = json::object());
    CallResult on_member(const std::string& command, std::int32_t id, json extra = json::object());
    json host_args(std::int32_t id, json extra = json::object()) { return with_token(host_tokens_, id, extra); }
    json member_args(std::int32_t id, json extra = json::object()) { return with_token(member_tokens_, id, extra); }
    json host_ok(const std::string& command, std::int32_t id, json extra = json::object());
    json member_ok(const std::string& command, std::int32_t id, json extra = json::object());

    // A room row with its members (user, team) joined one second apart in
    // the given order; its id.
    std::int64_t room(std::int32_t host, const std::vector<std::pair<std::int32_t, std::string>>& members,
                      std::int32_t team_size = 2, std::int32_t target_rounds = 8, const std::string& status = "open",
                      const std::string& code = "");

    // The shared clock, in milliseconds.
    void advance(std::int64_t ms) { now_ += ms; }
    // Host polls, `step_ms` apart, until `done(state)` or `limit` polls.
    json poll_until(std::int32_t host, std::int64_t room_id, const std::function<bool(const json&)>& done,
                    int limit = 400, std::int64_t step_ms = 400);

    // Calls released together on `backend`; their results.
    std::vector<CallResult> race(Backend& backend, const std::vector<std::pair<std::string, json>>& calls);

    template <typename... T>
    std::int64_t count(const std::string& query, T&&... values) {
        return conn->query_one(query, std::forward<T>(values)...)->i64(0);
    }
    template <typename... T>
    std::string text(const std::string& query, T&&... values) {
        auto row = conn->query_one(query, std::forward<T>(values)...);
        return row ? row->str(0) : std::string();
    }
    void gems(std::int32_t id, std::int64_t balance) {
        conn->exec("UPDATE users SET gems = ? WHERE id = ?", balance, id);
    }

    std::int32_t alice = 0;
    std::int32_t bob = 0;
    std::int32_t carol = 0;
    std::int32_t dave = 0;
    std::unique_ptr<Backend> member_;
    std::unique_ptr<db::Connection> conn;
    std::atomic<std::int64_t> now_{1'000'000};

private:
    json with_token(std::map<std::int32_t, std::string>& tokens, std::int32_t id, json extra);
    std::map<std::int32_t, std::string> host_tokens_;
    std::map<std::int32_t, std::string> member_tokens_;
    int codes_ = 0;
};

}  // namespace qzn::test
