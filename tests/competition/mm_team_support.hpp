#pragma once
// Team matchmaking on a database with the party tables and the six team
// tables brought up and emptied: group "G1", parties with a game, their
// members' agreements, ratings and waiting entries seeded straight in the
// tables.
#include <cstdint>
#include <string>
#include <vector>

#include "party_support.hpp"

namespace qzn::test {

class MmTeamTest : public PartyTest {
protected:
    void SetUp() override;

    // An open party of G1 for `game` hosted by `host`, with `others` as
    // further members; its id.
    std::int64_t team(std::int32_t host, const std::vector<std::int32_t>& others = {}, const std::string& game = "cs2");
    // `count` new accounts named after `prefix`.
    std::vector<std::int32_t> users(const std::string& prefix, int count);
    // Every current member of the party agrees.
    void agree_all(std::int64_t party_id);
    void rate(std::int32_t user_id, const std::string& game, std::int32_t rating);
    // A waiting entry written straight in the queue; its id.
    std::int64_t waiting(std::int64_t party_id, std::int32_t avg, const std::string& mode = "2v2",
                         std::int32_t team_size = 2, const std::string& game = "cs2", const std::string& group = "G1");
    // Moves the entry's join time `seconds` into the past (by the database's clock).
    void age(std::int64_t entry_id, int seconds);
    // A solo waiting entry of the user.
    void solo_waiting(std::int32_t user_id);
    void run_pairing();
    std::string status_of(std::int64_t entry_id) {
        return text("SELECT status FROM mm_team_queue WHERE id = ?", entry_id);
    }

    std::int32_t owner = 0;
};

}  // namespace qzn::test
