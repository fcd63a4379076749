#pragma once
// A running shooter match and the rules that advance it.
//
// The match is one in-memory record held by the host's client. Everything here
// is pure: a step takes the record and the present instant of the monotonic
// clock (milliseconds), reads nothing else and cannot fail. Time runs in whole
// steps of 50 ms; phase timers, fire intervals, bullet life, plant, defuse and
// the fuse are step counts. Positions and speeds are 32-bit floats, computed in
// float (the rule files are built without contracted multiply-adds, so every
// build gives the same match).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "games/tac2d_arena.hpp"
#include "games/tac2d_records.hpp"

namespace qzn::tac2d {

inline constexpr std::int64_t kTickMs = 50;
inline constexpr int kMaxStepsPerCall = 8;
inline constexpr float kPlayerSpeed = 7.0f;
inline constexpr float kPlayerHalf = 10.0f;
inline constexpr float kBulletStart = 13.0f;
inline constexpr float kBulletSpeed = 18.0f;
inline constexpr std::uint32_t kBulletLife = 40;
inline constexpr float kBulletHalf = 2.0f;
inline constexpr float kHitDistSq = 144.0f;
inline constexpr float kPickupDistSq = 196.0f;
inline constexpr float kDefuseDistSq = 676.0f;
inline constexpr std::uint32_t kPlantSteps = 30;
inline constexpr std::uint32_t kDefuseSteps = 60;
inline constexpr std::uint32_t kFuseSteps = 800;
inline constexpr std::uint32_t kBuySteps = 100;
inline constexpr std::uint32_t kLiveSteps = 800;
inline constexpr std::uint32_t kRoundOverSteps = 60;
inline constexpr std::int32_t kSpawnHp = 100;
inline constexpr std::int32_t kStartMoney = 800;
inline constexpr std::int32_t kRoundWinReward = 3000;
inline constexpr std::int32_t kRoundLossReward = 1400;
inline constexpr std::int32_t kKillReward = 300;
inline constexpr std::int32_t kMoneyCap = 16000;

struct SimPlayer {
    std::string team;  // "T" or "CT"
    std::string pseudo;
    std::optional<std::string> avatar_url;
    std::uint64_t weapon = 0;  // index into WEAPONS, kept across rounds
    std::int32_t user_id = 0;
    float x = 0;
    float y = 0;
    float angle = 0;
    std::int32_t hp = kSpawnHp;  // never below 0
    float dx = 0;                // a unit vector or (0, 0)
    float dy = 0;
    std::uint32_t cooldown = 0;  // steps before the next shot
    std::int32_t money = kStartMoney;
    bool dead = false;
    bool shoot = false;
    bool plant = false;
    bool defuse = false;
};

struct SimBullet {
    std::string team;  // the shooter's
    float x = 0;
    float y = 0;
    float vx = 0;  // per step
    float vy = 0;
    std::int32_t owner = 0;
    std::int32_t damage = 0;
    std::uint32_t ttl = 0;  // steps it still flies
};

struct SimBomb {
    std::string state = "carried";  // "carried", "planted", "defused" or "exploded"
    bool carried = false;           // held by `carrier`; false while it lies, and once planted
    std::int32_t carrier = 0;
    float x = 0;
    float y = 0;
    std::uint32_t plant_progress = 0;   // consecutive planting steps
    std::uint32_t defuse_progress = 0;  // consecutive defusing steps
    std::uint32_t fuse = kFuseSteps;    // steps before the explosion, once planted
};

struct SimGame {
    std::string phase = "buy";       // "buy", "live", "round_over", "match_over"; anything else only keeps time
    std::vector<SimPlayer> players;  // player order, fixed at the start
    std::vector<SimBullet> bullets;  // in firing order
    std::optional<std::string> round_winner;
    std::optional<std::string> match_winner;
    std::optional<SimBomb> bomb;      // none when the round began without a living "T"
    std::int64_t last_step = 0;       // monotonic ms up to which steps have run
    std::uint32_t timer = kBuySteps;  // steps left in the phase; stands still while the bomb is planted
    std::uint32_t round = 1;
    std::uint32_t score_t = 0;
    std::uint32_t score_ct = 0;
    std::uint32_t target_rounds = 1;  // at least 1
    // The win payout is settled: set by the host only once every winner's
    // payment has committed.
    bool paid = false;
    // Raised by the host each time it builds a snapshot to store, and stored
    // with it, so an older snapshot never replaces a newer one.
    std::uint64_t seq = 0;
};

// One member as the start seats him: in member order.
struct Seat {
    std::int32_t user_id = 0;
    std::string team;
    std::string pseudo;
    std::optional<std::string> avatar_url;
};

// The opening match: one player per seat in that order at his spawn, pistol,
// 800 money, 100 hp; phase "buy" for 100 steps, round 1, `target_rounds` the
// room's value when 2 or more, else 1; `last_step` `now_ms`; the bomb given by
// `reset_bomb`.
SimGame opening_match(const std::vector<Seat>& seats, std::int32_t room_target_rounds, std::int64_t now_ms);

// Puts every player at his spawn for the current player order (position and
// angle only).
void place_at_spawns(std::vector<SimPlayer>& players);

// Runs the steps due up to `now_ms`: one per 50 ms since `last_step`, at most
// 8 per call (time beyond the eighth is dropped), a remainder below 50 ms kept
// for the next call; an instant before `last_step` runs nothing.
void tac2d_step(SimGame& game, std::int64_t now_ms);

// One step of 50 ms by the phase machine, whatever the clock.
void step_once(SimGame& game);

// Ends the current round for `winner` ("T" or "CT"): score, rewards, bullets
// cleared, then "round_over" or, at the target, "match_over".
void end_round(SimGame& game, std::string_view winner);

// Gives the bomb to the first living "T" player, fresh; no such player, no bomb.
void reset_bomb(SimGame& game);

// Moves one bullet by a step and resolves its hit; false when it is gone.
bool advance_bullet(SimBullet& bullet, std::vector<SimPlayer>& players);

// One input on a player: a dead player's direction and buttons are cleared;
// otherwise the direction is normalised ((0, 0) when its length is not above
// 0.0001, and when a component or the length is not finite), the angle
// taken only when finite, the buttons copied.
void apply_player_input(SimPlayer& player, float dx, float dy, float angle, bool shoot, bool plant, bool defuse);

// A purchase on the match: delivered when the phase is "buy", `weapon` is a
// row of WEAPONS and the player has the price (charged again for the weapon he
// holds; dead players may buy). Answers whether it was delivered.
bool apply_purchase(const SimGame& game, SimPlayer& player, std::int64_t weapon);

// The first player of `user_id`, or null.
SimPlayer* find_player(SimGame& game, std::int32_t user_id);
const SimPlayer* find_player(const SimGame& game, std::int32_t user_id);

// The user ids of every player (dead or alive) of the winning team, in player
// order; none without a match winner.
std::vector<std::int32_t> match_winners(const SimGame& game);

// The match as `viewer` sees it, with `viewer_room` as its room.
GameStateDTO build_state_dto(const SimGame& game, const RoomDTO& viewer_room, std::int32_t viewer);

}  // namespace qzn::tac2d
