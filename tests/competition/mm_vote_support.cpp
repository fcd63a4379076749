/*
 * Prepares matches for the vote on top of the host election's fixture, and moves recorded steps
 * back on the database's own clock, so that tests reach a timeout without waiting for it.
 */
#include "mm_vote_support.hpp"

#include <chrono>
#include <thread>

namespace qzn::test {

void MmVoteTest::SetUp() {
    MmHostTest::SetUp();
    sql("DELETE FROM mm_vote_actions");
}

MmHostTest::TeamMatch MmVoteTest::voting_match(int per_team, const std::string& game) {
    auto m = team_match(per_team);
    exec("UPDATE mm_team_match SET status = 'vote_in_progress', game_slug = ?, host_user_id = ? WHERE id = ?", game,
         m.team_a.front(), m.id);
    return m;
}

void MmVoteTest::early_in_second() {
    const auto micros = conn->query_one("SELECT MICROSECOND(NOW(6))")->i64(0);
    // At 700'000 µs it sleeps 320'000, landing 20 ms into the next second.
    if (micros > 500'000) std::this_thread::sleep_for(std::chrono::microseconds(1'000'000 - micros + 20'000));
}

void MmVoteTest::age_votes(std::int64_t match_id, int seconds) {
    early_in_second();
    exec("UPDATE mm_vote_actions SET acted_at = acted_at - INTERVAL ? SECOND WHERE match_id = ?", seconds, match_id);
}

}  // namespace qzn::test
