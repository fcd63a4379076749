/*
 * Runs two back ends against one database, so that what one client writes must reach the other
 * through the tables. SetUp creates and empties the tables, pins both clocks and signs the players
 * in; room, started and the ok_on and err_on helpers then drive the game's commands, whose names
 * are built from the prefix. Creating and starting go through the host's client and joining
 * through the member's.
 */
#include "room_game_support.hpp"

#include <atomic>
#include <future>
#include <thread>

#include "market/gems.hpp"

namespace qzn::test {

void RoomGameTest::SetUp() {
    BackendTest::SetUp();
    member_ = std::make_unique<Backend>([url = database().url()] { return url; }, 4);
    auto ctx = routine_ctx(host());
    ensure_gems_tables(ctx);
    ensure_tables(ctx);
    conn = database().connect();
    // The players' cards read the accounts' own avatars.
    conn->exec_text("ALTER TABLE users ADD COLUMN IF NOT EXISTS avatar_url VARCHAR(512) NULL");
    for (const std::string table : {"users", "gems_ledger"}) conn->exec_text("DELETE FROM " + table);
    // Only the part after the prefix is fixed here, so ensure_tables must have created these four
    // names under the game's own prefix.
    for (const char* table : {"rooms", "members", "gamestate", "inputs"})
        conn->exec_text("DELETE FROM " + prefix_ + "_" + table);
    pin_clock(host());
    pin_clock(member());
    alice = user("alice");
    bob = user("bob");
    carol = user("carol");
}

void RoomGameTest::TearDown() {
    // The second back end is destroyed before the base fixture is torn down, because it works on
    // the database that fixture provides.
    member_.reset();
    BackendTest::TearDown();
}

std::vector<std::string> RoomGameTest::keys(const json& object) {
    std::vector<std::string> out;
    for (const auto& [key, value] : object.items()) out.push_back(key);
    return out;
}

std::int32_t RoomGameTest::user(const std::string& name) {
    const auto id = seed_user(*conn, name, name + "@example.test");
    const auto token = sign_in(host(), id, name);
    // The token signed in on the host is also put into the member's session state, so args() can
    // send the same token to either client.
    insert_session(*member().runtime.states.find<SessionState>(), token, id, name);
    tokens_[id] = token;
    return id;
}

json RoomGameTest::ok_on(Backend& client, const std::string& command, std::int32_t who, json extra) {
    auto r = on(client, command, who, std::move(extra));
    EXPECT_TRUE(r.ok) << command << ": " << r.error();
    return r.value;
}

std::string RoomGameTest::err_on(Backend& client, const std::string& command, std::int32_t who, json extra) {
    auto r = on(client, command, who, std::move(extra));
    EXPECT_FALSE(r.ok) << command << " answered " << r.value.dump();
    return r.error();
}

std::int64_t RoomGameTest::room(std::int32_t host_id, const std::vector<std::int32_t>& players) {
    const auto created = ok_on(host(), prefix_ + "_create", host_id);
    // The joins run one after another, which makes the order of `players` the join order that
    // seats are later given by.
    for (auto who : players) ok_on(member(), prefix_ + "_join", who, {{"code", created["code"]}});
    return created["id"].get<std::int64_t>();
}

std::int64_t RoomGameTest::started(std::int32_t host_id, const std::vector<std::int32_t>& players) {
    const auto id = room(host_id, players);
    ok_on(host(), prefix_ + "_start", host_id, {{"roomId", id}});
    return id;
}

std::vector<CallResult> RoomGameTest::race(int callers, const std::function<CallResult(int)>& make) {
    std::atomic<int> ready{0};
    std::vector<std::future<CallResult>> calls;
    for (int i = 0; i < callers; ++i) {
        calls.push_back(std::async(std::launch::async, [&, i] {
            // Unlike the arguments, which make(i) may still have to build after the release, the
            // thread is already running when it counts itself.
            ++ready;
            while (ready.load() < callers) std::this_thread::yield();
            return make(i);
        }));
    }
    std::vector<CallResult> out;
    for (auto& c : calls) out.push_back(c.get());
    return out;
}

}  // namespace qzn::test
