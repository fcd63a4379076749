#include "rush_support.hpp"

#include <atomic>
#include <future>
#include <thread>

#include "market/gems.hpp"

namespace qzn::test {

namespace {

void pin_clock(Backend& client) {
    client.runtime.states.find<rush::RushClock>()->pinned_ms = 1'000'000;
}

}  // namespace

void RushTest::SetUp() {
    BackendTest::SetUp();
    member_ = std::make_unique<Backend>([url = database().url()] { return url; }, 4);
    auto ctx = routine_ctx(host());
    ensure_gems_tables(ctx);
    rush::ensure_rush_tables(ctx);
    conn = database().connect();
    // The players' cards read the accounts' own avatars.
    conn->exec_text("ALTER TABLE users ADD COLUMN IF NOT EXISTS avatar_url VARCHAR(512) NULL");
    for (const char* table : {"users", "gems_ledger", "rush_rooms", "rush_members", "rush_gamestate", "rush_inputs"})
        conn->exec_text(std::string("DELETE FROM ") + table);
    pin_clock(host());
    pin_clock(member());
    alice = user("alice");
    bob = user("bob");
    carol = user("carol");
}

void RushTest::TearDown() {
    member_.reset();
    BackendTest::TearDown();
}

std::int32_t RushTest::user(const std::string& name) {
    const auto id = seed_user(*conn, name, name + "@example.test");
    const auto token = sign_in(host(), id, name);
    insert_session(*member().runtime.states.find<SessionState>(), token, id, name);
    tokens_[id] = token;
    return id;
}

json RushTest::ok_on(Backend& client, const std::string& command, std::int32_t who, json extra) {
    auto r = on(client, command, who, std::move(extra));
    EXPECT_TRUE(r.ok) << command << ": " << r.error();
    return r.value;
}

std::string RushTest::err_on(Backend& client, const std::string& command, std::int32_t who, json extra) {
    auto r = on(client, command, who, std::move(extra));
    EXPECT_FALSE(r.ok) << command << " answered " << r.value.dump();
    return r.error();
}

std::int64_t RushTest::room(std::int32_t host_id, const std::vector<std::int32_t>& players) {
    const auto created = ok_on(host(), "rush_create", host_id);
    for (auto who : players) ok_on(member(), "rush_join", who, {{"code", created["code"]}});
    return created["id"].get<std::int64_t>();
}

std::int64_t RushTest::started(std::int32_t host_id, const std::vector<std::int32_t>& players) {
    const auto id = room(host_id, players);
    ok_on(host(), "rush_start", host_id, {{"roomId", id}});
    return id;
}

void RushTest::with_match(std::int64_t room_id, const std::function<void(rush::RushMatch&)>& fn) {
    auto registry = host().runtime.states.find<rush::RushMatches>();
    std::lock_guard lock(registry->mutex);
    auto it = registry->rooms.find(room_id);
    ASSERT_NE(it, registry->rooms.end()) << "no match for room " << room_id;
    fn(it->second->match);
}

void RushTest::advance(std::int64_t ms) {
    host().runtime.states.find<rush::RushClock>()->advance(ms);
}

std::vector<CallResult> RushTest::race(int callers, const std::function<CallResult(int)>& make) {
    std::atomic<int> ready{0};
    std::vector<std::future<CallResult>> calls;
    for (int i = 0; i < callers; ++i) {
        calls.push_back(std::async(std::launch::async, [&, i] {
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
