// The clean-up of removed parties takes their team queue entry and their
// members' agreements with them; a match keeps its groups for the history.
#include <gtest/gtest.h>

#include "parties/party_cleanup.hpp"
#include "mm_team_support.hpp"

namespace qzn::test {
namespace {

using MmTeamCleanup = MmTeamTest;

TEST_F(MmTeamCleanup, ARemovedPartyLeavesNoEntryNorAgreement) {
    const auto ended = team(user("fini"), {user("fini2")});
    const auto live = team(user("actif"), {user("actif2")});
    for (const auto party_id : {ended, live}) {
        agree_all(party_id);
        waiting(party_id, 1500);
    }
    exec("UPDATE group_parties SET status = 'ended' WHERE id = ?", ended);
    auto ctx = routine_ctx(*backend_);
    cleanup_stale_parties(ctx);
    EXPECT_EQ(count("SELECT COUNT(*) FROM group_parties WHERE id = ?", ended), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM mm_team_queue WHERE party_id = ?", ended), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM mm_team_party_opt_in WHERE party_id = ?", ended), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM mm_team_queue WHERE party_id = ?", live), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM mm_team_party_opt_in WHERE party_id = ?", live), 2);
    // Nothing is left for the pairing pass to pair without members.
    run_pairing();
    EXPECT_EQ(count("SELECT COUNT(*) FROM mm_team_match"), 0);
}

}  // namespace
}  // namespace qzn::test
