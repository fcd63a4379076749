/*
 * Turns database rows into the team matchmaking records and those records into JSON. The functions
 * ending in "_of" build typed records by column name, and the "read_" functions pass these through
 * record_value, so the typed and the JSON form share one column mapping. List versions apply the
 * single-row reader to each row and keep the order of the query. The state types at the end also
 * derive values, such as whether everyone agreed or how far a host election has come.
 */
#include "competition/mm_team_records.hpp"

#include <algorithm>
#include <utility>

#include "core/db_steps.hpp"

namespace qzn {

namespace {

// Stands in when a rating column gives no value, so a record always carries a number there.
constexpr std::int32_t kDefaultRating = 1500;

// The element type is whatever the reader returns, so one template serves every record type. No
// rows give an empty vector.
template <typename Reader>
auto each_of(const db::Rows& rows, Reader read) {
    std::vector<decltype(read(std::declval<const db::Row&>()))> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(read(row));
    return out;
}

template <typename Reader>
json read_each(const db::Rows& rows, Reader read) {
    json out = json::array();
    for (const auto& row : rows) out.push_back(read(row));
    return out;
}

json optional_json(const std::optional<std::string>& value) {
    // An unset value becomes an explicit null, so the key stays present in the output.
    return value ? json(*value) : json(nullptr);
}

}  // namespace

// Members and votes live in other result sets, so the caller reads them and passes them in; they
// are moved into the record. The initialisers go by position and must follow the field order of
// TeamMatch: swapping two of the same type, such as the party ids, would still compile.
TeamMatch team_match_of(const db::Row& row, std::vector<TeamMatchMember> members, std::vector<VoteAction> votes) {
    return TeamMatch{i64_or(row, "id"),
                     str_or(row, "game_slug"),
                     str_or(row, "mode"),
                     i64_or(row, "team_a_party_id"),
                     i64_or(row, "team_b_party_id"),
                     i32_or(row, "team_a_avg_rating", kDefaultRating),
                     i32_or(row, "team_b_avg_rating", kDefaultRating),
                     opt_i32_or_none(row, "host_user_id"),
                     opt_i32_or_none(row, "host_score"),
                     opt_str_or_none(row, "host_vpn_ip"),
                     opt_str_or_none(row, "dedicated_container_id"),
                     opt_str_or_none(row, "selected_map"),
                     opt_str_or_none(row, "selected_mode"),
                     str_or(row, "status", "pending"),
                     opt_str_or_none(row, "winner_team"),
                     str_or(row, "started_ts"),
                     opt_str_or_none(row, "ended_ts"),
                     std::move(members),
                     std::move(votes)};
}

// Only rating_before has a numeric fallback. The rating afterwards, the result and the kill, death
// and score figures stay unset when the row has none, which keeps "not recorded" apart from a real
// 0.
TeamMatchMember team_match_member_of(const db::Row& row) {
    return TeamMatchMember{i64_or(row, "match_id"),
                           i32_or(row, "user_id"),
                           str_or(row, "team"),
                           i32_or(row, "rating_before", kDefaultRating),
                           opt_i32_or_none(row, "rating_after"),
                           opt_str_or_none(row, "result"),
                           opt_i32_or_none(row, "kills"),
                           opt_i32_or_none(row, "deaths"),
                           opt_i32_or_none(row, "score"),
                           opt_str_or_none(row, "pseudo")};
}

std::vector<TeamMatchMember> team_match_members_of(const db::Rows& rows) {
    return each_of(rows, team_match_member_of);
}

VoteAction vote_action_of(const db::Row& row) {
    return VoteAction{i64_or(row, "match_id"), i32_or(row, "step"),       str_or(row, "team"), str_or(row, "action"),
                      str_or(row, "target"),   i32_or(row, "by_user_id"), str_or(row, "ts")};
}

std::vector<VoteAction> vote_actions_of(const db::Rows& rows) {
    return each_of(rows, vote_action_of);
}

// Takes no members or votes, so a list of matches needs a single query. Unlike team_match_of, it
// does not replace an absent status with "pending".
TeamMatchSummary team_match_summary_of(const db::Row& row) {
    return TeamMatchSummary{i64_or(row, "id"),
                            str_or(row, "game_slug"),
                            str_or(row, "mode"),
                            i64_or(row, "team_a_party_id"),
                            i64_or(row, "team_b_party_id"),
                            i32_or(row, "team_a_avg_rating", kDefaultRating),
                            i32_or(row, "team_b_avg_rating", kDefaultRating),
                            str_or(row, "status"),
                            opt_str_or_none(row, "winner_team"),
                            str_or(row, "started_ts"),
                            opt_str_or_none(row, "ended_ts")};
}

std::vector<TeamMatchSummary> team_match_summaries_of(const db::Rows& rows) {
    return each_of(rows, team_match_summary_of);
}

// An absent status reads as "waiting" and an absent team size as 1. Match id, party title and
// party host are optional, so queries that do not supply them can use this reader too.
TeamQueueEntry team_queue_entry_of(const db::Row& row) {
    return TeamQueueEntry{i64_or(row, "id"),
                          i64_or(row, "party_id"),
                          str_or(row, "group_id"),
                          str_or(row, "game_slug"),
                          str_or(row, "mode"),
                          i32_or(row, "team_size", 1),
                          i32_or(row, "avg_rating_at_join", kDefaultRating),
                          str_or(row, "status", "waiting"),
                          str_or(row, "ts"),
                          opt_i64_or_none(row, "match_id"),
                          opt_str_or_none(row, "party_title"),
                          opt_i32_or_none(row, "party_host")};
}

std::vector<TeamQueueEntry> team_queue_entries_of(const db::Rows& rows) {
    return each_of(rows, team_queue_entry_of);
}

json read_team_match(const db::Row& row, json members, json votes) {
    // The record is built with empty lists, and the two keys are then overwritten with JSON the
    // caller has already made. The keys must keep the record's field names, or the output would
    // hold both an empty list and the real one.
    auto out = record_value(team_match_of(row, {}, {}));
    out["members"] = std::move(members);
    out["votes"] = std::move(votes);
    return out;
}

json read_team_match_member(const db::Row& row) {
    return record_value(team_match_member_of(row));
}

json read_team_match_members(const db::Rows& rows) {
    // Converts to typed records first and serialises the whole vector, so an element has the same
    // shape as the result of read_team_match_member.
    return record_value(team_match_members_of(rows));
}

json read_vote_action(const db::Row& row) {
    return record_value(vote_action_of(row));
}

json read_vote_actions(const db::Rows& rows) {
    return record_value(vote_actions_of(rows));
}

json read_team_match_summary(const db::Row& row) {
    return record_value(team_match_summary_of(row));
}

json read_team_match_summaries(const db::Rows& rows) {
    return record_value(team_match_summaries_of(rows));
}

json read_team_queue_entry(const db::Row& row) {
    return record_value(team_queue_entry_of(row));
}

json read_team_queue_entries(const db::Rows& rows) {
    return record_value(team_queue_entries_of(rows));
}

json VoteAction::to_json() const {
    return record_value(*this);
}

// The address, interface and probe figures may be missing and then stay unset, so an unmeasured
// ping is not mistaken for 0 ms. Score and elected always have a value.
HostCandidate host_candidate_of(const db::Row& row) {
    return HostCandidate{i64_or(row, "match_id"),
                         i32_or(row, "user_id"),
                         opt_str_or_none(row, "vpn_ip"),
                         opt_str_or_none(row, "vpn_iface"),
                         opt_i32_or_none(row, "ping_ms_avg"),
                         opt_i32_or_none(row, "packet_loss_pct"),
                         opt_i64_or_none(row, "uptime_sec"),
                         i32_or(row, "score"),
                         bool_or(row, "elected"),
                         opt_str_or_none(row, "pseudo")};
}

std::vector<HostCandidate> host_candidates_of(const db::Rows& rows) {
    return each_of(rows, host_candidate_of);
}

json read_host_candidate(const db::Row& row) {
    return record_value(host_candidate_of(row));
}

json read_host_candidates(const db::Rows& rows) {
    return record_value(host_candidates_of(rows));
}

// Takes both lists by value and keeps them in the state. The team size is the party's present
// member count, not the size of a format.
OptInState OptInState::from(std::int64_t party_id, std::vector<std::int32_t> members,
                            std::vector<std::int32_t> agreements) {
    OptInState state;
    state.party_id = party_id;
    state.team_size = static_cast<std::int32_t>(members.size());
    // The emptiness test is needed because all_of is true for an empty range, which would report a
    // party without members as fully agreed. Members 4 and 8 with agreements 4, 8 and 15 give
    // true; the extra 15 stays in opted_in.
    state.all_opted = !members.empty() && std::all_of(members.begin(), members.end(), [&](std::int32_t id) {
        return std::find(agreements.begin(), agreements.end(), id) != agreements.end();
    });
    // The moves come last, since the size and the agreement check above still read both lists.
    state.member_ids = std::move(members);
    state.opted_in = std::move(agreements);
    return state;
}

json OptInState::to_json() const {
    return record_value(*this);
}

// The match id comes from the caller, so the row needs only the status, container and address
// columns.
SpawnState SpawnState::from_row(std::int64_t match_id, const db::Row& row) {
    SpawnState state;
    state.match_id = match_id;
    state.status = str_or(row, "status");
    state.dedicated_container_id = opt_str_or_none(row, "dedicated_container_id");
    state.host_vpn_ip = opt_str_or_none(row, "host_vpn_ip");
    return state;
}

json SpawnState::to_json() const {
    return record_value(*this);
}

// Built key by key rather than through record_value, so a field added to the struct appears in the
// output only once it is added here too.
json SpawnRequest::to_json() const {
    json out = json::object();
    out["match_id"] = match_id;
    out["host_user_id"] = host_user_id;
    out["game_slug"] = game_slug;
    out["mode"] = mode;
    out["team_a_party_id"] = team_a_party_id;
    out["team_b_party_id"] = team_b_party_id;
    out["host_vpn_ip"] = optional_json(host_vpn_ip);
    return out;
}

// The order of the tests is the rule: an elected host wins even when the candidate list is empty,
// and "probing" remains for candidates without a winner.
std::string HostElectionStatus::status() const {
    if (elected_user_id) return "elected";
    if (candidates.empty()) return "no_candidates";
    return "probing";
}

// Derives the status and the candidate count at the moment of the call, so they cannot drift from
// the list sent with them. With two candidates, nobody elected and elapsed_secs at -3, the reply
// says "probing", 2 candidates and 0 seconds elapsed.
HostElectionReply HostElectionStatus::reply() const {
    return HostElectionReply{match_id,
                             status(),
                             static_cast<std::int32_t>(candidates.size()),
                             expected_probes,
                             std::max<std::int64_t>(0, elapsed_secs),
                             kHostElectionTimeoutSecs,
                             elected_user_id,
                             elected_score,
                             elected_vpn_ip,
                             candidates};
}

json HostElectionStatus::to_json() const {
    // Goes through reply() so that the JSON carries the derived status and the clamped time
    // instead of the raw fields.
    return record_value(reply());
}

}  // namespace qzn
