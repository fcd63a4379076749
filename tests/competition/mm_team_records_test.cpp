// The team-matchmaking records read from odd rows, and the host election
// and server hand-off records' keys and rules.
#include <gtest/gtest.h>

#include "competition/mm_team_records.hpp"
#include "mm_team_support.hpp"

namespace qzn::test {
namespace {

using MmTeamRecords = MmTeamTest;

TEST_F(MmTeamRecords, OddColumnsGiveTheirDefaults) {
    // NULLs, texts where numbers belong, and missing columns.
    auto row = conn->query_one(
        "SELECT 'x' AS id, NULL AS party_id, NULL AS team_size, 'abc' AS avg_rating_at_join, NULL AS status, NULL AS "
        "ts, NULL AS match_id, NULL AS party_title, NULL AS party_host");
    const auto entry = read_team_queue_entry(*row);
    EXPECT_EQ(entry, json::parse(R"({"id":0,"party_id":0,"group_id":"","game_slug":"","mode":"","team_size":1,
        "avg_rating_at_join":1500,"status":"waiting","joined_at":"","match_id":null,"party_title":null,
        "party_host_user_id":null})"));
    row = conn->query_one("SELECT NULL AS status, NULL AS started_ts, NULL AS team_a_avg_rating");
    const auto summary = read_team_match_summary(*row);
    EXPECT_EQ(summary["status"], "");
    EXPECT_EQ(summary["started_at"], "");
    EXPECT_EQ(summary["team_a_avg_rating"], 1500);
    EXPECT_EQ(summary["ended_at"], nullptr);
    const auto match = read_team_match(*row, json::array(), json::array());
    EXPECT_EQ(match["status"], "pending");
    row = conn->query_one(
        "SELECT 4 AS match_id, 9 AS user_id, NULL AS vpn_ip, NULL AS vpn_iface, NULL AS ping_ms_avg, NULL AS "
        "packet_loss_pct, NULL AS uptime_sec, 42 AS score, 0 AS elected, NULL AS pseudo");
    EXPECT_EQ(read_host_candidate(*row), json::parse(R"({"match_id":4,"user_id":9,"vpn_ip":null,"vpn_iface":null,
        "ping_ms_avg":null,"packet_loss_pct":null,"uptime_sec":null,"score":42,"elected":false,"pseudo":null})"));
}

TEST_F(MmTeamRecords, HostElectionStatusRules) {
    struct Case {
        const char* what;
        std::optional<std::int32_t> host;
        int probes;
        std::int64_t elapsed;
        const char* status;
        std::int64_t elapsed_shown;
    };
    const Case cases[] = {
        {"host set, no probe", 7, 0, 12, "elected", 12},
        {"two probes of three, no host", std::nullopt, 2, 31, "probing", 31},
        {"no probe, no host", std::nullopt, 0, 0, "no_candidates", 0},
        {"clock behind the database", std::nullopt, 1, -4, "probing", 0},
    };
    for (const auto& c : cases) {
        HostElectionStatus state;
        state.match_id = 5;
        state.expected_probes = 3;
        state.elapsed_secs = c.elapsed;
        state.elected_user_id = c.host;
        for (int i = 0; i < c.probes; ++i) state.candidates.push_back(HostCandidate{});
        const auto out = state.to_json();
        EXPECT_EQ(out["status"], c.status) << c.what;
        EXPECT_EQ(out["probes_received"], c.probes) << c.what;
        EXPECT_EQ(out["expected_probes"], 3) << c.what;
        EXPECT_EQ(out["elapsed_secs"], c.elapsed_shown) << c.what;
        EXPECT_EQ(out["timeout_secs"], 30) << c.what;
        EXPECT_EQ(keys_of(out), (std::vector<std::string>{"match_id", "status", "probes_received", "expected_probes",
                                                          "elapsed_secs", "timeout_secs", "elected_user_id",
                                                          "elected_score", "elected_vpn_ip", "candidates"}));
    }
}

TEST_F(MmTeamRecords, HandOffRecordsKeepTheirKeyOrder) {
    auto row =
        conn->query_one("SELECT 'spawning' AS status, NULL AS dedicated_container_id, '10.0.0.2' AS host_vpn_ip");
    EXPECT_EQ(SpawnState::from_row(8, *row).to_json().dump(),
              R"({"match_id":8,"status":"spawning","dedicated_container_id":null,"host_vpn_ip":"10.0.0.2"})");
    SpawnRequest request{8, 3, "cs2", "5v5", 11, 12, std::nullopt};
    EXPECT_EQ(request.to_json().dump(),
              R"({"match_id":8,"host_user_id":3,"game_slug":"cs2","mode":"5v5","team_a_party_id":11,)"
              R"("team_b_party_id":12,"host_vpn_ip":null})");
    EXPECT_EQ(OptInState::from(4, {}, {2}).to_json().dump(),
              R"({"party_id":4,"team_size":0,"member_ids":[],"opted_in":[2],"all_opted":false})");
}

}  // namespace
}  // namespace qzn::test
