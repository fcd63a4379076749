#pragma once
// Two clients of the kart race on one database: `host` (the fixture's back
// end, which runs the races it starts) and `member`, a second back end of
// its own, as another driver's client would be. Drivers are signed in on
// both; both clocks are pinned. Helpers seed rooms through the commands and
// reach the host's running races.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "games/nitro_store.hpp"
#include "support/call.hpp"
#include "support/seed.hpp"

namespace qzn::test {

class NitroTest : public BackendTest {
protected:
    void SetUp() override;
    void TearDown() override;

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
    // `drivers` on the member's client; its id.
    std::int64_t room(std::int32_t host_id, const std::vector<std::int32_t>& drivers);
    // The same, started by its host.
    std::int64_t started(std::int32_t host_id, const std::vector<std::int32_t>& drivers);

    // Runs `fn` on the host's race of the room under the registry's lock.
    void with_race(std::int64_t room_id, const std::function<void(nitro::NitroRace&)>& fn);
    bool hosts(std::int64_t room_id);
    void advance_ms(std::int64_t ms);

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
    std::int32_t dave = 0;

private:
    std::map<std::int32_t, std::string> tokens_;
};

}  // namespace qzn::test
