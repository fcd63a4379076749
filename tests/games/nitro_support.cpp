#include "nitro_support.hpp"

#include <atomic>
#include <future>
#include <thread>

#include "market/gems.hpp"

namespace qzn::test {

namespace {

void pin_clock(Backend& client) {
    client.runtime.states.find<nitro::NitroClock>()->pinned_ns = 1'000'000'000'000;
}

}  // namespace

void NitroTest::SetUp() {
    BackendTest::SetUp();
    member_ = std::make_unique<Backend>([url = database().url()] { return url; }, 4);
    auto ctx = routine_ctx(host());
    ensure_gems_tables(ctx);
    nitro::ensure_nitro_tables(ctx);
    conn = database().connect();
    // The drivers' cards read the accounts' own avatars.
    conn->exec_text("ALTER TABLE users ADD COLUMN IF NOT EXISTS avatar_url VARCHAR(512) NULL");
    for (const char* table :
         {"users", "gems_ledger", "nitro_rooms", "nitro_members", "nitro_gamestate", "nitro_inputs"})
        conn->exec_text(std::string("DELETE FROM ") + table);
    pin_clock(host());
    pin_clock(member());
    alice = user("alice");
    bob = user("bob");
    carol = user("carol");
    dave = user("dave");
}

void NitroTest::TearDown() {
    member_.reset();
    BackendTest::TearDown();
}

std::int32_t NitroTest::user(const std::string& name) {
    const auto id = seed_user(*conn, name, name + "@example.test");
    const auto token = sign_in(host(), id, name);
    insert_session(*member().runtime.states.find<SessionState>(), token, id, name);
    tokens_[id] = token;
    return id;
}

json NitroTest::ok_on(Backend& client, const std::string& command, std::int32_t who, json extra) {
    auto r = on(client, command, who, std::move(extra));
    EXPECT_TRUE(r.ok) << command << ": " << r.error();
    return r.value;
}

std::string NitroTest::err_on(Backend& client, const std::string& command, std::int32_t who, json extra) {
    auto r = on(client, command, who, std::move(extra));
    EXPECT_FALSE(r.ok) << command << " answered " << r.value.dump();
    return r.error();
}

std::int64_t NitroTest::room(std::int32_t host_id, const std::vector<std::int32_t>& drivers) {
    const auto created = ok_on(host(), "nitro_create", host_id);
    for (auto who : drivers) ok_on(member(), "nitro_join", who, {{"code", created["code"]}});
    return created["id"].get<std::int64_t>();
}

std::int64_t NitroTest::started(std::int32_t host_id, const std::vector<std::int32_t>& drivers) {
    const auto id = room(host_id, drivers);
    ok_on(host(), "nitro_start", host_id, {{"roomId", id}});
    return id;
}

void NitroTest::with_race(std::int64_t room_id, const std::function<void(nitro::NitroRace&)>& fn) {
    auto registry = host().runtime.states.find<nitro::LiveRaces>();
    std::lock_guard lock(registry->mutex);
    auto it = registry->rooms.find(room_id);
    ASSERT_NE(it, registry->rooms.end()) << "no race for room " << room_id;
    fn(it->second->race);
}

bool NitroTest::hosts(std::int64_t room_id) {
    auto registry = host().runtime.states.find<nitro::LiveRaces>();
    std::lock_guard lock(registry->mutex);
    return registry->rooms.contains(room_id);
}

void NitroTest::advance_ms(std::int64_t ms) {
    host().runtime.states.find<nitro::NitroClock>()->advance_ms(ms);
}

std::vector<CallResult> NitroTest::race(int callers, const std::function<CallResult(int)>& make) {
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
