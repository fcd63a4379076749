#pragma once
// The records team matchmaking answers: a team match with its members and
// vote steps, history summaries, queue entries, a party's agreement state,
// the state of a match's server hand-off, the server request sent to an
// elected host, and the host election with its candidates. Rows are read
// tolerantly: a missing, NULL or odd column gives the field's default and
// never rejects the row. Every record is written with its keys in a fixed
// order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db.hpp"
#include "core/json.hpp"
#include "core/records.hpp"

namespace qzn {

// Timestamps leave the database as "2024-05-01T20:15:00Z" texts.

// One team match by id.
inline constexpr std::string_view kSelectTeamMatch =
    "SELECT id, game_slug, mode, team_a_party_id, team_b_party_id, team_a_avg_rating, team_b_avg_rating, "
    "host_user_id, host_score, host_vpn_ip, dedicated_container_id, selected_map, selected_mode, status, "
    "winner_team, DATE_FORMAT(started_at, '%Y-%m-%dT%H:%i:%sZ') AS started_ts, DATE_FORMAT(ended_at, "
    "'%Y-%m-%dT%H:%i:%sZ') AS ended_ts FROM mm_team_match WHERE id = ? LIMIT 1";

// A match's players, team A first, then by user id.
inline constexpr std::string_view kSelectTeamMatchMembers =
    "SELECT m.match_id, m.user_id, m.team, m.rating_before, m.rating_after, m.result, m.kills, m.deaths, m.score, "
    "(SELECT u.username FROM users u WHERE u.id = m.user_id LIMIT 1) AS pseudo FROM mm_team_match_members m "
    "WHERE m.match_id = ? ORDER BY m.team ASC, m.user_id ASC";

// A match's vote steps in order.
inline constexpr std::string_view kSelectVoteActions =
    "SELECT match_id, step, team, action, target, by_user_id, DATE_FORMAT(acted_at, '%Y-%m-%dT%H:%i:%sZ') AS ts FROM "
    "mm_vote_actions WHERE match_id = ? ORDER BY step ASC";

// The columns of a history summary of match `m`; the history adds its
// conditions, order and limit.
inline constexpr std::string_view kTeamMatchSummaryColumns =
    "m.id, m.game_slug, m.mode, m.team_a_party_id, m.team_b_party_id, m.team_a_avg_rating, m.team_b_avg_rating, "
    "m.status, m.winner_team, DATE_FORMAT(m.started_at, '%Y-%m-%dT%H:%i:%sZ') AS started_ts, DATE_FORMAT(m.ended_at, "
    "'%Y-%m-%dT%H:%i:%sZ') AS ended_ts";

// The columns of a queue entry `q` with its party's title and host.
inline constexpr std::string_view kTeamQueueEntryColumns =
    "q.id, q.party_id, q.group_id, q.game_slug, q.mode, q.team_size, q.avg_rating_at_join, q.status, q.match_id, "
    "DATE_FORMAT(q.joined_at, '%Y-%m-%dT%H:%i:%sZ') AS ts, "
    "(SELECT p.title FROM group_parties p WHERE p.id = q.party_id LIMIT 1) AS party_title, "
    "(SELECT p.host_user_id FROM group_parties p WHERE p.id = q.party_id LIMIT 1) AS party_host";

// A match's probes, best score first, then lowest user id.
inline constexpr std::string_view kSelectHostCandidates =
    "SELECT c.match_id, c.user_id, c.vpn_ip, c.vpn_iface, c.ping_ms_avg, c.packet_loss_pct, c.uptime_sec, c.score, "
    "c.elected, (SELECT u.username FROM users u WHERE u.id = c.user_id LIMIT 1) AS pseudo FROM mm_host_candidates c "
    "WHERE c.match_id = ? ORDER BY c.score DESC, c.user_id ASC";

// The hand-off state read back after a confirm or a cancel.
inline constexpr std::string_view kSelectSpawnState =
    "SELECT status, dedicated_container_id, host_vpn_ip FROM mm_team_match WHERE id = ? LIMIT 1";

// A player of a team match.
struct TeamMatchMember {
    std::int64_t match_id = 0;
    std::int32_t user_id = 0;
    std::string team;
    std::int32_t rating_before = 1500;
    std::optional<std::int32_t> rating_after;
    std::optional<std::string> result;
    std::optional<std::int32_t> kills;
    std::optional<std::int32_t> deaths;
    std::optional<std::int32_t> score;
    std::optional<std::string> pseudo;
};
constexpr std::string_view record_name(const TeamMatchMember*) {
    return "TeamMatchMember";
}
template <typename V, typename R>
requires same_record<R, TeamMatchMember>
void visit(V& v, R& r) {
    v.field("match_id", r.match_id);
    v.field("user_id", r.user_id);
    v.field("team", r.team);
    v.field("rating_before", r.rating_before);
    v.field("rating_after", r.rating_after);
    v.field("result", r.result);
    v.field("kills", r.kills);
    v.field("deaths", r.deaths);
    v.field("score", r.score);
    v.field("pseudo", r.pseudo);
}

// One step of a match's map vote.
struct VoteAction {
    std::int64_t match_id = 0;
    std::int32_t step = 0;
    std::string team;
    std::string action;
    std::string target;
    std::int32_t by_user_id = 0;
    std::string acted_at;  // "2026-12-19T20:15:00Z", empty when unreadable

    json to_json() const;
};
constexpr std::string_view record_name(const VoteAction*) {
    return "VoteAction";
}
template <typename V, typename R>
requires same_record<R, VoteAction>
void visit(V& v, R& r) {
    v.field("match_id", r.match_id);
    v.field("step", r.step);
    v.field("team", r.team);
    v.field("action", r.action);
    v.field("target", r.target);
    v.field("by_user_id", r.by_user_id);
    v.field("acted_at", r.acted_at);
}

// A team match with its players and its vote steps.
struct TeamMatch {
    std::int64_t id = 0;
    std::string game_slug;
    std::string mode;
    std::int64_t team_a_party_id = 0;
    std::int64_t team_b_party_id = 0;
    std::int32_t team_a_avg_rating = 1500;
    std::int32_t team_b_avg_rating = 1500;
    std::optional<std::int32_t> host_user_id;
    std::optional<std::int32_t> host_score;
    std::optional<std::string> host_vpn_ip;
    std::optional<std::string> dedicated_container_id;
    std::optional<std::string> selected_map;
    std::optional<std::string> selected_mode;
    std::string status;
    std::optional<std::string> winner_team;
    std::string started_at;
    std::optional<std::string> ended_at;
    std::vector<TeamMatchMember> members;
    std::vector<VoteAction> votes;
};
constexpr std::string_view record_name(const TeamMatch*) {
    return "TeamMatch";
}
template <typename V, typename R>
requires same_record<R, TeamMatch>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("game_slug", r.game_slug);
    v.field("mode", r.mode);
    v.field("team_a_party_id", r.team_a_party_id);
    v.field("team_b_party_id", r.team_b_party_id);
    v.field("team_a_avg_rating", r.team_a_avg_rating);
    v.field("team_b_avg_rating", r.team_b_avg_rating);
    v.field("host_user_id", r.host_user_id);
    v.field("host_score", r.host_score);
    v.field("host_vpn_ip", r.host_vpn_ip);
    v.field("dedicated_container_id", r.dedicated_container_id);
    v.field("selected_map", r.selected_map);
    v.field("selected_mode", r.selected_mode);
    v.field("status", r.status);
    v.field("winner_team", r.winner_team);
    v.field("started_at", r.started_at);
    v.field("ended_at", r.ended_at);
    v.field("members", r.members);
    v.field("votes", r.votes);
}

// A line of the team match history.
struct TeamMatchSummary {
    std::int64_t match_id = 0;
    std::string game_slug;
    std::string mode;
    std::int64_t team_a_party_id = 0;
    std::int64_t team_b_party_id = 0;
    std::int32_t team_a_avg_rating = 1500;
    std::int32_t team_b_avg_rating = 1500;
    std::string status;
    std::optional<std::string> winner_team;
    std::string started_at;
    std::optional<std::string> ended_at;
};
constexpr std::string_view record_name(const TeamMatchSummary*) {
    return "TeamMatchSummary";
}
template <typename V, typename R>
requires same_record<R, TeamMatchSummary>
void visit(V& v, R& r) {
    v.field("match_id", r.match_id);
    v.field("game_slug", r.game_slug);
    v.field("mode", r.mode);
    v.field("team_a_party_id", r.team_a_party_id);
    v.field("team_b_party_id", r.team_b_party_id);
    v.field("team_a_avg_rating", r.team_a_avg_rating);
    v.field("team_b_avg_rating", r.team_b_avg_rating);
    v.field("status", r.status);
    v.field("winner_team", r.winner_team);
    v.field("started_at", r.started_at);
    v.field("ended_at", r.ended_at);
}

// A party waiting in (or taken from) the team queue.
struct TeamQueueEntry {
    std::int64_t id = 0;
    std::int64_t party_id = 0;
    std::string group_id;
    std::string game_slug;
    std::string mode;
    std::int32_t team_size = 1;
    std::int32_t avg_rating_at_join = 1500;
    std::string status;
    std::string joined_at;
    std::optional<std::int64_t> match_id;
    std::optional<std::string> party_title;
    std::optional<std::int32_t> party_host_user_id;
};
constexpr std::string_view record_name(const TeamQueueEntry*) {
    return "TeamQueueEntry";
}
template <typename V, typename R>
requires same_record<R, TeamQueueEntry>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("party_id", r.party_id);
    v.field("group_id", r.group_id);
    v.field("game_slug", r.game_slug);
    v.field("mode", r.mode);
    v.field("team_size", r.team_size);
    v.field("avg_rating_at_join", r.avg_rating_at_join);
    v.field("status", r.status);
    v.field("joined_at", r.joined_at);
    v.field("match_id", r.match_id);
    v.field("party_title", r.party_title);
    v.field("party_host_user_id", r.party_host_user_id);
}

// One record per row, in row order.
TeamMatchMember team_match_member_of(const db::Row& row);
std::vector<TeamMatchMember> team_match_members_of(const db::Rows& rows);
VoteAction vote_action_of(const db::Row& row);
std::vector<VoteAction> vote_actions_of(const db::Rows& rows);
TeamMatchSummary team_match_summary_of(const db::Row& row);
std::vector<TeamMatchSummary> team_match_summaries_of(const db::Rows& rows);
TeamQueueEntry team_queue_entry_of(const db::Row& row);
std::vector<TeamQueueEntry> team_queue_entries_of(const db::Rows& rows);
// `TeamMatch` from its row and the already read member and vote lists.
TeamMatch team_match_of(const db::Row& row, std::vector<TeamMatchMember> members, std::vector<VoteAction> votes);

// The same records as JSON values.
json read_team_match(const db::Row& row, json members, json votes);
json read_team_match_member(const db::Row& row);
json read_team_match_members(const db::Rows& rows);
json read_vote_action(const db::Row& row);
json read_vote_actions(const db::Rows& rows);
json read_team_match_summary(const db::Row& row);
json read_team_match_summaries(const db::Rows& rows);
json read_team_queue_entry(const db::Row& row);
json read_team_queue_entries(const db::Rows& rows);
// A player's probe to host a match.
struct HostCandidate {
    std::int64_t match_id = 0;
    std::int32_t user_id = 0;
    std::optional<std::string> vpn_ip;
    std::optional<std::string> vpn_iface;
    std::optional<std::int32_t> ping_ms_avg;
    std::optional<std::int32_t> packet_loss_pct;
    std::optional<std::int64_t> uptime_sec;
    std::int32_t score = 0;
    bool elected = false;
    std::optional<std::string> pseudo;
};
constexpr std::string_view record_name(const HostCandidate*) {
    return "HostCandidate";
}
template <typename V, typename R>
requires same_record<R, HostCandidate>
void visit(V& v, R& r) {
    v.field("match_id", r.match_id);
    v.field("user_id", r.user_id);
    v.field("vpn_ip", r.vpn_ip);
    v.field("vpn_iface", r.vpn_iface);
    v.field("ping_ms_avg", r.ping_ms_avg);
    v.field("packet_loss_pct", r.packet_loss_pct);
    v.field("uptime_sec", r.uptime_sec);
    v.field("score", r.score);
    v.field("elected", r.elected);
    v.field("pseudo", r.pseudo);
}

// One record per row, in row order (and as JSON values).
HostCandidate host_candidate_of(const db::Row& row);
std::vector<HostCandidate> host_candidates_of(const db::Rows& rows);
json read_host_candidate(const db::Row& row);
json read_host_candidates(const db::Rows& rows);

// A party's agreement to team matchmaking.
struct OptInState {
    std::int64_t party_id = 0;
    std::int32_t team_size = 0;            // current members
    std::vector<std::int32_t> member_ids;  // ascending
    std::vector<std::int32_t> opted_in;    // every agreement row, ascending; former members included
    bool all_opted = false;                // at least one member, and every member agreed

    // Built from the two ascending lists.
    static OptInState from(std::int64_t party_id, std::vector<std::int32_t> members,
                           std::vector<std::int32_t> agreements);
    json to_json() const;
};
constexpr std::string_view record_name(const OptInState*) {
    return "OptInState";
}
template <typename V, typename R>
requires same_record<R, OptInState>
void visit(V& v, R& r) {
    v.field("party_id", r.party_id);
    v.field("team_size", r.team_size);
    v.field("member_ids", r.member_ids);
    v.field("opted_in", r.opted_in);
    v.field("all_opted", r.all_opted);
}

// A match after its host confirmed or gave up the server.
struct SpawnState {
    std::int64_t match_id = 0;
    std::string status;
    std::optional<std::string> dedicated_container_id;
    std::optional<std::string> host_vpn_ip;

    // From a row of `kSelectSpawnState`.
    static SpawnState from_row(std::int64_t match_id, const db::Row& row);
    json to_json() const;
};
constexpr std::string_view record_name(const SpawnState*) {
    return "SpawnState";
}
template <typename V, typename R>
requires same_record<R, SpawnState>
void visit(V& v, R& r) {
    v.field("match_id", r.match_id);
    v.field("status", r.status);
    v.field("dedicated_container_id", r.dedicated_container_id);
    v.field("host_vpn_ip", r.host_vpn_ip);
}

// The "mm_match_spawn_request" payload: the elected host is asked to start
// the game server.
struct SpawnRequest {
    std::int64_t match_id = 0;
    std::int32_t host_user_id = 0;
    std::string game_slug;
    std::string mode;
    std::int64_t team_a_party_id = 0;
    std::int64_t team_b_party_id = 0;
    std::optional<std::string> host_vpn_ip;

    json to_json() const;
};

// The election's time-out, in seconds since the match was made.
inline constexpr std::int64_t kHostElectionTimeoutSecs = 30;

// The progress of a match's host election, as the commands answer it.
struct HostElectionReply {
    std::int64_t match_id = 0;
    std::string status;
    std::int32_t probes_received = 0;
    std::int32_t expected_probes = 0;
    std::int64_t elapsed_secs = 0;
    std::int64_t timeout_secs = kHostElectionTimeoutSecs;
    std::optional<std::int32_t> elected_user_id;
    std::optional<std::int32_t> elected_score;
    std::optional<std::string> elected_vpn_ip;
    std::vector<HostCandidate> candidates;
};
constexpr std::string_view record_name(const HostElectionReply*) {
    return "HostElectionReply";
}
template <typename V, typename R>
requires same_record<R, HostElectionReply>
void visit(V& v, R& r) {
    v.field("match_id", r.match_id);
    v.field("status", r.status);
    v.field("probes_received", r.probes_received);
    v.field("expected_probes", r.expected_probes);
    v.field("elapsed_secs", r.elapsed_secs);
    v.field("timeout_secs", r.timeout_secs);
    v.field("elected_user_id", r.elected_user_id);
    v.field("elected_score", r.elected_score);
    v.field("elected_vpn_ip", r.elected_vpn_ip);
    v.field("candidates", r.candidates);
}

// The progress of a match's host election.
struct HostElectionStatus {
    std::int64_t match_id = 0;
    std::int32_t expected_probes = 0;
    std::int64_t elapsed_secs = 0;  // never negative
    std::optional<std::int32_t> elected_user_id;
    std::optional<std::int32_t> elected_score;
    std::optional<std::string> elected_vpn_ip;
    std::vector<HostCandidate> candidates;  // in query order

    // "elected" once the match has a host (even without probes), else
    // "no_candidates" without probes, else "probing".
    std::string status() const;
    HostElectionReply reply() const;
    json to_json() const;
};

}  // namespace qzn
