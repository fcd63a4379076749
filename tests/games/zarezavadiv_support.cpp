/*
 * Builds a seeded, emptied database before each test and gives tests two ways in: commands sent
 * through the backend, and rows inserted directly through conn. Setup creates four accounts.
 * user() stores a session token per account id and args() adds that token to a command's
 * arguments, so an id has to come from user() before as(), as_ok() or err_as() can act for it.
 * race() sends its arguments as given, so they need their token already.
 */
#include "zarezavadiv_support.hpp"

#include <atomic>
#include <future>
#include <thread>

#include "accounts/tiers.hpp"
#include "games/zarezavadiv_store.hpp"
#include "market/gems.hpp"

namespace qzn::test {

void ZarezavadivTest::SetUp() {
    BackendTest::SetUp();
    // The fixed seed makes the random draws repeatable from run to run, and it is in place before
    // the test sends its first command.
    backend_->runtime.states.find<zarezavadiv::KopaRandomSource>()->random =
        std::make_shared<zarezavadiv::SeededKopaRandom>(38);
    auto ctx = routine_ctx(*backend_);
    ensure_tier_columns(ctx);  // the accounts' avatars, which the player cards read
    ensure_gems_tables(ctx);
    zarezavadiv::ensure_kopa_tables(ctx);
    conn = database().connect();
    for (const char* table : {"users", "gems_ledger", "kopa_leagues", "kopa_clubs", "kopa_players", "kopa_fixtures",
                              "kopa_match_events", "kopa_ledger", "kopa_transfers", "kopa_seasons"}) {
        conn->exec_text(std::string("DELETE FROM ") + table);
    }
    // Accounts come last: user() writes through conn, and the DELETE on users above would remove
    // rows made any earlier.
    alice = user("alice");
    bob = user("bob");
    carol = user("carol");
    dave = user("dave");
}

std::int32_t ZarezavadivTest::user(const std::string& name) {
    const auto id = seed_user(*conn, name, name + "@example.test");
    tokens_[id] = sign_in(*backend_, id, name);
    return id;
}

// extra is taken by value, so the caller's object is not changed; a token already in it is
// overwritten. An id that user() never returned makes at() throw std::out_of_range.
json ZarezavadivTest::args(std::int32_t id, json extra) {
    extra["token"] = tokens_.at(id);
    return extra;
}

CallResult ZarezavadivTest::as(std::int32_t id, const std::string& command, json extra) {
    return test::call(*backend_, command, args(id, std::move(extra)));
}

json ZarezavadivTest::as_ok(std::int32_t id, const std::string& command, json extra) {
    auto r = as(id, command, std::move(extra));
    // EXPECT does not stop the test, so after a failed call the caller carries on with whatever
    // value the result holds.
    EXPECT_TRUE(r.ok) << command << ": " << r.error();
    return r.value;
}

std::string ZarezavadivTest::err_as(std::int32_t id, const std::string& command, json extra) {
    auto r = as(id, command, std::move(extra));
    EXPECT_FALSE(r.ok) << command << " answered " << r.value.dump();
    return r.error();
}

std::vector<CallResult> ZarezavadivTest::race(const std::vector<std::pair<std::string, json>>& calls) {
    std::atomic<int> ready{0};
    const int callers = static_cast<int>(calls.size());
    std::vector<std::future<CallResult>> futures;
    for (const auto& [command, a] : calls) {
        // std::launch::async is required: a deferred task would start only inside get(), and the
        // first would then spin forever waiting for the others to arrive.
        futures.push_back(std::async(std::launch::async, [&, command, a] {
            ++ready;
            while (ready.load() < callers) std::this_thread::yield();
            return test::call(*backend_, command, a);
        }));
    }
    std::vector<CallResult> out;
    // Results follow the order of calls, not of completion.
    for (auto& f : futures) out.push_back(f.get());
    return out;
}

std::int64_t ZarezavadivTest::insert_league(std::int32_t host, const std::string& name, const std::string& status,
                                            std::int32_t max_clubs) {
    // Shared by the whole process and not reset by SetUp(), so codes run T100000, T100001 and
    // onward without repeating between tests.
    static std::atomic<int> serial{0};
    const auto code = "T" + std::to_string(100000 + serial++);
    return static_cast<std::int64_t>(
        conn->exec("INSERT INTO kopa_leagues (code, host_user, name, status, max_clubs) VALUES (?, ?, ?, ?, ?)", code,
                   host, name, status, max_clubs)
            .last_insert_id);
}

std::int64_t ZarezavadivTest::insert_club(std::int64_t league_id, std::int32_t owner, const std::string& name,
                                          std::int64_t budget_cents) {
    return static_cast<std::int64_t>(
        conn->exec("INSERT INTO kopa_clubs (league_id, user_id, name, budget_cents) VALUES (?, ?, ?, ?)", league_id,
                   owner, name, budget_cents)
            .last_insert_id);
}

std::int64_t ZarezavadivTest::insert_player(std::int64_t club_id, const std::string& name, const std::string& position,
                                            std::int32_t rating, std::int64_t wage_cents, std::int32_t morale) {
    return static_cast<std::int64_t>(
        conn->exec("INSERT INTO kopa_players (club_id, name, position, rating, wage_cents, morale) VALUES (?, ?, ?, ?, "
                   "?, ?)",
                   club_id, name, position, rating, wage_cents, morale)
            .last_insert_id);
}

std::int64_t ZarezavadivTest::insert_fixture(std::int64_t league_id, std::int32_t season_no, std::int32_t round_no,
                                             std::int64_t home, std::int64_t away, const std::string& status,
                                             std::int32_t home_goals, std::int32_t away_goals) {
    // Goals are stored whatever the status, so a fixture left at the defaults is scheduled with
    // 0-0 in its row.
    return static_cast<std::int64_t>(
        conn->exec("INSERT INTO kopa_fixtures (league_id, season_no, round_no, home_club_id, away_club_id, status, "
                   "home_goals, away_goals) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                   league_id, season_no, round_no, home, away, status, home_goals, away_goals)
            .last_insert_id);
}

}  // namespace qzn::test
