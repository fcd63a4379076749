#include "competition/mm_team_records.hpp"

#include <algorithm>

#include "core/db_steps.hpp"

namespace qzn {

namespace {

constexpr std::int32_t kDefaultRating = 1500;

template <typename Reader>
json read_each(const db::Rows& rows, Reader read) {
    json out = json::array();
    for (const auto& row : rows) out.push_back(read(row));
    return out;
}

json optional_json(const std::optional<std::string>& value) {
    return value ? json(*value) : json(nullptr);
}

json optional_json(const std::optional<std::int32_t>& value) {
    return value ? json(*value) : json(nullptr);
}

}  // namespace

json read_team_match(const db::Row& row, json members, json votes) {
    json out = json::object();
    out["id"] = i64_or(row, "id");
    out["game_slug"] = str_or(row, "game_slug");
    out["mode"] = str_or(row, "mode");
    out["team_a_party_id"] = i64_or(row, "team_a_party_id");
    out["team_b_party_id"] = i64_or(row, "team_b_party_id");
    out["team_a_avg_rating"] = i32_or(row, "team_a_avg_rating", kDefaultRating);
    out["team_b_avg_rating"] = i32_or(row, "team_b_avg_rating", kDefaultRating);
    out["host_user_id"] = i32_or_null(row, "host_user_id");
    out["host_score"] = i32_or_null(row, "host_score");
    out["host_vpn_ip"] = text_or_null(row, "host_vpn_ip");
    out["dedicated_container_id"] = text_or_null(row, "dedicated_container_id");
    out["selected_map"] = text_or_null(row, "selected_map");
    out["selected_mode"] = text_or_null(row, "selected_mode");
    out["status"] = str_or(row, "status", "pending");
    out["winner_team"] = text_or_null(row, "winner_team");
    out["started_at"] = str_or(row, "started_ts");
    out["ended_at"] = text_or_null(row, "ended_ts");
    out["members"] = std::move(members);
    out["votes"] = std::move(votes);
    return out;
}

json read_team_match_member(const db::Row& row) {
    json out = json::object();
    out["match_id"] = i64_or(row, "match_id");
    out["user_id"] = i32_or(row, "user_id");
    out["team"] = str_or(row, "team");
    out["rating_before"] = i32_or(row, "rating_before", kDefaultRating);
    out["rating_after"] = i32_or_null(row, "rating_after");
    out["result"] = text_or_null(row, "result");
    out["kills"] = i32_or_null(row, "kills");
    out["deaths"] = i32_or_null(row, "deaths");
    out["score"] = i32_or_null(row, "score");
    out["pseudo"] = text_or_null(row, "pseudo");
    return out;
}

json read_team_match_members(const db::Rows& rows) {
    return read_each(rows, read_team_match_member);
}

json read_vote_action(const db::Row& row) {
    json out = json::object();
    out["match_id"] = i64_or(row, "match_id");
    out["step"] = i32_or(row, "step");
    out["team"] = str_or(row, "team");
    out["action"] = str_or(row, "action");
    out["target"] = str_or(row, "target");
    out["by_user_id"] = i32_or(row, "by_user_id");
    out["acted_at"] = str_or(row, "ts");
    return out;
}

json read_vote_actions(const db::Rows& rows) {
    return read_each(rows, read_vote_action);
}

json read_team_match_summary(const db::Row& row) {
    json out = json::object();
    out["match_id"] = i64_or(row, "id");
    out["game_slug"] = str_or(row, "game_slug");
    out["mode"] = str_or(row, "mode");
    out["team_a_party_id"] = i64_or(row, "team_a_party_id");
    out["team_b_party_id"] = i64_or(row, "team_b_party_id");
    out["team_a_avg_rating"] = i32_or(row, "team_a_avg_rating", kDefaultRating);
    out["team_b_avg_rating"] = i32_or(row, "team_b_avg_rating", kDefaultRating);
    out["status"] = str_or(row, "status");
    out["winner_team"] = text_or_null(row, "winner_team");
    out["started_at"] = str_or(row, "started_ts");
    out["ended_at"] = text_or_null(row, "ended_ts");
    return out;
}

json read_team_match_summaries(const db::Rows& rows) {
    return read_each(rows, read_team_match_summary);
}

json read_team_queue_entry(const db::Row& row) {
    json out = json::object();
    out["id"] = i64_or(row, "id");
    out["party_id"] = i64_or(row, "party_id");
    out["group_id"] = str_or(row, "group_id");
    out["game_slug"] = str_or(row, "game_slug");
    out["mode"] = str_or(row, "mode");
    out["team_size"] = i32_or(row, "team_size", 1);
    out["avg_rating_at_join"] = i32_or(row, "avg_rating_at_join", kDefaultRating);
    out["status"] = str_or(row, "status", "waiting");
    out["joined_at"] = str_or(row, "ts");
    out["match_id"] = i64_or_null(row, "match_id");
    out["party_title"] = text_or_null(row, "party_title");
    out["party_host_user_id"] = i32_or_null(row, "party_host");
    return out;
}

json read_team_queue_entries(const db::Rows& rows) {
    return read_each(rows, read_team_queue_entry);
}

json read_host_candidate(const db::Row& row) {
    json out = json::object();
    out["match_id"] = i64_or(row, "match_id");
    out["user_id"] = i32_or(row, "user_id");
    out["vpn_ip"] = text_or_null(row, "vpn_ip");
    out["vpn_iface"] = text_or_null(row, "vpn_iface");
    out["ping_ms_avg"] = i32_or_null(row, "ping_ms_avg");
    out["packet_loss_pct"] = i32_or_null(row, "packet_loss_pct");
    out["uptime_sec"] = i64_or_null(row, "uptime_sec");
    out["score"] = i32_or(row, "score");
    out["elected"] = bool_or(row, "elected");
    out["pseudo"] = text_or_null(row, "pseudo");
    return out;
}

json read_host_candidates(const db::Rows& rows) {
    return read_each(rows, read_host_candidate);
}

OptInState OptInState::from(std::int64_t party_id, std::vector<std::int32_t> members,
                            std::vector<std::int32_t> agreements) {
    OptInState state;
    state.party_id = party_id;
    state.team_size = static_cast<std::int32_t>(members.size());
    state.all_opted = !members.empty() && std::all_of(members.begin(), members.end(), [&](std::int32_t id) {
        return std::find(agreements.begin(), agreements.end(), id) != agreements.end();
    });
    state.member_ids = std::move(members);
    state.opted_in = std::move(agreements);
    return state;
}

json OptInState::to_json() const {
    json out = json::object();
    out["party_id"] = party_id;
    out["team_size"] = team_size;
    out["member_ids"] = member_ids;
    out["opted_in"] = opted_in;
    out["all_opted"] = all_opted;
    return out;
}

SpawnState SpawnState::from_row(std::int64_t match_id, const db::Row& row) {
    SpawnState state;
    state.match_id = match_id;
    state.status = str_or(row, "status");
    state.dedicated_container_id = opt_str_or_none(row, "dedicated_container_id");
    state.host_vpn_ip = opt_str_or_none(row, "host_vpn_ip");
    return state;
}

json SpawnState::to_json() const {
    json out = json::object();
    out["match_id"] = match_id;
    out["status"] = status;
    out["dedicated_container_id"] = optional_json(dedicated_container_id);
    out["host_vpn_ip"] = optional_json(host_vpn_ip);
    return out;
}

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

std::string HostElectionStatus::status() const {
    if (elected_user_id) return "elected";
    if (candidates.empty()) return "no_candidates";
    return "probing";
}

json HostElectionStatus::to_json() const {
    json out = json::object();
    out["match_id"] = match_id;
    out["status"] = status();
    out["probes_received"] = static_cast<std::int32_t>(candidates.size());
    out["expected_probes"] = expected_probes;
    out["elapsed_secs"] = std::max<std::int64_t>(0, elapsed_secs);
    out["timeout_secs"] = kHostElectionTimeoutSecs;
    out["elected_user_id"] = optional_json(elected_user_id);
    out["elected_score"] = optional_json(elected_score);
    out["elected_vpn_ip"] = optional_json(elected_vpn_ip);
    out["candidates"] = candidates;
    return out;
}

}  // namespace qzn
