/*
 * Prepares a backend with the board game's tables, three signed-in players and dice that the test
 * controls, then offers short ways to act as a player. SetUp has to run first, because the calls
 * need the backend and the tokens it stores. Each command goes out with the caller's token, and
 * rooms are built through the same commands that the tests check.
 */
#include "kermesse_support.hpp"

#include <future>
#include <thread>

#include "accounts/tiers.hpp"
#include "games/kermesse_store.hpp"
#include "market/gems.hpp"

namespace qzn::test {

namespace {

// Holds references to the fixture's values, not copies, so a test changes the next draw by
// assigning to them; a value repeats until it is changed. They are atomic because racing calls may
// draw from several threads.
class TestDice final : public kermesse::Dice {
public:
    TestDice(std::atomic<int>& roll, std::atomic<int>& event) : roll_(roll), event_(event) {}
    std::int32_t roll() override { return roll_.load(); }
    std::int32_t event() override { return event_.load(); }

private:
    std::atomic<int>& roll_;
    std::atomic<int>& event_;
};

}  // namespace

void KermesseTest::SetUp() {
    BackendTest::SetUp();
    backend_->runtime.states.find<kermesse::KermesseDice>()->dice = std::make_shared<TestDice>(roll, event);
    auto ctx = routine_ctx(*backend_);
    ensure_tier_columns(ctx);  // the accounts' avatars, which the player cards read
    ensure_gems_tables(ctx);
    kermesse::ensure_kermesse_tables(ctx);
    conn = database().connect();
    // The tables must exist before they are emptied, which is why this follows the ensure calls.
    for (const char* table : {"users", "gems_ledger", "kermesse_rooms", "kermesse_members"}) {
        conn->exec_text(std::string("DELETE FROM ") + table);
    }
    // The order matters: the test of equal join times expects bob's id to be lower than carol's.
    alice = user("alice");
    bob = user("bob");
    carol = user("carol");
}

std::int32_t KermesseTest::user(const std::string& name) {
    const auto id = seed_user(*conn, name, name + "@example.test");
    tokens_[id] = sign_in(*backend_, id, name);
    return id;
}

json KermesseTest::args(std::int32_t id, json extra) {
    // A user who did not come from user() has no token, and at() throws for him.
    extra["token"] = tokens_.at(id);
    return extra;
}

CallResult KermesseTest::as(std::int32_t id, const std::string& command, json extra) {
    return test::call(*backend_, command, args(id, std::move(extra)));
}

json KermesseTest::as_ok(std::int32_t id, const std::string& command, json extra) {
    auto r = as(id, command, std::move(extra));
    // A failure is reported but does not stop the test, which goes on with the value of the failed
    // call.
    EXPECT_TRUE(r.ok) << command << ": " << r.error();
    return r.value;
}

std::int64_t KermesseTest::room_of(std::int32_t host, const std::vector<std::int32_t>& others) {
    auto room = as_ok(host, "kermesse_create");
    // The joins run one after another, so the list gives the join order.
    for (auto other : others) as_ok(other, "kermesse_join", {{"code", room["code"]}});
    return room["id"].get<std::int64_t>();
}

std::int64_t KermesseTest::started(std::int32_t host, const std::vector<std::int32_t>& others) {
    const auto id = room_of(host, others);
    as_ok(host, "kermesse_start", {{"roomId", id}});
    return id;
}

std::vector<CallResult> KermesseTest::race(const std::vector<std::pair<std::string, json>>& calls) {
    std::atomic<int> ready{0};
    const int callers = static_cast<int>(calls.size());
    std::vector<std::future<CallResult>> futures;
    for (const auto& [command, a] : calls) {
        // The async policy is required: a deferred call would start only at get() and then spin
        // for ever, waiting for callers that have not started. Each thread counts itself in and
        // waits for the others, so the calls begin close together.
        futures.push_back(std::async(std::launch::async, [&, command, a] {
            ++ready;
            while (ready.load() < callers) std::this_thread::yield();
            return test::call(*backend_, command, a);
        }));
    }
    std::vector<CallResult> out;
    // Results are collected in the order of the calls, whichever finished first.
    for (auto& f : futures) out.push_back(f.get());
    return out;
}

}  // namespace qzn::test
