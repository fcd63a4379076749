#pragma once
// Who hosts a team match's dedicated server. Every member's client reports
// its network (VPN address, ping, loss, uptime) with `mm_host_self_probe`;
// once every member has reported, or 30 seconds after the match was made
// with at least one report, the best candidate becomes the match host and
// the match moves from 'pending' to 'spawning'. There is no coordinator:
// whichever client's call finds the election due makes it, and only the
// call whose claim took the match tells its own front end
// ("mm_match_spawn_request").
#include <cstdint>
#include <optional>

#include "competition/mm_team_records.hpp"
#include "core/ctx.hpp"
#include "core/json.hpp"
#include "core/module.hpp"

namespace qzn {

// A candidate at or below this score takes no part in an election; a host
// who gave up is marked below it.
inline constexpr std::int32_t kHostEligibleAbove = -999999;
inline constexpr std::int32_t kHostDisqualifiedScore = -1000000;

inline constexpr const char* kTeamMatchNotFound = "Match introuvable";

// Fails with "match_id invalide" for an id below 1.
void require_team_match_id(std::int64_t match_id);

// Whether the 30-second time-out may trigger the election.
enum class ElectionTimeout { Ignored, Allowed };

// What a member reports about its network.
struct HostProbe {
    std::optional<std::string> vpn_ip;
    std::optional<std::string> vpn_iface;
    std::int32_t ping_ms_avg = 0;
    std::int32_t packet_loss_pct = 0;
    std::int64_t uptime_sec = 0;
};

// The score of a report, from -1000 to 360: a VPN address or interface, a
// low ping and a long uptime add, packet loss takes away.
std::int32_t host_score(const HostProbe& probe);

// Elects the match's host when the election is due. The claim of the match
// and the `elected` flags of its candidates are one transaction; answers
// the request only to the call whose claim changed the match.
std::optional<SpawnRequest> elect_match_host(Ctx& ctx, std::int64_t match_id, ElectionTimeout timeout);

// Tells this client's front end that it was elected to start the server; a
// failure to tell it is logged and goes no further.
void emit_spawn_request(Ctx& ctx, const SpawnRequest& request);

// The election's state; fails with "Match introuvable".
HostElectionReply host_election_state(Ctx& ctx, std::int64_t match_id);

// `mm_host_self_probe`, `mm_host_election_status`.
const ModuleDescriptor& mm_host_election_module();

}  // namespace qzn
