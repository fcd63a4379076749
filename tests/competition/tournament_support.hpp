#pragma once
// Group tournaments on the team-matchmaking fixture: the tournament tables
// brought up and emptied, the group "G1" owned by `owner`, tournaments made
// through the creation command, parties of hosts and members seeded in the
// tables, and the steps of a tournament's life driven straight in the
// database (check-in opened, start moved, team matches played to their end).
#include <cstdint>
#include <string>
#include <vector>

#include "mm_team_support.hpp"

namespace qzn::test {

class TournamentTest : public MmTeamTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A tournament of G1 created by `owner`; its id.
    std::int64_t tournament(const std::string& format = "single_elimination", int places = 4, int team_size = 1,
                            const std::string& game = "cs2", const std::string& starts_at = "2030-01-15 18:30:00");
    // `count` parties of `size` members each (a new host and new members),
    // for `game`; their ids in order.
    std::vector<std::int64_t> parties(int count, int size = 1, const std::string& game = "cs2");
    std::int32_t host_of(std::int64_t party_id) {
        return static_cast<std::int32_t>(count("SELECT host_user_id FROM group_parties WHERE id = ?", party_id));
    }
    json entry_args(std::int64_t tournament_id, std::int64_t party_id) const {
        return args(host_of_cached(party_id), {{"tournamentId", tournament_id}, {"partyId", party_id}});
    }
    // Registered and checked in, the check-in opened on the way.
    void enter(std::int64_t tournament_id, const std::vector<std::int64_t>& party_ids, bool check_in = true);
    void set_state(std::int64_t tournament_id, const std::string& state);
    // Moves the start `minutes` from now by the database's clock.
    void starts_in(std::int64_t tournament_id, int minutes);
    // One pass of the tick, as the loop runs it.
    void tick();
    // Entered and checked in, the start moved to the past, one tick.
    void start_with(std::int64_t tournament_id, const std::vector<std::int64_t>& party_ids);

    // The state of a bracket match, and its two parties.
    std::string match_state(std::int64_t tournament_id, const std::string& match_id);
    std::int64_t slot(std::int64_t tournament_id, const std::string& match_id, int which);
    std::int64_t team_match_of(std::int64_t tournament_id, const std::string& match_id);
    // Plays the bracket match's team match: reported for `winner_party` five
    // minutes and more ago, then finalised as the report sweep does.
    void play(std::int64_t tournament_id, const std::string& match_id, std::int64_t winner_party);
    // Leaves the team match 'reporting' with its window over, unfinalised.
    void report_aged(std::int64_t team_match, std::int64_t winner_party);
    void finalize(std::int64_t team_match);
    // The bracket matches that are ready to be played, in id order.
    std::vector<std::string> ready_matches(std::int64_t tournament_id);
    std::string tournament_state(std::int64_t tournament_id) {
        return text("SELECT state FROM tournaments WHERE id = ?", tournament_id);
    }
    std::int64_t rank_of(std::int64_t tournament_id, std::int64_t party_id) {
        return count(
            "SELECT COALESCE(final_rank, 0) FROM tournament_participants WHERE tournament_id = ? AND "
            "party_id = ?",
            tournament_id, party_id);
    }

private:
    std::int32_t host_of_cached(std::int64_t party_id) const;
    std::vector<std::pair<std::int64_t, std::int32_t>> hosts_;
    int next_user_ = 0;
};

}  // namespace qzn::test
