// The elected host's server hand-off through the dispatch: confirming the
// server, giving up with a re-election, and the abandon that sends both
// parties back to the queue.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "mm_host_support.hpp"
#include "servers/server_events_support.hpp"

namespace qzn {
namespace {

using test::keys_of;

// Brings a one-a-side match to an elected host, then follows the two answers that host can give.
// Confirming moves the match from 'spawning' to 'vote_in_progress'; cancelling hands it to the
// other candidate or, with nobody left, abandons it and requeues both parties. `elected_match`
// builds the starting state and the two argument builders add the caller's token. Results are read
// from replies, tables, emitted events and stderr, so the wording of the log lines matters here
// too.
class MmSpawnTest : public test::MmHostTest {
protected:
    // A one-a-side match whose host is elected: team A's player probes best.
    TeamMatch elected_match() {
        // The lower figure wins: 10 against 80 makes team A's player the host. The address sent
        // with a probe later serves as the match's host address.
        auto m = team_match(1);
        probe(m.team_a[0], m.id, 10, "10.8.0.5");
        probe(m.team_b[0], m.id, 80, "10.8.0.6");
        return m;
    }
    json confirm_args(std::int32_t caller, std::int64_t match_id, json container, json vpn_ip = nullptr) const {
        json extra{{"matchId", match_id}, {"dedicatedContainerId", std::move(container)}};
        // A null address leaves the key out of the request altogether instead of sending an
        // explicit null.
        if (!vpn_ip.is_null()) extra["hostVpnIp"] = std::move(vpn_ip);
        return args(caller, std::move(extra));
    }
    // Without a reason the key is absent, which lets the tests check the default text in the log.
    json cancel_args(std::int32_t caller, std::int64_t match_id, json reason = nullptr) const {
        json extra{{"matchId", match_id}};
        if (!reason.is_null()) extra["reason"] = std::move(reason);
        return args(caller, std::move(extra));
    }
};

TEST_F(MmSpawnTest, ConfirmRecordsTheServerOnce) {
    const auto m = elected_match();
    const auto host = m.team_a[0];
    const auto other = m.team_b[0];
    struct Case {
        const char* name;
        const char* command;
        json args;
        std::string error;
    };
    // The second case is wrong in two ways, a blank container and an unknown match, and must name
    // the container: arguments are checked before the match is looked up. Adding 1000 to the id
    // gives one that no match here has.
    const Case cases[] = {
        {"match id 0", "mm_match_spawn_confirm", confirm_args(host, 0, "c1"), "match_id invalide"},
        {"blank container, no such match", "mm_match_spawn_confirm", confirm_args(host, m.id + 1000, "   "),
         "dedicated_container_id manquant"},
        {"no such match", "mm_match_spawn_confirm", confirm_args(host, m.id + 1000, "c1"), "Match introuvable"},
        {"not the host, confirm", "mm_match_spawn_confirm", confirm_args(other, m.id, "c1"),
         "Seul l'hôte élu peut confirmer ou annuler le spawn."},
        {"not the host, cancel", "mm_match_spawn_cancel", cancel_args(other, m.id),
         "Seul l'hôte élu peut confirmer ou annuler le spawn."},
        {"match id -5, cancel", "mm_match_spawn_cancel", cancel_args(host, -5), "match_id invalide"},
        {"bad session", "mm_match_spawn_cancel", json{{"token", ""}, {"matchId", m.id}},
         "Session expirée, reconnecte-toi"},
    };
    for (const auto& c : cases) {
        // Names the failing case in the output, since several cases share a command and an error
        // text.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(err(c.command, c.args), c.error);
    }
    // None of the refused calls may move the match, and the confirmation that follows needs it
    // still 'spawning'.
    EXPECT_EQ(text("SELECT status FROM mm_team_match WHERE id = ?", m.id), "spawning");

    // Without a new address the probe's address stays.
    const auto confirmed = ok("mm_match_spawn_confirm", confirm_args(host, m.id, "  ctr-42  "));
    // The container id comes back trimmed, and the address is the one team A's player probed with.
    EXPECT_EQ(confirmed, (json{{"match_id", m.id},
                               {"status", "vote_in_progress"},
                               {"dedicated_container_id", "ctr-42"},
                               {"host_vpn_ip", "10.8.0.5"}}));
    EXPECT_EQ(keys_of(confirmed),
              (std::vector<std::string>{"match_id", "status", "dedicated_container_id", "host_vpn_ip"}));
    // Once confirmed, the match can be neither confirmed again nor cancelled, even by its host.
    // Each refusal has its own text and quotes the current state.
    EXPECT_EQ(err("mm_match_spawn_confirm", confirm_args(host, m.id, "ctr-43")),
              "Le match doit être 'spawning' pour confirmer (état : vote_in_progress).");
    EXPECT_EQ(err("mm_match_spawn_cancel", cancel_args(host, m.id)),
              "Le match n'est plus dans une phase annulable (état : vote_in_progress).");

    // A new address replaces the probe's.
    const auto second = elected_match();
    EXPECT_EQ(
        ok("mm_match_spawn_confirm", confirm_args(second.team_a[0], second.id, "ctr-7", "10.9.9.9"))["host_vpn_ip"],
        "10.9.9.9");
}

// Giving up with another eligible candidate elects that one at once and
// tells this client; with nobody left the match is abandoned and both
// parties wait again.
TEST_F(MmSpawnTest, CancelReElectsThenAbandons) {
    // The log must listen before the match is made, or the request sent at the first election
    // would be missed.
    test::EventLog events(*backend_, "mm_match_spawn_request");
    const auto m = elected_match();
    // Waiting for the first request here means that a count of two further down can only come from
    // the re-election.
    ASSERT_TRUE(events.wait_for([](const auto& got) { return got.size() == 1; }));

    // Only one stderr capture can be active at a time in GoogleTest, so each one is read back
    // before the next starts.
    testing::internal::CaptureStderr();
    const auto handed = ok("mm_match_spawn_cancel", cancel_args(m.team_a[0], m.id));
    const auto first_log = testing::internal::GetCapturedStderr();
    // The status stays 'spawning' because another host takes over at once. The container is null
    // and the address is now the one team B's player probed with.
    EXPECT_EQ(handed, (json{{"match_id", m.id},
                            {"status", "spawning"},
                            {"dedicated_container_id", nullptr},
                            {"host_vpn_ip", "10.8.0.6"}}));
    EXPECT_NE(
        first_log.find(fmt::format("[mm_teams] spawn_cancel match={} host={} reason=rejet host", m.id, m.team_a[0])),
        std::string::npos)
        << first_log;
    ASSERT_TRUE(events.wait_for([](const auto& got) { return got.size() == 2; }));
    EXPECT_EQ(events.payloads()[1]["host_user_id"], m.team_b[0]);
    const auto state = status(m.team_b[0], m.id);
    EXPECT_EQ(state["elected_user_id"], m.team_b[0]);
    // Giving up drops the former host's score to -1000000 and takes the elected mark off him.
    for (const auto& c : state["candidates"]) {
        if (c["user_id"] != m.team_a[0]) continue;
        EXPECT_EQ(c["score"], -1000000);
        EXPECT_EQ(c["elected"], false);
    }
    // The host who gave up holds the match no more.
    EXPECT_EQ(err("mm_match_spawn_cancel", cancel_args(m.team_a[0], m.id)),
              "Seul l'hôte élu peut confirmer ou annuler le spawn.");

    testing::internal::CaptureStderr();
    // A reason made of blanks counts as none, so the default text is logged again.
    const auto abandoned = ok("mm_match_spawn_cancel", cancel_args(m.team_b[0], m.id, "  "));
    const auto second_log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(abandoned["status"], "abandoned");
    EXPECT_NE(second_log.find("reason=rejet host"), std::string::npos) << second_log;
    // An abandoned match keeps its row, with an end time set and its host cleared.
    EXPECT_EQ(count("SELECT COUNT(*) FROM mm_team_match WHERE id = ? AND ended_at IS NOT NULL AND host_user_id IS "
                    "NULL",
                    m.id),
              1);
    // Both entries must be free of the match and carry a recent joining time, so that they can be
    // paired again.
    EXPECT_EQ(count("SELECT COUNT(*) FROM mm_team_queue WHERE party_id IN (?, ?) AND status = 'waiting' AND match_id "
                    "IS NULL AND joined_at > NOW() - INTERVAL 1 MINUTE",
                    m.party_a, m.party_b),
              2);
    // Abandoning elects nobody, so no third request goes out.
    EXPECT_EQ(events.payloads().size(), 2u);

    // A reason is logged trimmed.
    const auto again = elected_match();
    testing::internal::CaptureStderr();
    ok("mm_match_spawn_cancel", cancel_args(again.team_a[0], again.id, "  serveur plein "));
    // The newline in the searched text proves the trailing blank was removed; without it "serveur
    // plein " would match as well.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("reason=serveur plein\n"), std::string::npos);
}

}  // namespace
}  // namespace qzn
