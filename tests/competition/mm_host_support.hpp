#pragma once
// A team match straight in the tables, for the host election and the server
// hand-off: two parties of one group with their members, the match in
// 'pending' with one member row per player, and both queue entries matched.
#include <cstdint>
#include <string>
#include <vector>

#include "party_support.hpp"

namespace qzn::test {

class MmHostTest : public PartyTest {
protected:
    void SetUp() override;

    struct TeamMatch {
        std::int64_t id = 0;
        std::int64_t party_a = 0;
        std::int64_t party_b = 0;
        std::vector<std::int32_t> team_a;  // the first is party A's host
        std::vector<std::int32_t> team_b;
    };
    // A match of `per_team` players a side, their accounts made fresh.
    TeamMatch team_match(int per_team);

    // Probe arguments: a VPN address, the ping, no loss, an hour up.
    json probe_args(std::int32_t user_id, std::int64_t match_id, std::int32_t ping, json vpn_ip = "10.8.0.1") const {
        return args(user_id, {{"matchId", match_id},
                              {"vpnIp", std::move(vpn_ip)},
                              {"pingMsAvg", ping},
                              {"packetLossPct", 0},
                              {"uptimeSec", 3600}});
    }
    json probe(std::int32_t user_id, std::int64_t match_id, std::int32_t ping, json vpn_ip = "10.8.0.1") {
        return ok("mm_host_self_probe", probe_args(user_id, match_id, ping, std::move(vpn_ip)));
    }
    json status(std::int32_t user_id, std::int64_t match_id) {
        return ok("mm_host_election_status", args(user_id, {{"matchId", match_id}}));
    }
    // Dates the match's creation `seconds` back on the database's clock,
    // at the start of a database second so the age holds while the test
    // makes its next call.
    void age_match(std::int64_t match_id, int seconds);

private:
    int next_user_ = 0;
};

}  // namespace qzn::test
