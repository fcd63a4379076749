/*
 * Builds a finished pairing of two teams straight in the tables, so that a test can start from a
 * known match without running the queue. SetUp empties the four team tables before each test.
 * team_match then makes the users, one group, two parties, the match, its member rows and the
 * queue entries in that order, because later rows carry ids made earlier. age_match back-dates
 * such a match on the database's clock.
 */
#include "mm_host_support.hpp"

#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "competition/mm_team_tables.hpp"

namespace qzn::test {

void MmHostTest::SetUp() {
    PartyTest::SetUp();
    auto ctx = routine_ctx(*backend_);
    ensure_mm_team_tables(ctx);
    for (const char* table : {"mm_team_queue", "mm_team_match", "mm_team_match_members", "mm_host_candidates"})
        sql(std::string("DELETE FROM ") + table);
}

MmHostTest::TeamMatch MmHostTest::team_match(int per_team) {
    TeamMatch m;
    for (int i = 0; i < per_team; ++i) {
        // Only this line advances the counter, so both sides share a number: a1 with b1, then a2
        // with b2. The counter lives in the fixture, so a second match in one test gets new names
        // and a new group id.
        m.team_a.push_back(user(fmt::format("a{}", ++next_user_)));
        m.team_b.push_back(user(fmt::format("b{}", next_user_)));
    }
    const std::string group_id = fmt::format("G{}", next_user_);
    group(group_id, m.team_a.front());
    for (std::size_t i = 1; i < m.team_a.size(); ++i) member(group_id, m.team_a[i]);
    for (const auto id : m.team_b) member(group_id, id);
    m.party_a = party(group_id, m.team_a.front());
    m.party_b = party(group_id, m.team_b.front());
    for (const auto id : m.team_a) join(m.party_a, id);
    for (const auto id : m.team_b) join(m.party_b, id);
    const auto mode = fmt::format("{}v{}", per_team, per_team);
    m.id = static_cast<std::int64_t>(
        conn->exec("INSERT INTO mm_team_match (game_slug, mode, team_a_party_id, team_b_party_id, team_a_avg_rating, "
                   "team_b_avg_rating) VALUES ('cs2', ?, ?, ?, 1500, 1500)",
                   mode, m.party_a, m.party_b)
            .last_insert_id);
    for (const auto id : m.team_a)
        exec("INSERT INTO mm_team_match_members (match_id, user_id, team, rating_before) VALUES (?, ?, 'A', 1500)",
             m.id, id);
    for (const auto id : m.team_b)
        exec("INSERT INTO mm_team_match_members (match_id, user_id, team, rating_before) VALUES (?, ?, 'B', 1500)",
             m.id, id);
    for (const auto party_id : {m.party_a, m.party_b}) {
        exec(
            "INSERT INTO mm_team_queue (party_id, group_id, game_slug, mode, team_size, status, match_id, joined_at) "
            "VALUES (?, ?, 'cs2', ?, ?, 'matched', ?, NOW() - INTERVAL 1 HOUR)",
            party_id, group_id, mode, per_team, m.id);
    }
    return m;
}

void MmHostTest::age_match(std::int64_t match_id, int seconds) {
    const auto micros = conn->query_one("SELECT MICROSECOND(NOW(6))")->i64(0);
    // In the later half of a database second, wait until 20 ms into the next: at 700000 µs the
    // sleep is 320000 µs. NOW() has whole seconds, so a boundary crossed right after the update
    // would make the match read one second older.
    if (micros > 500'000) std::this_thread::sleep_for(std::chrono::microseconds(1'000'000 - micros + 20'000));
    exec("UPDATE mm_team_match SET started_at = NOW() - INTERVAL ? SECOND WHERE id = ?", seconds, match_id);
}

}  // namespace qzn::test
