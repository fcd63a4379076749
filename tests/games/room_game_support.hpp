#pragma once
// Two clients of a host-run room game on one database: `host` (the fixture's
// back end, which runs the matches it starts) and `member`, a second back end
// of its own, as another player's client would be. Players are signed in on
// both; both clocks are pinned. A game names its tables and commands by one
// prefix ("<prefix>_rooms", "<prefix>_create", …) and pins its own clock.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ctx.hpp"
#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn::test {

class RoomGameTest : public BackendTest {
protected:
    explicit RoomGameTest(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override;
    void TearDown() override;

    // The game's tables, and its clock pinned on one client.
    virtual void ensure_tables(Ctx& ctx) = 0;
    virtual void pin_clock(Backend& client) = 0;

    // The answers every room command may give.
    static inline const std::string kExpired = "Session expirée, reconnecte-toi";
    static inline const std::string kNotInRoom = "Tu n'es pas dans ce salon.";

    // A reply's keys in their order.
    static std::vector<std::string> keys(const json& object);

    Backend& host() { return *backend_; }
    Backend& member() { return *member_; }

    // An account named `name`, signed in on both clients; its id.
    std::int32_t user(const std::string& name);
    json args(std::int32_t id, json extra = json::object()) const {
        extra["token"] = tokens_.at(id);
        return extra;
    }
    CallResult on(Backend& client, const std::string& command, std::int32_t who, json extra = json::object()) {
        return test::call(client, command, args(who, std::move(extra)));
    }
    json ok_on(Backend& client, const std::string& command, std::int32_t who, json extra = json::object());
    std::string err_on(Backend& client, const std::string& command, std::int32_t who, json extra = json::object());

    // A room created by `host_id` on the host's client, joined in order by
    // `players` on the member's client; its id.
    std::int64_t room(std::int32_t host_id, const std::vector<std::int32_t>& players);
    // The same, started by its host.
    std::int64_t started(std::int32_t host_id, const std::vector<std::int32_t>& players);

    // Calls released together, call i with `make(i)`.
    std::vector<CallResult> race(int callers, const std::function<CallResult(int)>& make);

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
    std::unique_ptr<Backend> member_;
    std::int32_t alice = 0;
    std::int32_t bob = 0;
    std::int32_t carol = 0;

private:
    std::string prefix_;
    std::map<std::int32_t, std::string> tokens_;
};

}  // namespace qzn::test
