/*
 * Brings up a back end with emptied relay and gem tables, then lets a test write session and queue
 * rows directly instead of playing through the commands that would create them. SetUp has to run
 * first: it opens the connection the seeding helpers insert through and signs in the four players,
 * whose tokens are kept by id. race sends one command from several threads at once.
 */
#include "relay_support.hpp"

#include <atomic>
#include <future>
#include <thread>

#include "games/relay_store.hpp"
#include "market/gems.hpp"

namespace qzn::test {

void RelayTest::SetUp() {
    BackendTest::SetUp();
    auto ctx = routine_ctx(*backend_);
    ensure_gems_tables(ctx);
    ensure_minigame_net_tables(ctx);
    conn = database().connect();
    for (const char* table : {"users", "gems_ledger", "minigame_sessions", "minigame_mm_queue", "minigame_netstate",
                              "minigame_duel_settlements", "quiz_theme_session_rewards"}) {
        conn->exec_text(std::string("DELETE FROM ") + table);
    }
    alice = user("alice");
    bob = user("bob");
    carol = user("carol");
    dave = user("dave");
}

std::int32_t RelayTest::user(const std::string& name) {
    const auto id = seed_user(*conn, name, name + "@example.test");
    tokens_[id] = sign_in(*backend_, id, name);
    return id;
}

std::int64_t RelayTest::session(std::int32_t host, std::optional<std::int32_t> guest, const std::string& status,
                                const std::string& game, const std::string& code) {
    // Generated codes run T100000, T100001 and so on from a counter in the fixture, so rows seeded
    // without a code do not share one.
    const auto own = code.empty() ? "T" + std::to_string(100000 + codes_++) : code;
    // A guest makes the row a matchmaking session; without one it is a code session with a null
    // guest_user.
    return static_cast<std::int64_t>(
        conn->exec("INSERT INTO minigame_sessions (code, game_slug, host_user, guest_user, source, status) VALUES (?, "
                   "?, ?, ?, ?, ?)",
                   own, game, host, guest, guest ? "matchmaking" : "code", status)
            .last_insert_id);
}

std::int64_t RelayTest::entry(std::int32_t id, const std::string& game, const std::string& status, int age,
                              std::optional<std::int64_t> session_id) {
    return static_cast<std::int64_t>(
        conn->exec("INSERT INTO minigame_mm_queue (user_id, game_slug, status, session_id, joined_at) VALUES (?, ?, "
                   "?, ?, NOW() - INTERVAL ? SECOND)",
                   id, game, status, session_id, age)
            .last_insert_id);
}

std::vector<CallResult> RelayTest::race(int callers, const std::string& command,
                                        const std::function<json(int)>& args_of) {
    std::atomic<int> ready{0};
    std::vector<std::future<CallResult>> calls;
    for (int i = 0; i < callers; ++i) {
        // std::launch::async is required: a deferred call would first run inside get() and spin
        // there, waiting for callers that had not started.
        calls.push_back(std::async(std::launch::async, [&, i] {
            auto call_args = args_of(i);
            // The arguments are built before the caller counts itself, so slow work in args_of
            // does not stagger the calls. args_of therefore runs on several threads at once.
            ++ready;
            while (ready.load() < callers) std::this_thread::yield();
            return call(command, std::move(call_args));
        }));
    }
    std::vector<CallResult> out;
    for (auto& c : calls) out.push_back(c.get());
    return out;
}

std::vector<std::string> RelayTest::keys(const json& object) {
    std::vector<std::string> out;
    for (const auto& [key, value] : object.items()) out.push_back(key);
    return out;
}

}  // namespace qzn::test
