#pragma once
// Team matches ready for their map and mode vote: the host election's
// fixture with the match moved to 'vote_in_progress', the vote commands
// through the dispatch, and the vote's steps dated back on the database's
// clock.
#include <cstdint>
#include <string>

#include "mm_host_support.hpp"

namespace qzn::test {

class MmVoteTest : public MmHostTest {
protected:
    void SetUp() override;

    // A match of `per_team` players a side of `game`, in 'vote_in_progress'.
    TeamMatch voting_match(int per_team, const std::string& game = "cs2");

    json propose(std::int32_t user_id, std::int64_t match_id) {
        return ok("mm_vote_propose", args(user_id, {{"matchId", match_id}}));
    }
    json ban(std::int32_t user_id, std::int64_t match_id, const std::string& map) {
        return ok("mm_vote_ban_map", args(user_id, {{"matchId", match_id}, {"targetMap", map}}));
    }
    json vote(std::int32_t user_id, std::int64_t match_id, const std::string& mode) {
        return ok("mm_vote_cast_mode", args(user_id, {{"matchId", match_id}, {"mode", mode}}));
    }
    json state(std::int32_t user_id, std::int64_t match_id) {
        return ok("mm_vote_state", args(user_id, {{"matchId", match_id}}));
    }
    // Dates every step of the match `seconds` further back, at the start of
    // a database second so that whole-second ages hold while the test makes
    // its next call.
    void age_votes(std::int64_t match_id, int seconds);
    // Waits for the first half of a database second.
    void early_in_second();
    std::string match_status(std::int64_t match_id) {
        return text("SELECT status FROM mm_team_match WHERE id = ?", match_id);
    }
};

}  // namespace qzn::test
