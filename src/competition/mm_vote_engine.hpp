#pragma once
// The map-ban and mode vote of a team match in 'vote_in_progress'. The two
// captains ban six of the game's seven maps in turn (team A first); the map
// left becomes `selected_map`. Then the members vote a mode of the game's
// pool; the winner becomes `selected_mode` and the match goes 'running'.
// Every step is one row of `mm_vote_actions` (one row per step), and every
// view of the vote is derived again from that log and the two columns.
//
// Time rules: a ban turn lasts 30 s from the latest earlier step, the mode
// vote 60 s from the sixth ban. An idle turn is played by the engine with a
// map every client computes alike; an idle mode vote is closed with the votes
// cast so far (none: it waits). Every elapsed time is measured on the
// database's clock, so a client whose own clock is off never plays turns
// early or late for everyone.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "competition/mm_team_records.hpp"
#include "core/ctx.hpp"
#include "core/json.hpp"
#include "core/module.hpp"

namespace qzn {

inline constexpr std::int32_t kVoteBanCount = 6;
inline constexpr std::int64_t kVoteBanTurnSecs = 30;
inline constexpr std::int64_t kVoteModeSecs = 60;

// The ordered pools of a game slug (exact, case-sensitive); empty for a game
// without a pool.
const std::vector<std::string>& map_pool_for_game(std::string_view game_slug);
const std::vector<std::string>& mode_pool_for_game(std::string_view game_slug);

// The columns of the match the vote reads, with the database's current time.
struct VoteMatchHeader {
    std::string game_slug;
    std::string status;
    std::int64_t team_a_party_id = 0;
    std::int64_t team_b_party_id = 0;
    std::optional<std::string> selected_map;
    std::optional<std::string> selected_mode;
    std::int64_t now_ts = 0;  // Unix seconds by the database's clock
};

// One row of the log is a `VoteAction` (competition/mm_team_records.hpp).

// Fails with "Match introuvable" or "SELECT match header: {e}".
VoteMatchHeader load_vote_match_header(Ctx& ctx, std::int64_t match_id);
// In step order; fails with "SELECT vote actions: {e}".
std::vector<VoteAction> load_vote_actions(Ctx& ctx, std::int64_t match_id);

// Unix seconds of a proleptic Gregorian UTC date and time.
std::int64_t civil_to_unix_secs(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
                                std::int64_t minute, std::int64_t second);
// A field of 1 to 4 characters: digits, or '+' / '-' then digits.
std::optional<std::int64_t> parse_small_int(std::string_view field);
// `acted_at` in Unix seconds; `now` when the text is not the 20-character
// "YYYY-MM-DDTHH:MM:SSZ" form.
std::int64_t parse_iso_utc(std::string_view acted_at, std::int64_t now);
// "12|34" (and "12|34|56") gives 12 and 34; nothing without a bar or when
// either part is not a 32-bit integer.
std::optional<std::pair<std::int32_t, std::int32_t>> parse_captains(std::string_view target);
// Bans with steps 1 to 6.
std::int32_t count_done_bans(const std::vector<VoteAction>& actions);
// The latest acted time among the steps up to `step`; `now` when none.
std::int64_t last_action_time_upto(const std::vector<VoteAction>& actions, std::int32_t step, std::int64_t now);
// 1 to `max` bytes of ASCII letters, digits, '-' and '_'.
bool is_simple_slug(std::string_view text, std::size_t max);
// The "init" action of step 0, if any.
const VoteAction* find_init_action(const std::vector<VoteAction>& actions);
// The pool's maps, in pool order, that no ban names.
std::vector<std::string> maps_left(const std::vector<std::string>& pool, const std::vector<VoteAction>& actions);
// The map the engine bans for an idle turn `step` of the match: the same for
// every client that computes it.
std::string auto_ban_pick(std::int64_t match_id, std::int32_t step, const std::vector<std::string>& left);
// The winning mode: most votes, then most team-A votes, then the smallest
// name byte-wise; nothing without a vote.
std::optional<std::string> mode_vote_winner(const std::vector<VoteAction>& actions);

// A player's vote for the mode.
struct ModeVote {
    std::int32_t user_id = 0;
    std::string team;
    std::string mode;
};
constexpr std::string_view record_name(const ModeVote*) {
    return "ModeVote";
}
template <typename V, typename R>
requires same_record<R, ModeVote>
void visit(V& v, R& r) {
    v.field("user_id", r.user_id);
    v.field("team", r.team);
    v.field("mode", r.mode);
}

// Where a match's map and mode vote stands.
struct VoteState {
    std::int64_t match_id = 0;
    std::string game_slug;
    std::string phase;
    std::vector<std::string> map_pool;
    std::vector<std::string> mode_pool;
    std::optional<std::int32_t> captain_a;
    std::optional<std::int32_t> captain_b;
    std::optional<std::int32_t> active_captain;
    std::optional<std::string> active_team;
    std::int32_t current_step = 0;
    std::vector<std::string> banned_maps;
    std::optional<std::string> selected_map;
    std::vector<ModeVote> mode_votes;
    std::optional<std::string> selected_mode;
    std::int32_t countdown_secs = 0;
    std::int64_t action_timeout = kVoteBanTurnSecs;
    std::int64_t mode_timeout = kVoteModeSecs;
    std::vector<VoteAction> actions;
};
constexpr std::string_view record_name(const VoteState*) {
    return "VoteState";
}
template <typename V, typename R>
requires same_record<R, VoteState>
void visit(V& v, R& r) {
    v.field("match_id", r.match_id);
    v.field("game_slug", r.game_slug);
    v.field("phase", r.phase);
    v.field("map_pool", r.map_pool);
    v.field("mode_pool", r.mode_pool);
    v.field("captain_a", r.captain_a);
    v.field("captain_b", r.captain_b);
    v.field("active_captain", r.active_captain);
    v.field("active_team", r.active_team);
    v.field("current_step", r.current_step);
    v.field("banned_maps", r.banned_maps);
    v.field("selected_map", r.selected_map);
    v.field("mode_votes", r.mode_votes);
    v.field("selected_mode", r.selected_mode);
    v.field("countdown_secs", r.countdown_secs);
    v.field("action_timeout", r.action_timeout);
    v.field("mode_timeout", r.mode_timeout);
    v.field("actions", r.actions);
}

// `VoteState`, from the header (its clock too) and the log; reads nothing.
VoteState build_vote_state(const VoteMatchHeader& header, const std::vector<VoteAction>& actions);

// Writes the winner of the mode votes and starts the match, in one
// transaction; nothing without a vote. Fails with "UPDATE selected_mode: {e}"
// or "UPDATE match running: {e}".
void close_mode_vote(Ctx& ctx, std::int64_t match_id, const std::vector<VoteAction>& actions);

// Plays the overdue ban turn and closes an overdue mode vote of one match;
// nothing to do outside 'vote_in_progress' or once the mode is chosen.
// Fails with the readers' texts, "INSERT auto-ban: {e}",
// "UPDATE selected_map (auto): {e}" or the close's texts.
void resolve_vote_timeouts(Ctx& ctx, std::int64_t match_id);

// One pass over every match waiting for its vote; a failing match leaves a
// "[mm_vote tick] match {id}: {e}" line and the pass goes on.
void sweep_vote_timeouts(Ctx& ctx);

// The index the sweep's selection reads, once per process.
void ensure_vote_sweep_index(Ctx& ctx);

const ModuleDescriptor& mm_vote_engine_module();

}  // namespace qzn
