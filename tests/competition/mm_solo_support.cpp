/*
 * Prepares the database for the solo matchmaking tests and gives them shortcuts for seeding rows,
 * running a pairing pass and racing a command. Set-up brings the schema up to date, clears the
 * tables and signs in four players, whose tokens are kept by user id. The seeding helpers write
 * through the shared connection, past the commands, so a test can build states such as an old
 * entry or a match at chosen ratings.
 */
#include "mm_solo_support.hpp"

#include <atomic>
#include <future>
#include <thread>

#include "accounts/tiers.hpp"
#include "competition/mm_solo_pairing.hpp"
#include "competition/mm_solo_tables.hpp"
#include "groups/group_schema.hpp"
#include "parties/party_chat_tables.hpp"
#include "parties/party_roles.hpp"
#include "parties/party_tables.hpp"

namespace qzn::test {

void MmSoloTest::SetUp() {
    BackendTest::SetUp();
    auto ctx = routine_ctx(*backend_);
    ensure_tier_columns(ctx);
    ensure_groups_schema(ctx);
    ensure_party_tables(ctx);
    ensure_party_roles_tables(ctx);
    ensure_party_chat_tables(ctx);
    ensure_matchmaking_tables(ctx);
    conn = database().connect();
    // Runs after the schema calls, as the tables must exist, and before the players are created,
    // as it would remove them. The backquotes are needed because groups is a reserved word in
    // MySQL 8.
    for (const char* table :
         {"users", "`groups`", "group_members", "group_parties", "group_party_members", "party_roles",
          "party_role_members", "party_channels", "matchmaking_ratings", "matchmaking_queue", "matchmaking_matches"}) {
        conn->exec_text(std::string("DELETE FROM ") + table);
    }
    alice = user("alice");
    bob = user("bob");
    carol = user("carol");
    dave = user("dave");
}

std::int32_t MmSoloTest::user(const std::string& name) {
    const auto id = seed_user(*conn, name, name + "@example.test");
    tokens_[id] = sign_in(*backend_, id, name);
    return id;
}

void MmSoloTest::group(const std::string& id, std::initializer_list<std::int32_t> members) {
    // The first member is also the creator, so the list must not be empty.
    exec("INSERT INTO `groups` (id, name, created_by) VALUES (?, ?, ?)", id, id, *members.begin());
    for (auto member : members)
        exec("INSERT INTO group_members (group_id, user_id, role) VALUES (?, ?, 'member')", id, member);
}

void MmSoloTest::rating(std::int32_t id, const std::string& game, std::int32_t value, std::int32_t games,
                        std::int32_t wins) {
    exec(
        "INSERT INTO matchmaking_ratings (user_id, game_slug, rating, games_played, wins, last_match_at) VALUES (?, "
        "?, ?, ?, ?, NOW())",
        id, game, value, games, wins);
}

// The age is in seconds and moves joined_at into the past: 120 gives an entry two minutes old.
std::int64_t MmSoloTest::entry(std::int32_t id, std::int32_t rating_at_join, int age, const std::string& group,
                               const std::string& game, const std::string& mode) {
    return static_cast<std::int64_t>(
        conn->exec("INSERT INTO matchmaking_queue (user_id, group_id, game_slug, mode, rating_at_join, joined_at) "
                   "VALUES (?, ?, ?, ?, ?, NOW() - INTERVAL ? SECOND)",
                   id, group, game, mode, rating_at_join, age)
            .last_insert_id);
}

// The ratings go into the match row only, as the values before the game; a test that needs rating
// rows adds them itself. Without a party the column is NULL.
std::int64_t MmSoloTest::match(std::int32_t a, std::int32_t b, std::int32_t rating_a, std::int32_t rating_b,
                               const std::string& game, std::optional<std::int64_t> party, int age) {
    return static_cast<std::int64_t>(
        conn->exec("INSERT INTO matchmaking_matches (group_id, game_slug, mode, party_id, player_a, player_b, "
                   "rating_a_before, rating_b_before, started_at) VALUES ('g1', ?, 'solo', ?, ?, ?, ?, ?, NOW() - "
                   "INTERVAL ? SECOND)",
                   game, party, a, b, rating_a, rating_b, age)
            .last_insert_id);
}

int MmSoloTest::race(int callers, const std::string& command, const std::function<json(int)>& args_of,
                     const std::string& refusal) {
    std::atomic<int> ready{0};
    std::vector<std::future<CallResult>> calls;
    for (int i = 0; i < callers; ++i) {
        // Each caller needs its own thread: a deferred call would spin on ready for ever, since
        // the others would not have started. The index is copied because the loop changes it while
        // the threads run.
        calls.push_back(std::async(std::launch::async, [&, i] {
            ++ready;
            while (ready < callers) std::this_thread::yield();
            return call(command, args_of(i));
        }));
    }
    int succeeded = 0;
    for (auto& f : calls) {
        const auto r = f.get();
        if (r.ok) {
            ++succeeded;
        } else {
            // A caller that fails for another reason, such as a deadlock, fails the test here
            // instead of passing as an ordinary loser.
            EXPECT_EQ(r.error(), refusal) << command;
        }
    }
    return succeeded;
}

std::vector<std::string> MmSoloTest::keys(const json& object) {
    std::vector<std::string> out;
    for (const auto& [key, value] : object.items()) out.push_back(key);
    return out;
}

void MmSoloTest::pass() {
    auto ctx = routine_ctx(*backend_);
    pair_solo_queue(ctx);
}

}  // namespace qzn::test
