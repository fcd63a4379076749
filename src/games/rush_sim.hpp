#pragma once
// The energy race's rules: one seat's move, the step to a clock reading, the
// rendering for a seat, and the arithmetic of the rewards. Pure and
// deterministic: the callers pass the instant (read once per command, before
// the match lock); the rules take no lock, read no clock and touch no
// database. Fragment placements draw from the match's own generator.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "games/rush_records.hpp"

namespace qzn::rush {

inline constexpr Instant kMoveEvery = 130;
inline constexpr Instant kSpawnEvery = 750;
inline constexpr std::uint64_t kConfrontationFrom = 120;
inline constexpr std::uint64_t kOverloadFrom = 300;
inline constexpr std::uint64_t kRevealFrom = 390;

// Whole seconds from the match's start to `now` (0 before the start).
std::uint64_t rush_elapsed_secs(const RushMatch& match, Instant now);

// "collecte" below 120 s, "confrontation" below 300 s, else "surcharge".
std::string_view rush_phase_name(std::uint64_t elapsed_secs);

// Applies one seat's direction at `now`: "up", "down", "left" or "right"
// (exactly; any other text does nothing) moves the first connected player of
// that seat one cell within x 1..17, y 1..13 once 130 ms passed since its last
// move; it picks up the first fragment on the target, banks its load on a
// station (double at the centre), then, from 120 s, takes from every other
// connected carrier on the target half its load (at least 1). A refused input
// changes nothing. Nothing once the match is finished.
void rush_apply_input(RushMatch& match, std::int32_t seat, std::string_view dir, Instant now);

// Advances the timed rules to `now`: the overload station set from 300 s
// (fragments on its cells removed), one placement per 750 ms slot passed up
// to 2 × players + 6 fragments, and at 420 s the end and its winner (highest
// score, then carried, then the later seat; none when its score is 0).
// Nothing once the match is finished.
void rush_step(RushMatch& match, Instant now);

// The claim of a finished match, handed out once: the winner (maybe none) the
// first time, no claim afterwards and while the match runs.
RewardClaim rush_take_claim(RushMatch& match);

// The state record of the match for `viewer_seat` at `now`, without stepping;
// its room is the placeholder (id 0, empty code, host 0, "playing", "7min",
// not host, 0 members, 12 places), which the replies replace.
RushStateDTO rush_render(const RushMatch& match, std::int32_t viewer_seat, Instant now);

// Steps to `now`, takes the claim and renders for `viewer_seat`.
struct RushView {
    RushStateDTO state;
    RewardClaim claim;
};
RushView rush_view(RushMatch& match, std::int32_t viewer_seat, Instant now);

// Recomputes every player's `revealed` of a stored snapshot for
// `viewer_seat`; changes nothing else.
void rush_reveal_for_seat(RushStateDTO& state, std::int32_t viewer_seat);

// A player leaving the running match: every seat of `user_id` stops taking
// part (it keeps its place, score and load, and still counts for the cap and
// the winner). False when the match has no such player.
bool rush_disconnect(RushMatch& match, std::int32_t user_id);

// The match's players as the rewards read them, in seat order.
std::vector<FinalStanding> final_standings(const RushMatch& match);

// ---- rewards ----

inline constexpr std::int32_t kRewardMinPlayers = 3;
inline constexpr std::int32_t kMatchGemCap = 8;
inline constexpr std::int32_t kDayGemCap = 40;
inline constexpr std::int32_t kFirstWinBonus = 3;

// One player to pay for a match, in rank order. `amount` counts every bonus
// but the first-win-of-the-day one, which only the winner can get and which
// needs the ledger: rush_match_amount adds it and applies the match's cap.
struct RewardLine {
    std::int32_t rank = 0;  // 1 upwards
    std::int32_t seat = 0;
    std::int32_t user_id = 0;
    bool winner = false;      // reason "rush_win", else "rush_reward"
    std::int32_t amount = 0;  // before the first-win bonus and the cap of 8
    bool operator==(const RewardLine&) const = default;
};

// The players a finished match pays, in rank order (score then carried
// descending, equal ones in seat order): by rank 5, 3, 2, then 0; +1 for a
// score of 3 or more; +1 for the winner (`winner_seat`); +1 for the top taker
// (largest `stolen` above 0, the later seat on a tie). A disconnected player
// or a score of 0 or less uses up its rank and gets nothing; lines whose
// amount would stay 0 are left out. Fewer than 3 standings pay nobody.
std::vector<RewardLine> rush_reward_lines(const std::vector<FinalStanding>& standings,
                                          std::optional<std::int32_t> winner_seat);

// The match's amount of a line: the first-win bonus of 3 added for the winner
// when `no_win_today` (no "rush_win" ledger row of the player today), cut to
// at most 8.
std::int32_t rush_match_amount(const RewardLine& line, bool no_win_today);

// What may be granted of `amount` when the player already received `day_sum`
// rush gems today: at most 40 a day, never below 0.
std::int32_t rush_day_grant(std::int32_t amount, std::int64_t day_sum);

// "rush_win" for the winner's line, else "rush_reward".
std::string_view rush_reward_reason(const RewardLine& line);

// The ledger reference of a player's reward for a room: "rush:{room}:{user}".
std::string rush_reward_ref(std::int64_t room_id, std::int32_t user_id);

}  // namespace qzn::rush
