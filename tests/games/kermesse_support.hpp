#pragma once
// The board game on one database: players signed in (alice, bob, carol to
// begin with), rooms made through the commands, and dice the test sets.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn::test {

class KermesseTest : public BackendTest {
protected:
    void SetUp() override;

    // An account named `name`, signed in; its id.
    std::int32_t user(const std::string& name);
    json args(std::int32_t id, json extra = json::object());
    CallResult as(std::int32_t id, const std::string& command, json extra = json::object());
    json as_ok(std::int32_t id, const std::string& command, json extra = json::object());
    // A room of `host` that `others` joined by its code; its id.
    std::int64_t room_of(std::int32_t host, const std::vector<std::int32_t>& others);
    // The same, started by its host.
    std::int64_t started(std::int32_t host, const std::vector<std::int32_t>& others);
    // Calls released together; their results.
    std::vector<CallResult> race(const std::vector<std::pair<std::string, json>>& calls);

    template <typename... T>
    std::int64_t count(const std::string& query, T&&... values) {
        return conn->query_one(query, std::forward<T>(values)...)->i64(0);
    }

    // Every die shows `roll`, every event draws `event`.
    std::atomic<int> roll{1};
    std::atomic<int> event{4};

    std::int32_t alice = 0;
    std::int32_t bob = 0;
    std::int32_t carol = 0;
    std::unique_ptr<db::Connection> conn;

private:
    std::map<std::int32_t, std::string> tokens_;
};

}  // namespace qzn::test
