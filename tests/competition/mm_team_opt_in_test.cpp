// Members' agreement to team matchmaking and the host's withdrawal of a
// waiting party, through the dispatch.
#include <gtest/gtest.h>

#include "mm_team_support.hpp"

namespace qzn::test {
namespace {

// Checks how members' agreement to team matchmaking is stored and read back, and how a host takes
// his party out of the queue. Opting in and out answer with the same state object as the read
// command, so the tests carry one `state` along and compare it whole. That state combines the
// current members with the stored agreements, two sets that can drift apart when somebody leaves.
// Leaving the queue answers null and changes only an entry that is still waiting.
class MmTeamOptIn : public MmTeamTest {
protected:
    json party_args(std::int32_t caller, std::int64_t party_id) const { return args(caller, {{"partyId", party_id}}); }
};

TEST_F(MmTeamOptIn, RefusalsComeBeforeAnyWrite) {
    const auto host = user("hote");
    const auto outsider = user("dehors");
    const auto party_id = team(host);
    struct Case {
        const char* command;
        json arguments;
        const char* error;
    };
    // Zero and negative party ids are refused by all four commands. An unknown party gives the
    // same answer as a party the caller does not belong to.
    const Case cases[] = {
        {"mm_team_opt_in", {{"token", "inconnu"}, {"partyId", party_id}}, "Session expirée, reconnecte-toi"},
        {"mm_team_opt_in", party_args(host, 0), "party_id invalide"},
        {"mm_team_opt_in", party_args(host, -5), "party_id invalide"},
        {"mm_team_opt_out", party_args(host, -1), "party_id invalide"},
        {"mm_team_opt_in_state", party_args(host, 0), "party_id invalide"},
        {"mm_team_queue_leave", party_args(host, 0), "party_id invalide"},
        {"mm_team_opt_in", party_args(outsider, party_id), "Tu n'es pas membre de cette party."},
        {"mm_team_opt_in", party_args(host, party_id + 1000), "Tu n'es pas membre de cette party."},
    };
    for (const auto& c : cases) EXPECT_EQ(err(c.command, c.arguments), c.error) << c.command << c.arguments.dump();
    // No refused opt-in may leave a row behind.
    EXPECT_EQ(count("SELECT COUNT(*) FROM mm_team_party_opt_in"), 0);
}

TEST_F(MmTeamOptIn, AgreementsMakeTheStateInKeyOrder) {
    const auto host = user("hote");
    const auto guest = user("invite");
    const auto party_id = team(host, {guest});
    auto state = ok("mm_team_opt_in", party_args(host, party_id));
    EXPECT_EQ(keys_of(state),
              (std::vector<std::string>{"party_id", "team_size", "member_ids", "opted_in", "all_opted"}));
    EXPECT_EQ(state["party_id"], party_id);
    EXPECT_EQ(state["team_size"], 2);
    // Both members are listed from the start, while `opted_in` holds only those who have agreed.
    EXPECT_EQ(state["member_ids"], json::array({host, guest}));
    EXPECT_EQ(state["opted_in"], json::array({host}));
    EXPECT_EQ(state["all_opted"], false);

    // Agreeing twice keeps one row and its first time.
    exec("UPDATE mm_team_party_opt_in SET opted_at = '2026-01-01 10:00:00'");
    // The stored time is set to a fixed past value first, so a second opt-in that rewrote it would
    // show.
    EXPECT_EQ(ok("mm_team_opt_in", party_args(host, party_id)), state);
    EXPECT_EQ(text("SELECT opted_at FROM mm_team_party_opt_in WHERE user_id = ?", host), "2026-01-01 10:00:00");

    state = ok("mm_team_opt_in", party_args(guest, party_id));
    EXPECT_EQ(state["all_opted"], true);
    // Reading needs no membership: an outsider gets the very state that the members see.
    EXPECT_EQ(ok("mm_team_opt_in_state", party_args(user("curieux"), party_id)), state);

    // A withdrawal shows at once; twice, or without agreement, is no error.
    state = ok("mm_team_opt_out", party_args(guest, party_id));
    EXPECT_EQ(state["opted_in"], json::array({host}));
    EXPECT_EQ(state["all_opted"], false);
    EXPECT_EQ(ok("mm_team_opt_out", party_args(guest, party_id)), state);
}

TEST_F(MmTeamOptIn, FormerMembersNeitherHelpNorHinder) {
    const auto host = user("hote");
    const auto leaver = user("parti");
    const auto party_id = team(host, {leaver});
    ok("mm_team_opt_in", party_args(leaver, party_id));
    // Only the membership goes; the leaver's agreement row stays and is still listed in
    // `opted_in`.
    exec("DELETE FROM group_party_members WHERE party_id = ? AND user_id = ?", party_id, leaver);
    auto state = ok("mm_team_opt_in_state", party_args(host, party_id));
    EXPECT_EQ(state["opted_in"], json::array({leaver}));
    // One member and one agreement would match by count, but the agreement is the leaver's.
    // `all_opted` therefore has to look at who agreed, not at how many.
    EXPECT_EQ(state["all_opted"], false);
    state = ok("mm_team_opt_in", party_args(host, party_id));
    EXPECT_EQ(state["team_size"], 1);
    // The leaver agreed first yet comes second, so the list is not in order of agreement.
    EXPECT_EQ(state["opted_in"], json::array({host, leaver}));
    // Two agreements against one member still count as complete, since every current member has
    // agreed.
    EXPECT_EQ(state["all_opted"], true);
    // The former member may still withdraw what he gave.
    state = ok("mm_team_opt_out", party_args(leaver, party_id));
    EXPECT_EQ(state["opted_in"], json::array({host}));

    // A party without members: nobody to agree.
    exec("DELETE FROM group_party_members WHERE party_id = ?", party_id);
    // With no members, "everyone agreed" would hold trivially, so `all_opted` must be false for an
    // empty party. The host's own agreement is still stored at this point.
    state = ok("mm_team_opt_in_state", party_args(host, party_id));
    EXPECT_EQ(state["team_size"], 0);
    EXPECT_EQ(state["member_ids"], json::array());
    EXPECT_EQ(state["all_opted"], false);
}

TEST_F(MmTeamOptIn, OnlyTheHostWithdrawsAWaitingEntry) {
    const auto host = user("hote");
    const auto guest = user("invite");
    const auto party_id = team(host, {guest});
    const auto entry = waiting(party_id, 1500);
    // Being a member is not enough to leave the queue, and the refusal must not touch the entry.
    EXPECT_EQ(err("mm_team_queue_leave", party_args(guest, party_id)), "Seul l'hôte peut sortir la party de la queue.");
    EXPECT_EQ(status_of(entry), "waiting");
    EXPECT_EQ(ok("mm_team_queue_leave", party_args(host, party_id)), nullptr);
    EXPECT_EQ(status_of(entry), "cancelled");
    // Nothing waiting any more (cancelled, matched, never queued): null, no change.
    EXPECT_EQ(ok("mm_team_queue_leave", party_args(host, party_id)), nullptr);
    // Written directly to stand for an entry already paired. Leaving now must not cancel it, as
    // the match refers to the party.
    exec("UPDATE mm_team_queue SET status = 'matched', match_id = 7 WHERE id = ?", entry);
    EXPECT_EQ(ok("mm_team_queue_leave", party_args(host, party_id)), nullptr);
    EXPECT_EQ(status_of(entry), "matched");
    // The same host gets a second party that was never queued.
    EXPECT_EQ(ok("mm_team_queue_leave", party_args(host, team(host))), nullptr);

    // Without a party row there is no host to compare.
    const auto orphan = waiting(party_id + 5000, 1500);
    // The guest is refused for a party with another host, but here no host exists and his call
    // cancels the entry.
    EXPECT_EQ(ok("mm_team_queue_leave", party_args(guest, party_id + 5000)), nullptr);
    EXPECT_EQ(status_of(orphan), "cancelled");
}

}  // namespace
}  // namespace qzn::test
