/*
 * Runs two back ends against one test database and lets a test act as any seeded player on either.
 * SetUp opens both, points their clocks at now_, prepares and empties the tables, then signs four
 * accounts in on each. Commands go through on_host or on_member, which add the token that back end
 * issued; host_ok and member_ok also expect success. room writes its rows straight to the
 * database, so a test can start from a state without playing up to it. Game time moves only
 * through advance, which poll_until calls before each poll.
 */
#include "tac2d_support.hpp"

#include <future>
#include <thread>

#include "accounts/tiers.hpp"
#include "games/tac2d_store.hpp"
#include "market/gems.hpp"

namespace qzn::test {

void Tac2dTest::SetUp() {
    BackendTest::SetUp();
    const std::string url = database().url();
    member_ = std::make_unique<Backend>([url] { return url; }, 4);
    // The lambda holds this fixture's pointer, so the fixture must outlive both back ends. now_ is
    // atomic because racing calls may read it from several threads.
    for (auto* backend : {backend_.get(), member_.get()}) {
        backend->runtime.states.find<tac2d::Tac2dClock>()->now_ms = [this] { return now_.load(); };
    }
    auto ctx = routine_ctx(*backend_);
    ensure_tier_columns(ctx);  // the accounts' avatars, which the player cards read
    ensure_gems_tables(ctx);
    tac2d::ensure_tac2d_tables(ctx);
    conn = database().connect();
    // Emptied before the accounts are seeded, so the four names can be inserted again and counts
    // start from zero.
    for (const char* table :
         {"users", "gems_ledger", "tac2d_rooms", "tac2d_members", "tac2d_gamestate", "tac2d_inputs"}) {
        conn->exec_text(std::string("DELETE FROM ") + table);
    }
    alice = user("alice");
    bob = user("bob");
    carol = user("carol");
    dave = user("dave");
}

void Tac2dTest::TearDown() {
    member_.reset();
    BackendTest::TearDown();
}

std::int32_t Tac2dTest::user(const std::string& name) {
    const auto id = seed_user(*conn, name, name + "@example.test");
    host_tokens_[id] = sign_in(*backend_, id, name);
    member_tokens_[id] = sign_in(*member_, id, name);
    return id;
}

json Tac2dTest::with_token(std::map<std::int32_t, std::string>& tokens, std::int32_t id, json extra) {
    // at() throws for an id that user() did not create, and a token already present in extra is
    // overwritten.
    extra["token"] = tokens.at(id);
    return extra;
}

CallResult Tac2dTest::on_host(const std::string& command, std::int32_t id, json extra) {
    return test::call(*backend_, command, with_token(host_tokens_, id, std::move(extra)));
}

CallResult Tac2dTest::on_member(const std::string& command, std::int32_t id, json extra) {
    return test::call(*member_, command, with_token(member_tokens_, id, std::move(extra)));
}

json Tac2dTest::host_ok(const std::string& command, std::int32_t id, json extra) {
    auto r = on_host(command, id, std::move(extra));
    EXPECT_TRUE(r.ok) << command << ": " << r.error();
    return r.value;
}

json Tac2dTest::member_ok(const std::string& command, std::int32_t id, json extra) {
    auto r = on_member(command, id, std::move(extra));
    EXPECT_TRUE(r.ok) << command << ": " << r.error();
    return r.value;
}

std::int64_t Tac2dTest::room(std::int32_t host, const std::vector<std::pair<std::int32_t, std::string>>& members,
                             std::int32_t team_size, std::int32_t target_rounds, const std::string& status,
                             const std::string& code) {
    const auto own = code.empty() ? "R" + std::to_string(10000 + codes_++) : code;
    const auto id = static_cast<std::int64_t>(
        conn->exec("INSERT INTO tac2d_rooms (code, host_user, status, team_size, target_rounds) VALUES (?, ?, ?, ?, ?)",
                   own, host, status, team_size, target_rounds)
            .last_insert_id);
    // The first member listed gets the largest age: three members join 3, 2 and 1 seconds before
    // NOW(), so joined_at follows the list order.
    int age = static_cast<int>(members.size());
    for (const auto& [user_id, team] : members) {
        conn->exec(
            "INSERT INTO tac2d_members (room_id, user_id, team, joined_at) VALUES (?, ?, ?, NOW() - INTERVAL ? "
            "SECOND)",
            id, user_id, team, age--);
    }
    return id;
}

json Tac2dTest::poll_until(std::int32_t host, std::int64_t room_id, const std::function<bool(const json&)>& done,
                           int limit, std::int64_t step_ms) {
    json state;
    for (int i = 0; i < limit; ++i) {
        // The clock moves before the poll, so the first poll already sees one step. The defaults
        // cover at most 400 x 400 ms, or 160 seconds of game time.
        advance(step_ms);
        state = host_ok("tac2d_state", host, {{"roomId", room_id}});
        if (done(state)) return state;
    }
    ADD_FAILURE() << "the match never reached the awaited state: " << state.dump();
    return state;
}

std::vector<CallResult> Tac2dTest::race(Backend& backend, const std::vector<std::pair<std::string, json>>& calls) {
    std::atomic<int> ready{0};
    const int callers = static_cast<int>(calls.size());
    std::vector<std::future<CallResult>> futures;
    for (const auto& [command, args] : calls) {
        // std::launch::async is needed: deferred tasks would run one by one inside get(), and the
        // first would wait forever for the others to count themselves in. The references stay
        // valid because every future is collected before race returns.
        futures.push_back(std::async(std::launch::async, [&, command, args] {
            ++ready;
            while (ready.load() < callers) std::this_thread::yield();
            return test::call(backend, command, args);
        }));
    }
    std::vector<CallResult> out;
    for (auto& f : futures) out.push_back(f.get());
    return out;
}

}  // namespace qzn::test
