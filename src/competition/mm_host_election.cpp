/*
 * Chooses which player of a team match hosts the game, from connection measurements the members
 * send in. A probe is scored and stored, then an election is tried; a status request tries one
 * too, and is the path on which the time-out counts. An election needs a pending match without a
 * host and enough probes, and it claims the match by a conditional update, so of several
 * overlapping calls one wins. That call emits the spawn request after its commit, and both
 * commands finish by reading the state back from the database.
 */
#include "competition/mm_host_election.hpp"

#include <algorithm>
#include <vector>

#include "competition/mm_team_tables.hpp"
#include "core/db_steps.hpp"
#include "core/binding.hpp"
#include "core/log.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"mm_host_election"};

constexpr const char* kNotMatchMember = "Tu n'es pas membre de ce match.";

constexpr std::string_view kCountMembership =
    "SELECT COUNT(*) FROM mm_team_match_members WHERE match_id = ? AND user_id = ?";
// A repeated probe replaces the player's measurements and score but leaves `elected` alone, so a
// late probe does not clear the flag of a host already chosen.
constexpr std::string_view kUpsertCandidate =
    "INSERT INTO mm_host_candidates (match_id, user_id, vpn_ip, vpn_iface, ping_ms_avg, packet_loss_pct, "
    "uptime_sec, score, elected) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0) ON DUPLICATE KEY UPDATE vpn_ip = "
    "VALUES(vpn_ip), vpn_iface = VALUES(vpn_iface), ping_ms_avg = VALUES(ping_ms_avg), packet_loss_pct = "
    "VALUES(packet_loss_pct), uptime_sec = VALUES(uptime_sec), score = VALUES(score)";

// Waiting times come from the database's clock, the one that stamped
// `started_at`, so clients with a wrong clock still agree on the time-out.
constexpr std::string_view kSelectMatchForElection =
    "SELECT status, host_user_id, team_a_party_id, team_b_party_id, game_slug, mode, "
    "CAST(UNIX_TIMESTAMP() AS SIGNED) - CAST(UNIX_TIMESTAMP(started_at) AS SIGNED) AS elapsed FROM mm_team_match "
    "WHERE id = ?";
constexpr std::string_view kCountExpected = "SELECT COUNT(*) FROM mm_team_match_members WHERE match_id = ?";
constexpr std::string_view kCountReceived = "SELECT COUNT(*) FROM mm_host_candidates WHERE match_id = ?";
constexpr std::string_view kSelectPartyHost = "SELECT host_user_id FROM group_parties WHERE id = ? LIMIT 1";
constexpr std::string_view kSelectEligible =
    "SELECT user_id, score, vpn_ip FROM mm_host_candidates WHERE match_id = ? AND score > ?";
// The last two conditions repeat the check made when the match was read. Of two calls that both
// saw a pending match, the second finds the host set and changes no row.
constexpr std::string_view kClaimMatch =
    "UPDATE mm_team_match SET host_user_id = ?, host_score = ?, host_vpn_ip = ?, status = 'spawning' WHERE id = ? "
    "AND host_user_id IS NULL AND status = 'pending'";
// One update sets the winner's flag to 1 and that of the other eligible players to 0; rows at or
// below the threshold are not touched.
constexpr std::string_view kMarkElected =
    "UPDATE mm_host_candidates SET elected = (user_id = ?) WHERE match_id = ? AND score > ?";

// Here the elapsed time is held at 0 or more because it is shown to the client; the election query
// keeps the raw difference.
constexpr std::string_view kSelectMatchState =
    "SELECT host_user_id, host_score, host_vpn_ip, GREATEST(0, CAST(UNIX_TIMESTAMP() AS SIGNED) - "
    "CAST(UNIX_TIMESTAMP(started_at) AS SIGNED)) AS elapsed FROM mm_team_match WHERE id = ?";
constexpr std::string_view kSpawnRequestEvent = "mm_match_spawn_request";

struct Candidate {
    std::int32_t user_id = 0;
    std::int32_t score = 0;
    std::optional<std::string> vpn_ip;
};

// Higher score first; at equal scores the host of team A's party, then the
// lower user id. The answer does not depend on the order rows arrive in.
bool better_candidate(const Candidate& l, const Candidate& r, const std::optional<std::int32_t>& party_a_host) {
    // With users 7 and 9 both at 300 points, 9 wins if it hosts team A's party, otherwise 7 does.
    // When that host is unknown, both flags are false and the lower id decides.
    if (l.score != r.score) return l.score > r.score;
    const bool l_host = party_a_host && l.user_id == *party_a_host;
    const bool r_host = party_a_host && r.user_id == *party_a_host;
    if (l_host != r_host) return l_host;
    return l.user_id < r.user_id;
}

std::int64_t count_rows(Ctx& ctx, std::string_view label, std::string_view sql, std::int64_t match_id) {
    return db_step(label, [&] {
        const auto row = ctx.db().query_one(sql, match_id);
        return row ? row->i64(0) : 0;
    });
}

// A player's probe: the token, the match, then what it measured.
struct SelfProbeArgs {
    SessionToken token;
    std::int64_t match_id = 0;
    HostProbe probe;
};
constexpr std::string_view record_name(const SelfProbeArgs*) {
    return "SelfProbeArgs";
}
// The probe is a nested struct in memory, but its fields sit beside the token and match id in the
// sent object.
template <typename V, typename R>
requires same_record<R, SelfProbeArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("matchId", r.match_id);
    v.field("vpnIp", r.probe.vpn_ip);
    v.field("vpnIface", r.probe.vpn_iface);
    v.field("pingMsAvg", r.probe.ping_ms_avg);
    v.field("packetLossPct", r.probe.packet_loss_pct);
    v.field("uptimeSec", r.probe.uptime_sec);
}

struct ElectionStatusArgs {
    SessionToken token;
    std::int64_t match_id = 0;
};
constexpr std::string_view record_name(const ElectionStatusArgs*) {
    return "ElectionStatusArgs";
}
template <typename V, typename R>
requires same_record<R, ElectionStatusArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("matchId", r.match_id);
}

HostElectionReply mm_host_self_probe(Ctx& ctx, const Caller& me, const SelfProbeArgs& r) {
    const auto match_id = r.match_id;
    const auto& probe = r.probe;
    const auto caller = me.user_id;
    require_team_match_id(match_id);
    ctx.require_db();
    ensure_mm_team_tables(ctx);
    const auto membership = db_step("SELECT membership", [&] {
        const auto row = ctx.db().query_one(kCountMembership, match_id, caller);
        return row ? row->i64(0) : 0;
    });
    // Membership is settled before the write, since the number of stored probes decides when
    // everyone has answered.
    if (membership == 0) fail(kNotMatchMember);
    db_step("UPSERT mm_host_candidates", [&] {
        ctx.db().exec(kUpsertCandidate, match_id, caller, probe.vpn_ip, probe.vpn_iface, probe.ping_ms_avg,
                      probe.packet_loss_pct, probe.uptime_sec, host_score(probe));
    });
    // The caller's own probe is already stored and counts here, so the last member to report
    // triggers the election. The time-out is ignored on this path.
    if (auto request = elect_match_host(ctx, match_id, ElectionTimeout::Ignored)) emit_spawn_request(ctx, *request);
    return host_election_state(ctx, match_id);
}

HostElectionReply mm_host_election_status(Ctx& ctx, const Caller&, const ElectionStatusArgs& r) {
    const auto match_id = r.match_id;
    require_team_match_id(match_id);
    ctx.require_db();
    ensure_mm_team_tables(ctx);
    // Polling the status is what moves a match on when some members never send a probe. An unknown
    // match elects nobody here and then fails in host_election_state.
    if (auto request = elect_match_host(ctx, match_id, ElectionTimeout::Allowed)) emit_spawn_request(ctx, *request);
    return host_election_state(ctx, match_id);
}

}  // namespace

void require_team_match_id(std::int64_t match_id) {
    if (match_id < 1) fail("match_id invalide");
}

// The total lies between -1000 and 360. With a VPN, a ping of 45 ms, two hours of uptime and 2 %
// loss it is 100 + 155 + 60 - 20 = 295. Either a non-empty address or a non-empty interface name
// counts as having a VPN.
std::int32_t host_score(const HostProbe& probe) {
    const bool has_vpn = (probe.vpn_ip && !probe.vpn_ip->empty()) || (probe.vpn_iface && !probe.vpn_iface->empty());
    const std::int32_t vpn_term = has_vpn ? 100 : 0;
    const std::int32_t ping = std::max(probe.ping_ms_avg, 0);
    const std::int32_t ping_term = ping < 200 ? 200 - ping : 0;
    const std::int64_t uptime = std::max<std::int64_t>(probe.uptime_sec, 0);
    // One point per full minute, up to 60. The minimum is taken in 64 bits, so a huge uptime
    // cannot overflow the narrowing cast.
    const auto uptime_term = static_cast<std::int32_t>(std::min<std::int64_t>(uptime / 60, 60));
    const std::int32_t loss = std::clamp(probe.packet_loss_pct, 0, 100);
    return vpn_term + ping_term + uptime_term - 10 * loss;
}

std::optional<SpawnRequest> elect_match_host(Ctx& ctx, std::int64_t match_id, ElectionTimeout timeout) {
    const auto match =
        db_step("SELECT match for elect", [&] { return ctx.db().query_one(kSelectMatchForElection, match_id); });
    if (!match) return std::nullopt;
    // Ends early for a match that has a host or has left 'pending', which makes repeated polling
    // cheap.
    if (opt_i32_or_none(*match, "host_user_id") || str_or(*match, "status") != "pending") return std::nullopt;

    const auto expected = count_rows(ctx, "COUNT expected probes", kCountExpected, match_id);
    const auto received = count_rows(ctx, "COUNT received probes", kCountReceived, match_id);
    const auto elapsed = i64_or(*match, "elapsed");
    // A match without members has nothing to wait for, so an expected count of 0 must not pass as
    // complete.
    const bool all_probed = expected > 0 && received >= expected;
    // Time alone is not enough: at least one probe must have arrived.
    const bool timed_out = timeout == ElectionTimeout::Allowed && elapsed >= kHostElectionTimeoutSecs && received > 0;
    if (!all_probed && !timed_out) return std::nullopt;

    const auto party_a = i64_or(*match, "team_a_party_id");
    // Used solely to break ties, so a party that is not found leaves it empty and the election
    // continues.
    const auto party_a_host = db_step("SELECT party_a host", [&] {
        const auto row = ctx.db().query_one(kSelectPartyHost, party_a);
        return row ? opt_i32_or_none(*row, "host_user_id") : std::nullopt;
    });
    const auto rows =
        db_step("SELECT candidates", [&] { return ctx.db().query(kSelectEligible, match_id, kHostEligibleAbove); });
    std::optional<Candidate> best;
    for (const auto& row : rows) {
        Candidate c{i32_or(row, "user_id"), i32_or(row, "score"), opt_str_or_none(row, "vpn_ip")};
        if (!best || better_candidate(c, *best, party_a_host)) best = std::move(c);
    }
    // When no score is above the threshold the match stays pending, and a later call can elect
    // after better probes arrive.
    if (!best) return std::nullopt;

    // The claim and the flags commit together: a failure after the claim
    // leaves neither, and only the call that made the claim goes on.
    auto tx = db_step("tx begin", [&] { return ctx.db().begin(); });
    const auto claim = db_step(
        "UPDATE match host", [&] { return tx->exec(kClaimMatch, best->user_id, best->score, best->vpn_ip, match_id); });
    // Another call took the match since it was read. Returning nothing here keeps the spawn
    // request to the call that made the claim.
    if (claim.affected_rows != 1) return std::nullopt;
    db_step("UPDATE candidates elected", [&] { tx->exec(kMarkElected, best->user_id, match_id, kHostEligibleAbove); });
    db_step("tx commit", [&] { tx.commit(); });

    // Built after the commit, so a request never announces a host whose claim was rolled back.
    SpawnRequest request;
    request.match_id = match_id;
    request.host_user_id = best->user_id;
    request.game_slug = str_or(*match, "game_slug");
    request.mode = str_or(*match, "mode");
    request.team_a_party_id = party_a;
    request.team_b_party_id = i64_or(*match, "team_b_party_id");
    request.host_vpn_ip = best->vpn_ip;
    return request;
}

// The election is already committed at this point, so a failed emit is logged and the command
// still answers with the elected host.
void emit_spawn_request(Ctx& ctx, const SpawnRequest& request) {
    best_effort(kLog, "emit mm_match_spawn_request", [&] { ctx.emit(kSpawnRequestEvent, request.to_json()); });
}

HostElectionReply host_election_state(Ctx& ctx, std::int64_t match_id) {
    const auto match = db_step("SELECT match status", [&] { return ctx.db().query_one(kSelectMatchState, match_id); });
    if (!match) fail(kTeamMatchNotFound);
    const auto expected = count_rows(ctx, "COUNT expected", kCountExpected, match_id);
    HostElectionStatus state;
    state.match_id = match_id;
    state.expected_probes = static_cast<std::int32_t>(expected);
    state.elapsed_secs = i64_or(*match, "elapsed");
    // These three come from the match row, which the claim fills in one update, so they appear
    // together once a host is chosen.
    state.elected_user_id = opt_i32_or_none(*match, "host_user_id");
    state.elected_score = opt_i32_or_none(*match, "host_score");
    state.elected_vpn_ip = opt_str_or_none(*match, "host_vpn_ip");
    state.candidates = host_candidates_of(
        db_step("SELECT candidates list", [&] { return ctx.db().query(kSelectHostCandidates, match_id); }));
    return state.reply();
}

const ModuleDescriptor& mm_host_election_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "mm_host_self_probe", .fn = bind<mm_host_self_probe>(), .needs = Needs::Session},
        {.name = "mm_host_election_status", .fn = bind<mm_host_election_status>(), .needs = Needs::Session},
    };
    static constexpr ModuleDescriptor kModule{"mm_host_election", kCommands};
    return kModule;
}

}  // namespace qzn
