// The shooter's rules on in-memory matches: no database, no clock.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "games/tac2d_sim.hpp"

namespace qzn::tac2d {
namespace {

// Fields not set here keep the defaults of `SimPlayer`, and later checks lean on them: 100 hp (a
// 26 damage hit leaves 74), `kStartMoney` as money, weapon 0 and an angle of 0, which aims right
// along x.
SimPlayer player(std::int32_t id, std::string team, float x, float y) {
    SimPlayer p;
    p.user_id = id;
    p.team = std::move(team);
    p.pseudo = "#" + std::to_string(id);
    p.x = x;
    p.y = y;
    return p;
}

// A live round with the given players, no bomb and the full round clock.
SimGame live_game(std::vector<SimPlayer> players) {
    // The bomb stays unset and `bullets` empty. A target of 8 rounds keeps a single won round from
    // ending the match, so tests about the match end set their own lower target.
    SimGame game;
    game.players = std::move(players);
    game.phase = "live";
    game.timer = kLiveSteps;
    game.target_rounds = 8;
    return game;
}

// A T and a CT standing far apart in open ground, keeping the round going.
std::vector<SimPlayer> two_sides() {
    // One living player per side is the least a live round without a bomb needs: with either side
    // gone, the next step ends it. Neither player moves or fires unless a test sets his fields.
    return {player(1, "T", 40, 140), player(2, "CT", 440, 140)};
}

// Calls `step_once` directly, so `last_step` and the limit of 8 steps per call in `tac2d_step`
// play no part and exactly `n` steps run.
void steps(SimGame& game, int n) {
    for (int i = 0; i < n; ++i) step_once(game);
}

// ---- Time ----------------------------------------------------------------

struct TimingCase {
    // The three vectors run in parallel: entry `i` of `steps_after` and `last_after` describes the
    // game after call `i`. Step counts are totals since the start, not per call.
    const char* name;
    std::vector<std::int64_t> calls;       // instants of successive calls
    std::vector<int> steps_after;          // steps run so far, after each call
    std::vector<std::int64_t> last_after;  // `last_step` after each call
};

// `last_step` normally moves on by 50 ms per step run, so a remainder is kept: 120 ms runs 2 steps
// and leaves it at 100, and the call at 150 then runs one more. When the limit of 8 cuts a call
// short, `last_step` jumps to the instant of the call instead: at 1000 ms, 8 steps cover 400 ms
// and the other 600 are given up, so 1040 runs nothing. An instant in the past leaves `last_step`
// where it was.
TEST(Tac2dStep, RunsOneStepPer50msAndAtMostEightPerCall) {
    const TimingCase cases[] = {
        {"30 then 30 ms", {30, 60}, {0, 1}, {0, 50}},
        {"120 ms keeps 20 ms for the next call", {120, 130, 150}, {2, 2, 3}, {100, 100, 150}},
        {"1 s runs 8 steps and drops the rest", {1000, 1040, 1050}, {8, 8, 9}, {1000, 1000, 1050}},
        {"an instant before the last step runs nothing", {-500, 49}, {0, 0}, {0, 0}},
        {"exactly 400 ms", {400}, {8}, {400}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimGame game;
        game.phase = "buy";
        // The buy phase does nothing here but count down, and 1000 is far above the 9 steps of the
        // longest case, so the phase cannot change and spoil the count.
        game.timer = 1000;  // each step takes one off
        game.last_step = 0;
        for (std::size_t i = 0; i < c.calls.size(); ++i) {
            tac2d_step(game, c.calls[i]);
            // The timer is cast to a signed int so that the difference compares with the signed
            // counts in the table.
            EXPECT_EQ(1000 - static_cast<int>(game.timer), c.steps_after[i]) << "call " << i;
            EXPECT_EQ(game.last_step, c.last_after[i]) << "call " << i;
        }
    }
}

// 400 ms is worth 8 steps, and `last_step` takes them all in, yet the clock and the players stay
// untouched. The `dx` of 1 is there to show it: in the live phase it would have moved the player
// off x 40.
TEST(Tac2dStep, AnUnknownPhaseOnlyKeepsTime) {
    SimGame game = live_game(two_sides());
    game.phase = "paused";
    game.players[0].dx = 1;
    tac2d_step(game, 400);
    EXPECT_EQ(game.last_step, 400);
    EXPECT_EQ(game.timer, kLiveSteps);
    EXPECT_FLOAT_EQ(game.players[0].x, 40);
}

// The buy phase lasts 100 steps of 50 ms, shown as 5.0 seconds. After 99 steps one is left, shown
// as 0.05, and the step that uses it up also sets the live clock to its full 800 steps, shown as
// 40.0.
TEST(Tac2dStep, TheBuyPhaseEndsOnItsHundredthStep) {
    SimGame game = opening_match({{5, "T", "five", {}}, {7, "CT", "seven", {}}}, 2, 0);
    RoomDTO room;
    EXPECT_FLOAT_EQ(build_state_dto(game, room, 5).seconds_left, 5.0f);
    steps(game, 99);
    EXPECT_EQ(game.phase, "buy");
    EXPECT_FLOAT_EQ(build_state_dto(game, room, 5).seconds_left, 0.05f);
    steps(game, 1);
    EXPECT_EQ(game.phase, "live");
    EXPECT_EQ(build_state_dto(game, room, 5).seconds_left, 40.0f);
}

// ---- Movement ------------------------------------------------------------

struct MoveCase {
    // `dx` and `dy` are written straight into the player, without the normalising of
    // `apply_player_input`, so the rows must give directions of length 1 themselves.
    const char* name;
    float x, y, dx, dy;
    float want_x, want_y;
};

// A full step is 7 units, and a player's centre must stay 18 from the edges of the 480 by 360
// arena, so x runs from 18 to 462 and y from 18 to 342. A blocked move is dropped whole, not
// shortened: from x 20 a step would land on 13, so the player stays at 20 and is not pulled to 18.
// Each axis is decided on its own, which is what makes the slides along walls possible.
TEST(Tac2dStep, MovesStopAtWallsAndSlideAlongThem) {
    const MoveCase cases[] = {
        {"x 20 moving left stays", 20, 180, -1, 0, 20, 180},
        {"x 25 moving left reaches 18", 25, 180, -1, 0, 18, 180},
        {"x 460 moving right stays", 460, 180, 1, 0, 460, 180},
        {"x 455 moving right reaches 462", 455, 180, 1, 0, 462, 180},
        {"y 20 moving up stays", 240, 20, 0, -1, 240, 20},
        {"y 25 moving up reaches 18", 240, 25, 0, -1, 240, 18},
        {"y 335 moving down reaches 342", 240, 335, 0, 1, 240, 342},
        {"open ground", 240, 120, 1, 0, 247, 120},
        // Running down and right onto the top of the wall at y 180: y is
        // blocked, x goes on.
        {"diagonal onto a wall top", 240, 165, 0.6f, 0.8f, 240 + 7 * 0.6f, 165},
        // Running right into the side of the wall at x 300: x is blocked, y goes on.
        {"diagonal into a wall side", 288, 120, 0.6f, 0.8f, 288, 120 + 7 * 0.8f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The CT stands out of the way and alive, because without him the round would end in this
        // step.
        SimGame game = live_game({player(1, "T", c.x, c.y), player(2, "CT", 440, 80)});
        game.players[0].dx = c.dx;
        game.players[0].dy = c.dy;
        step_once(game);
        EXPECT_FLOAT_EQ(game.players[0].x, c.want_x);
        EXPECT_FLOAT_EQ(game.players[0].y, c.want_y);
    }
}

TEST(Tac2dStep, ASlideAlongAWallKeepsGoingStepAfterStep) {
    SimGame game = live_game({player(1, "T", 240, 165), player(2, "CT", 440, 80)});
    // The input 3, 4 has length 5 and is stored as 0.6, 0.8. It is given once: the direction stays
    // on the player and drives each later step.
    apply_player_input(game.players[0], 3, 4, 0, false, false, false);
    float want_x = 240;
    for (int i = 0; i < 5; ++i) {
        step_once(game);
        // The expected x is summed step by step, as the game does it, so that float rounding
        // builds up in the same way. Five steps of 4.2 end near 261.
        want_x = want_x + 7 * 0.6f;
        EXPECT_FLOAT_EQ(game.players[0].x, want_x);
        EXPECT_FLOAT_EQ(game.players[0].y, 165);
    }
}

// Bounds are checked rather than exact places, since a wall may stop the player before the edge
// does.
TEST(Tac2dStep, NoMoveBringsAPlayerCloserThan18ToAnEdge) {
    SimGame game = live_game({player(1, "T", 240, 120), player(2, "CT", 440, 80)});
    const float dirs[][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& d : dirs) {
        game.players[0].x = 40;
        game.players[0].y = 140;
        game.players[0].dx = d[0];
        game.players[0].dy = d[1];
        // 80 steps of 7 units make 560, more than the width of 480, so the player has time to
        // reach the edge from the start point in any of the four directions.
        for (int i = 0; i < 80; ++i) {
            step_once(game);
            // The clock is put back after each step so that the round cannot time out, however
            // long the loops run.
            game.timer = kLiveSteps;
        }
        EXPECT_GE(game.players[0].x, 18);
        EXPECT_LE(game.players[0].x, 462);
        EXPECT_GE(game.players[0].y, 18);
        EXPECT_LE(game.players[0].y, 342);
    }
}

// ---- Firing and bullets --------------------------------------------------

struct FireCase {
    std::uint64_t weapon;
    std::vector<int> shots;  // steps (from 1) on which a bullet leaves
};

// The first shot leaves on step 1 because a new player has no cooldown. The next follows after the
// weapon's interval: 6 steps for weapon 0, 3 for weapon 1, 7 for weapon 2 and 20 for weapon 3,
// hence 1 and 21 within 40 steps.
TEST(Tac2dStep, HeldFireShootsOncePerFireInterval) {
    const FireCase cases[] = {
        {0, {1, 7, 13, 19, 25, 31, 37}},
        {1, {1, 4, 7, 10, 13, 16, 19, 22, 25, 28, 31, 34, 37, 40}},
        {2, {1, 8, 15, 22, 29, 36}},
        {3, {1, 21}},
        {9, {1, 21}},  // an id past the table fires as the last row
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.weapon);
        // Aiming down the open lane at y 140, away from the CT.
        SimGame game = live_game({player(1, "T", 40, 140), player(2, "CT", 440, 300)});
        game.players[0].weapon = c.weapon;
        game.players[0].shoot = true;
        std::vector<int> shots;
        for (int step = 1; step <= 40; ++step) {
            step_once(game);
            // The cooldown equals the full interval only right after a shot, so it marks the
            // firing steps. Counting bullets would not do, as older ones drop out of the list
            // while new ones come in.
            if (game.players[0].cooldown == weapon_row(c.weapon).fire_interval) shots.push_back(step);
        }
        EXPECT_EQ(shots, c.shots);
    }
}

// A bullet is created and moved within the same step, so the first place anyone sees is already
// one move beyond the muzzle: 40 + 31 = 71. Its `ttl` has also lost one for that move.
TEST(Tac2dStep, ANewBulletIsFirstShown31UnitsFromTheShooter) {
    SimGame game = live_game({player(1, "T", 40, 140), player(2, "CT", 440, 300)});
    game.players[0].shoot = true;
    game.players[0].weapon = 3;
    step_once(game);
    ASSERT_EQ(game.bullets.size(), 1u);
    EXPECT_FLOAT_EQ(game.bullets[0].x, 71);
    EXPECT_FLOAT_EQ(game.bullets[0].y, 140);
    EXPECT_EQ(game.bullets[0].ttl, kBulletLife - 1);
    EXPECT_EQ(game.bullets[0].owner, 1);
    EXPECT_EQ(game.bullets[0].damage, 100);
    // The shot at π goes the other way, from the player's centre after his move.
    SimGame back = live_game({player(1, "T", 100, 140), player(2, "CT", 440, 300)});
    // The player moves first, so the shot starts from y 147 and not 140, and goes left to 100 - 31
    // = 69. The checks allow a small error because the sine of the float `kPi` is not exactly 0.
    back.players[0].angle = kPi;
    back.players[0].dy = 1;
    back.players[0].shoot = true;
    step_once(back);
    ASSERT_EQ(back.bullets.size(), 1u);
    EXPECT_NEAR(back.bullets[0].x, 69, 1e-4);
    EXPECT_NEAR(back.bullets[0].y, 147, 1e-4);
}

struct BulletCase {
    // `stays` is what `advance_bullet` returns: true while the bullet must be kept. `want_x` is
    // where it ends up even when it is used up, and `target_hp` is not looked at in a row without
    // players.
    const char* name;
    SimBullet bullet;
    std::vector<SimPlayer> players;
    bool stays;
    float want_x;
    std::int32_t target_hp;  // hp of players[0] afterwards
};

// The damage is that of a pistol hit, so one hit takes 100 hp to 74. A `ttl` of 40 allows 40
// moves.
SimBullet bullet(std::string team, float x, float y, float vx, float vy, std::int32_t owner, std::uint32_t ttl = 40) {
    SimBullet b;
    b.team = std::move(team);
    b.x = x;
    b.y = y;
    b.vx = vx;
    b.vy = vy;
    b.owner = owner;
    b.damage = 26;
    b.ttl = ttl;
    return b;
}

// The bullet moves first and is then judged at the place where it lands; the way there is not
// examined. From 200 it lands on 218, so an enemy at 230 is exactly 12 away and hit, one at 231 is
// missed. The owner is spared by his id, not his team: his row gives him the other team on
// purpose. With `ttl` 0 the bullet is dropped without moving, while `ttl` 1 still gives a full
// move and a true result.
TEST(Tac2dStep, ABulletHitsTheFirstEnemyOnItsPathOnly) {
    const BulletCase cases[] = {
        {"an enemy within 12 is hit", bullet("T", 200, 140, 18, 0, 9), {player(2, "CT", 228, 140)}, false, 218, 74},
        {"an enemy exactly 12 away is hit",
         bullet("T", 200, 140, 18, 0, 9),
         {player(2, "CT", 230, 140)},
         false,
         218,
         74},
        {"an enemy 13 away is missed", bullet("T", 200, 140, 18, 0, 9), {player(2, "CT", 231, 140)}, true, 218, 100},
        {"a team-mate is passed through", bullet("T", 200, 140, 18, 0, 9), {player(2, "T", 218, 140)}, true, 218, 100},
        {"the owner is never hit", bullet("T", 200, 140, 18, 0, 2), {player(2, "CT", 218, 140)}, true, 218, 100},
        {"a dead enemy is passed through",
         bullet("T", 200, 140, 18, 0, 9),
         {[] {
             // A dead player needs two fields changed after construction, so the row builds him in
             // a lambda called on the spot.
             SimPlayer p = player(2, "CT", 218, 140);
             p.dead = true;
             p.hp = 0;
             return p;
         }()},
         true,
         218,
         0},
        // The wall at x 300 to 312: landing inside it (or within 2) stops the
        // bullet, jumping over it in one move does not.
        {"landing in a wall", bullet("T", 290, 120, 18, 0, 9), {player(2, "CT", 440, 300)}, false, 308, 100},
        {"landing within 2 of a wall", bullet("T", 281, 120, 18, 0, 9), {player(2, "CT", 440, 300)}, false, 299, 100},
        {"landing 2 short of a wall", bullet("T", 280, 120, 18, 0, 9), {player(2, "CT", 440, 300)}, true, 298, 100},
        {"crossing a wall in one move", bullet("T", 297, 120, 18, 0, 9), {player(2, "CT", 440, 300)}, true, 315, 100},
        {"leaving the arena", bullet("T", 470, 140, 18, 0, 9), {player(2, "CT", 40, 300)}, false, 488, 100},
        {"its last step of life", bullet("T", 200, 140, 18, 0, 9, 1), {player(2, "CT", 440, 300)}, true, 218, 100},
        {"no life left", bullet("T", 200, 140, 18, 0, 9, 0), {player(2, "CT", 440, 300)}, false, 200, 100},
        {"no players at all", bullet("T", 200, 140, 18, 0, 9), {}, true, 218, 0},
    };
    // Each case is copied, because `advance_bullet` changes both the bullet and the players it is
    // given, and the table is const.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(advance_bullet(c.bullet, c.players), c.stays);
        EXPECT_FLOAT_EQ(c.bullet.x, c.want_x);
        if (!c.players.empty()) {
            EXPECT_EQ(c.players[0].hp, c.target_hp);
        }
    }
}

// A speed of 0.5 keeps the bullet in open ground for its whole life: 40 moves cover 20 units, from
// 200 to 220. The 41st call finds no life left and returns false.
TEST(Tac2dStep, ABulletMakesFortyMovesAtMost) {
    std::vector<SimPlayer> players = {player(2, "CT", 440, 300)};
    SimBullet b = bullet("T", 200, 120, 0.5f, 0, 9);
    for (int move = 1; move <= 40; ++move) ASSERT_TRUE(advance_bullet(b, players)) << move;
    EXPECT_FLOAT_EQ(b.x, 220);
    EXPECT_FALSE(advance_bullet(b, players));
}

// The bullet lands on 218 and both enemies are 4 away from it, at 222 and 214. The one listed
// first takes the damage, and the bullet is used up, so the second keeps his 100 hp.
TEST(Tac2dStep, ABulletHitsOnlyTheFirstOfTwoEnemiesInReach) {
    std::vector<SimPlayer> players = {player(3, "CT", 222, 140), player(4, "CT", 214, 140)};
    SimBullet b = bullet("T", 200, 140, 18, 0, 9);
    EXPECT_FALSE(advance_bullet(b, players));
    EXPECT_EQ(players[0].hp, 74);
    EXPECT_EQ(players[1].hp, 100);
}

struct KillCase {
    // `hp` belongs to the player who is hit, listed first; the money fields belong to the shooter,
    // listed second.
    const char* name;
    std::int32_t hp;
    std::int32_t shooter_money;
    std::int32_t want_hp;
    bool want_dead;
    std::int32_t want_money;
};

// The shooter is found through the bullet's `owner` id. A hit that takes hp to 0 or below kills
// and leaves hp at exactly 0: 10 - 26 is stored as 0. Only a kill pays, and the cap applies to the
// sum: 15900 + 300 would be 16200 and becomes 16000.
TEST(Tac2dStep, AKillPaysTheShooter300UpTo16000) {
    const KillCase cases[] = {
        {"26 hp and a pistol hit", 26, 800, 0, true, 1100},
        {"10 hp, hp stops at 0", 10, 800, 0, true, 1100},
        {"27 hp survives with 1", 27, 800, 1, false, 800},
        {"the reward is capped", 26, 15900, 0, true, 16000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SimPlayer> players = {player(2, "CT", 218, 140), player(1, "T", 40, 300)};
        players[0].hp = c.hp;
        players[1].money = c.shooter_money;
        SimBullet b = bullet("T", 200, 140, 18, 0, 1);
        EXPECT_FALSE(advance_bullet(b, players));
        EXPECT_EQ(players[0].hp, c.want_hp);
        EXPECT_EQ(players[0].dead, c.want_dead);
        EXPECT_EQ(players[1].money, c.want_money);
    }
}

// A bullet can outlive the player who fired it, so the search for its owner must not skip the
// dead. The target starts at 20 hp, which a single hit of 26 brings to 0.
TEST(Tac2dStep, ADeadShooterStillEarnsHisKill) {
    std::vector<SimPlayer> players = {player(2, "CT", 218, 140), player(1, "T", 40, 300)};
    players[0].hp = 20;
    players[1].dead = true;
    SimBullet b = bullet("T", 200, 140, 18, 0, 1);
    advance_bullet(b, players);
    EXPECT_TRUE(players[0].dead);
    EXPECT_EQ(players[1].money, kStartMoney + kKillReward);
}

// A target right in front would lose a step if new bullets waited for the next one to fly. The hit
// also removes the bullet in the same step, so the list is empty afterwards.
TEST(Tac2dStep, BulletsFlyInTheStepThatFiresThem) {
    // The CT stands 31 ahead: the bullet fired and moved in the same step hits.
    SimGame game = live_game({player(1, "T", 100, 140), player(2, "CT", 131, 140), player(3, "CT", 440, 300)});
    game.players[0].shoot = true;
    step_once(game);
    EXPECT_TRUE(game.bullets.empty());
    EXPECT_EQ(game.players[1].hp, 74);
}

// ---- The bomb ------------------------------------------------------------

SimBomb bomb_at(std::string state, bool carried, std::int32_t carrier, float x, float y) {
    // `fuse` and both progress counters keep their defaults; tests that depend on them set them
    // afterwards. `carried` is separate from `state`: a bomb lying on the ground still has the
    // state "carried", with `carried` false.
    SimBomb b;
    b.state = std::move(state);
    b.carried = carried;
    b.carrier = carrier;
    b.x = x;
    b.y = y;
    return b;
}

// The bomb falls at its own last place, x 90, not at the dead carrier's x 100. Two other facts are
// checked on the way: the dead T is only 10 away from it and does not take it back, and the second
// T keeps the round from ending.
TEST(Tac2dStep, ADeadCarrierDropsTheBombWhereItWasAndALivingTPicksItUp) {
    SimGame game = live_game(
        {player(1, "T", 100, 140), player(3, "T", 120, 140), player(4, "CT", 100, 130), player(2, "CT", 440, 300)});
    game.bomb = bomb_at("carried", true, 1, 90, 140);
    game.players[0].dead = true;
    game.players[0].hp = 0;
    step_once(game);
    EXPECT_EQ(game.bomb->state, "carried");
    EXPECT_FALSE(game.bomb->carried);
    EXPECT_FLOAT_EQ(game.bomb->x, 90);
    // 30 away: nobody takes it; a CT standing on it never does.
    game.players[2].x = 90;
    // The CT now stands exactly on the bomb while the living T is still 30 away at x 120, so only
    // the team can be what keeps it on the ground.
    game.players[2].y = 140;
    step_once(game);
    EXPECT_FALSE(game.bomb->carried);
    // 14 away (squared 196) is within reach.
    game.players[1].x = 104;
    step_once(game);
    EXPECT_TRUE(game.bomb->carried);
    EXPECT_EQ(game.bomb->carrier, 3);
    EXPECT_EQ(game.bomb->plant_progress, 0u);
    // From the next step on it follows him.
    game.players[1].dy = 1;
    // The carrier moves before the bomb is placed, so the bomb shows his new y of 147 in the same
    // step instead of trailing one step behind.
    step_once(game);
    EXPECT_FLOAT_EQ(game.bomb->x, 104);
    EXPECT_FLOAT_EQ(game.bomb->y, 147);
}

// No player has the id 77, and a carrier who cannot be found counts like a dead one. The 12 steps
// of planting already done are lost with him.
TEST(Tac2dStep, AMissingCarrierDropsTheBomb) {
    SimGame game = live_game(two_sides());
    game.bomb = bomb_at("carried", true, 77, 200, 100);
    game.bomb->plant_progress = 12;
    step_once(game);
    EXPECT_FALSE(game.bomb->carried);
    EXPECT_EQ(game.bomb->plant_progress, 0u);
}

struct PlantCase {
    const char* name;
    float x, y;
    bool planted;
};

// Both sites include their borders: site A spans x 330 to 430 and y 36 to 106, so its corners
// count and 0.1 beyond them does not. The player and the bomb start at the same point and do not
// move, so each step is judged at that point.
TEST(Tac2dStep, PlantingTakes30StepsInsideASiteEdgesIncluded) {
    const PlantCase cases[] = {
        {"top-left corner of site A", 330, 36, true},
        {"bottom-right corner of site A", 430, 106, true},
        {"left edge of site B", 330, 290, true},
        {"bottom edge of site B", 380, 330, true},
        {"inside site B", 380, 300, true},
        {"just left of site A", 329.9f, 70, false},
        {"just below site A", 380, 106.1f, false},
        {"just above site B", 380, 249.9f, false},
        {"open ground", 200, 140, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimGame game = live_game({player(1, "T", c.x, c.y), player(2, "CT", 40, 140)});
        game.bomb = bomb_at("carried", true, 1, c.x, c.y);
        game.players[0].plant = true;
        // After 29 steps even a good spot must still show "carried"; the 30th step makes the
        // difference.
        steps(game, 29);
        EXPECT_EQ(game.bomb->state, "carried");
        step_once(game);
        EXPECT_EQ(game.bomb->state, c.planted ? "planted" : "carried");
        if (c.planted) {
            EXPECT_FALSE(game.bomb->carried);
            EXPECT_EQ(game.bomb->fuse, kFuseSteps);
            EXPECT_EQ(game.bomb->defuse_progress, 0u);
            // 29 steps took one each off the round clock. The bomb is handled before the clock, so
            // on the 30th step it is already planted and the clock no longer moves.
            EXPECT_EQ(game.timer, kLiveSteps - 29);  // the round clock stopped
        }
    }
}

// Planting steps must follow each other. 29 steps, one step without the button and 29 more give 58
// in all, yet the bomb is not planted, because the pause set the count back to 0.
TEST(Tac2dStep, LettingGoOfPlantStartsItAgain) {
    SimGame game = live_game({player(1, "T", 380, 70), player(2, "CT", 40, 140)});
    game.bomb = bomb_at("carried", true, 1, 380, 70);
    game.players[0].plant = true;
    steps(game, 29);
    EXPECT_EQ(game.bomb->plant_progress, 29u);
    game.players[0].plant = false;
    step_once(game);
    EXPECT_EQ(game.bomb->plant_progress, 0u);
    game.players[0].plant = true;
    steps(game, 29);
    EXPECT_EQ(game.bomb->state, "carried");
    step_once(game);
    EXPECT_EQ(game.bomb->state, "planted");
}

// A bomb planted at (380, 70) with a T far away and a CT next to it.
SimGame planted_game(float ct_x, float ct_y) {
    // The fuse is set here because `bomb_at` does not touch it. `carrier` still names the T, as it
    // would after planting, but `carried` is false, so the bomb stays where it is.
    SimGame game = live_game({player(1, "T", 40, 300), player(2, "CT", ct_x, ct_y)});
    game.bomb = bomb_at("planted", false, 1, 380, 70);
    game.bomb->fuse = kFuseSteps;
    return game;
}

// The CT is 20 and 10 units off on the two axes, about 22.4 away and so within reach. One step
// without the button throws away 59 steps of work, and a full 60 are needed again. The last of
// them sets the state, scores and ends the round within the same step.
TEST(Tac2dStep, ADefuseNeeds60ConsecutiveStepsWithin26) {
    SimGame game = planted_game(400, 80);
    game.players[1].defuse = true;
    steps(game, 59);
    EXPECT_EQ(game.bomb->defuse_progress, 59u);
    EXPECT_EQ(build_state_dto(game, {}, 0).bomb->progress, 59.0f / 60.0f);
    game.players[1].defuse = false;
    step_once(game);
    EXPECT_EQ(game.bomb->defuse_progress, 0u);
    game.players[1].defuse = true;
    steps(game, 59);
    EXPECT_EQ(game.bomb->state, "planted");
    step_once(game);
    EXPECT_EQ(game.bomb->state, "defused");
    EXPECT_EQ(game.round_winner, "CT");
    EXPECT_EQ(game.score_ct, 1u);
    EXPECT_EQ(game.phase, "round_over");
    // The fuse burns in each step whether or not someone is defusing: 59 + 1 + 60 = 120 steps, the
    // one that completes the defuse included.
    EXPECT_EQ(game.bomb->fuse, kFuseSteps - 120);
}

// The reach of 26 includes its limit: at 27 away the count stays at 0, at exactly 26 it goes up.
TEST(Tac2dStep, ADefuserOutOfReachDoesNotCount) {
    SimGame game = planted_game(380 + 27, 70);
    game.players[1].defuse = true;
    step_once(game);
    EXPECT_EQ(game.bomb->defuse_progress, 0u);
    game.players[1].x = 380 + 26;
    step_once(game);
    EXPECT_EQ(game.bomb->defuse_progress, 1u);
}

// Both could finish in this step: the fuse goes from 1 to 0 and the defuse would go from 59 to 60.
// The fuse is handled first, so the bomb explodes and T wins. The snapshot of an exploded bomb
// shows no progress.
TEST(Tac2dStep, TheFuseRunsOutBeforeTheLastDefuseStep) {
    SimGame game = planted_game(380, 70);
    game.players[1].defuse = true;
    game.bomb->fuse = 1;
    game.bomb->defuse_progress = 59;
    step_once(game);
    EXPECT_EQ(game.bomb->state, "exploded");
    EXPECT_EQ(game.round_winner, "T");
    EXPECT_EQ(game.score_t, 1u);
    EXPECT_FLOAT_EQ(build_state_dto(game, {}, 0).bomb->fuse, 0.0f);
    EXPECT_FLOAT_EQ(build_state_dto(game, {}, 0).bomb->progress, 0.0f);
}

// Ten steps would use up a clock of 5 if it ran, and CT would win on time. The clock stays at 5,
// shown as 5 / 20 = 0.25 seconds, and only the fuse goes down.
TEST(Tac2dStep, TheRoundClockStandsStillWhileTheBombTicks) {
    SimGame game = planted_game(200, 140);
    game.players[0].dead = true;  // the last T is dead: the bomb still decides
    game.timer = 5;
    steps(game, 10);
    EXPECT_EQ(game.phase, "live");
    EXPECT_EQ(game.timer, 5u);
    EXPECT_EQ(game.bomb->fuse, kFuseSteps - 10);
    EXPECT_FLOAT_EQ(build_state_dto(game, {}, 0).seconds_left, 0.25f);
}

// ---- End of the round ----------------------------------------------------

struct EndCase {
    const char* name;
    // Without a value the game has no bomb at all, which is different from a bomb that lies on the
    // ground.
    std::optional<std::string> bomb_state;
    bool t_dead, ct_dead;
    std::uint32_t timer;
    std::optional<std::string> winner;  // none: the round goes on
    std::uint32_t timer_after;          // when it goes on
};

// The bomb is asked first: defused gives CT the round, exploded gives it to T, whoever is alive.
// While it is planted, only the loss of every CT ends the round here. After that come the dead, T
// before CT, which is why both sides gone at once gives CT the win. The clock is last.
TEST(Tac2dStep, TheEndOfARoundFollowsItsOrder) {
    const EndCase cases[] = {
        {"a defuse wins for CT even with every CT dead", "defused", false, true, 400, "CT", 0},
        {"a planted bomb and no CT left wins for T", "planted", false, true, 400, "T", 0},
        {"a planted bomb and no T left goes on", "planted", true, false, 400, {}, 400},
        {"an explosion wins for T even with every T dead", "exploded", true, false, 400, "T", 0},
        {"no T left wins for CT", {}, true, false, 400, "CT", 0},
        {"no CT left wins for T", {}, false, true, 400, "T", 0},
        {"both sides gone at once wins for CT", {}, true, true, 400, "CT", 0},
        {"both gone with the bomb carried wins for CT", "carried", true, true, 400, "CT", 0},
        {"the last step of the clock wins for CT", {}, false, false, 1, "CT", 0},
        {"a clock at 0 wins for CT", {}, false, false, 0, "CT", 0},
        {"the clock runs", {}, false, false, 2, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Planting is over: the bomb lies where neither player reaches it.
        SimGame game = live_game(two_sides());
        if (c.bomb_state) game.bomb = bomb_at(*c.bomb_state, false, 1, 240, 20);
        // The deaths are set by hand before the step, so both sides can be gone at once without
        // any bullets.
        game.players[0].dead = c.t_dead;
        game.players[1].dead = c.ct_dead;
        game.timer = c.timer;
        step_once(game);
        EXPECT_EQ(game.round_winner, c.winner);
        if (c.winner) {
            EXPECT_EQ(game.phase, "round_over");
            // The timer is used again for the pause between rounds, so what was left of the live
            // clock is gone. The row with the clock at 0 shows that the unsigned timer does not
            // wrap below 0.
            EXPECT_EQ(game.timer, kRoundOverSteps);
            EXPECT_EQ(*c.winner == "CT" ? game.score_ct : game.score_t, 1u);
        } else {
            EXPECT_EQ(game.phase, "live");
            EXPECT_EQ(game.timer, c.timer_after);
        }
    }
}

// The live clock holds 800 steps, 40 seconds at 20 steps per second. It ends the round on the step
// that brings it to 0, not on the one after, and the win goes to CT.
TEST(Tac2dStep, ARoundThatNobodyWinsTimesOutOnItsLiveStep800) {
    SimGame game = live_game(two_sides());
    steps(game, 799);
    EXPECT_EQ(game.phase, "live");
    step_once(game);
    EXPECT_EQ(game.phase, "round_over");
    EXPECT_EQ(game.round_winner, "CT");
}

struct MoneyCase {
    // `team` is the side of the player being watched. CT wins in each case, so "CT" means the
    // winner's reward and "T" the loser's.
    const char* name;
    std::string team;
    std::int32_t before;
    std::int32_t after;
};

// A win pays 3000 and a loss 1400. The cap is applied to the sum: 15000 + 3000 and 15000 + 1400
// both end at 16000, while 12000 + 3000 is paid in full.
TEST(Tac2dStep, RoundRewardsAreCappedAt16000) {
    const MoneyCase cases[] = {
        {"winner with 15000", "CT", 15000, 16000}, {"winner with 12000", "CT", 12000, 15000},
        {"winner with 16000", "CT", 16000, 16000}, {"loser with 15000", "T", 15000, 16000},
        {"loser with 1000", "T", 1000, 2400},      {"loser with 0", "T", 0, 1400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimGame game = live_game({player(1, c.team, 40, 140), player(2, c.team == "T" ? "CT" : "T", 440, 140)});
        game.players[0].money = c.before;
        end_round(game, "CT");
        EXPECT_EQ(game.players[0].money, c.after);
    }
}

// The target counts the rounds won by one side, not the rounds played. With a target of 2, the
// score of 1 to 1 goes on and the second CT win ends the match. `end_round` works on any phase, so
// it is called three times without playing the rounds between.
TEST(Tac2dStep, EndingARoundClearsBulletsAndCountsTowardTheTarget) {
    SimGame game = live_game(two_sides());
    game.target_rounds = 2;
    game.bullets.push_back(bullet("T", 200, 140, 18, 0, 1));
    end_round(game, "T");
    EXPECT_TRUE(game.bullets.empty());
    EXPECT_EQ(game.phase, "round_over");
    EXPECT_EQ(game.timer, kRoundOverSteps);
    EXPECT_FALSE(game.match_winner);
    end_round(game, "CT");
    EXPECT_EQ(game.phase, "round_over");
    end_round(game, "CT");
    EXPECT_EQ(game.phase, "match_over");
    EXPECT_EQ(game.match_winner, "CT");
    EXPECT_EQ(game.timer, 0u);
    // `match_winners` gives the user ids of the winning side, here the only CT.
    EXPECT_EQ(match_winners(game), std::vector<std::int32_t>{2});
}

// The match ends in the same step as the round, without the pause of `round_over`. From then on
// steps change nothing: 100 of them leave the player at x 40 despite his `dx`, and the round
// number stays at 1.
TEST(Tac2dStep, WithOneRoundToWinTheFirstRoundEndsTheMatch) {
    SimGame game = live_game(two_sides());
    game.target_rounds = 1;
    game.players[1].dead = true;
    step_once(game);
    EXPECT_EQ(game.phase, "match_over");
    EXPECT_EQ(game.match_winner, "T");
    EXPECT_FLOAT_EQ(build_state_dto(game, {}, 1).seconds_left, 0);
    // A finished match stands still.
    game.players[0].dx = 1;
    steps(game, 100);
    EXPECT_FLOAT_EQ(game.players[0].x, 40);
    EXPECT_EQ(game.round, 1u);
}

// Places follow the order of the list within each side, not the ids: 7 comes before 3 and gets the
// first CT place at y 80. Players must be revived before the bomb is given out, as it goes only to
// a living T and both of them were dead here.
TEST(Tac2dStep, ANewRoundRespawnsEveryoneAndKeepsMoneyAndWeapons) {
    SimGame game = live_game(
        {player(7, "CT", 300, 300), player(5, "T", 200, 200), player(3, "CT", 100, 100), player(9, "T", 250, 50)});
    game.target_rounds = 3;
    game.players[1].dead = true;
    game.players[1].hp = 0;
    game.players[3].dead = true;
    game.players[3].hp = 0;
    game.players[0].weapon = 2;
    game.players[0].dx = 1;
    game.players[0].shoot = true;
    game.players[0].cooldown = 4;
    step_once(game);  // no T left: CT wins
    ASSERT_EQ(game.phase, "round_over");
    // The pause lasts 60 steps, so after 59 it is still the old round. The 60th step does the
    // whole change: new round number, respawns, a new bomb and the buy clock.
    steps(game, 59);
    EXPECT_EQ(game.phase, "round_over");
    EXPECT_EQ(game.round, 1u);
    step_once(game);
    EXPECT_EQ(game.phase, "buy");
    EXPECT_EQ(game.timer, kBuySteps);
    EXPECT_EQ(game.round, 2u);
    // The winner of the last round stays readable during the buy phase of the next one.
    EXPECT_EQ(game.round_winner, "CT");
    const float want[][3] = {{440, 80, kPi}, {40, 80, 0}, {440, 140, kPi}, {40, 140, 0}};
    for (std::size_t i = 0; i < 4; ++i) {
        const SimPlayer& p = game.players[i];
        EXPECT_EQ(p.x, want[i][0]);
        EXPECT_EQ(p.y, want[i][1]);
        EXPECT_EQ(p.angle, want[i][2]);
        EXPECT_EQ(p.hp, 100);
        // The CT entered the old round's end moving, shooting and with a cooldown of 4. All of
        // that must be gone, or he would walk and fire by himself when the new round goes live.
        EXPECT_FALSE(p.dead || p.shoot || p.plant || p.defuse);
        EXPECT_EQ(p.dx, 0);
        EXPECT_EQ(p.cooldown, 0u);
    }
    EXPECT_EQ(game.players[0].weapon, 2u);
    EXPECT_EQ(game.players[0].money, kStartMoney + kRoundWinReward);
    EXPECT_EQ(game.players[1].money, kStartMoney + kRoundLossReward);
    ASSERT_TRUE(game.bomb);
    EXPECT_EQ(game.bomb->carrier, 5);
    EXPECT_TRUE(game.bomb->carried);
    EXPECT_FLOAT_EQ(game.bomb->x, 40);
    EXPECT_FLOAT_EQ(game.bomb->y, 80);
}

// ---- Spawns, the opening match and the bomb's owner ----------------------

TEST(Tac2dSpawn, PlayersStandByTheirRankOnTheirSide) {
    SimGame game = opening_match(
        {{7, "CT", "sept", {}}, {3, "CT", "trois", {}}, {5, "T", "cinq", {}}, {9, "T", "neuf", {}}}, 8, 1234);
    // CT stand on the right at x 440 looking left, T on the left at x 40 looking right. Each side
    // counts its own ranks, so both begin at y 80, whatever the ids are.
    const float want[][3] = {{440, 80, kPi}, {440, 140, kPi}, {40, 80, 0}, {40, 140, 0}};
    ASSERT_EQ(game.players.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(game.players[i].x, want[i][0]);
        EXPECT_EQ(game.players[i].y, want[i][1]);
        EXPECT_EQ(game.players[i].angle, want[i][2]);
        EXPECT_EQ(game.players[i].hp, 100);
        EXPECT_EQ(game.players[i].money, 800);
        EXPECT_EQ(game.players[i].weapon, 0u);
    }
    EXPECT_EQ(kPi, 3.1415927f);
    ASSERT_TRUE(game.bomb);
    EXPECT_EQ(game.bomb->carrier, 5);
    EXPECT_FLOAT_EQ(game.bomb->x, 40);
    EXPECT_FLOAT_EQ(game.bomb->y, 80);
    EXPECT_EQ(game.phase, "buy");
    EXPECT_EQ(game.timer, 100u);
    EXPECT_EQ(game.round, 1u);
    // The start instant becomes `last_step`, so the first step is due 50 ms later. Starting from 0
    // would make the first call run steps for time before the match.
    EXPECT_EQ(game.last_step, 1234);
    EXPECT_FALSE(game.paid);
}

// There are five places per side, from y 80 down to 310, and a rank beyond the last uses the last
// one again, so the sixth T shares 310. The only CT still gets y 80, since ranks are counted per
// side.
TEST(Tac2dSpawn, TheFifthAndLaterPlayersOfASideShareTheLastSlot) {
    std::vector<Seat> seats;
    for (int i = 1; i <= 6; ++i) seats.push_back({i, "T", "p", {}});
    seats.push_back({7, "CT", "p", {}});
    SimGame game = opening_match(seats, 8, 0);
    const float ys[] = {80, 140, 200, 260, 310, 310, 80};
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(game.players[i].y, ys[i]) << i;
}

// The position asks whether the team is "T" and the angle and rank ask whether it is "CT", so an
// unknown team gets a mix: x 440 but an angle of 0, and the rank after the T player, y 140. The
// CT's rank is not affected.
TEST(Tac2dSpawn, AnUnknownTeamStandsRightFacingRightAndRanksWithT) {
    EXPECT_EQ(spawn_point("X", 0).x, 440);
    EXPECT_EQ(spawn_point("X", 0).angle, 0);
    SimGame game = opening_match({{1, "T", "a", {}}, {2, "X", "b", {}}, {3, "CT", "c", {}}}, 8, 0);
    EXPECT_EQ(game.players[1].y, 140);
    EXPECT_EQ(game.players[2].y, 80);
}

// The room's number is signed and the match's unsigned, so low values must be raised to 1 and not
// merely converted: -3 becomes 1. From 1 up the number is kept as it is.
TEST(Tac2dSpawn, TargetRoundsBelowTwoPlayToOne) {
    const std::pair<std::int32_t, std::uint32_t> cases[] = {{-3, 1}, {0, 1}, {1, 1}, {2, 2}, {30, 30}};
    for (auto [room, match] : cases) {
        EXPECT_EQ(opening_match({{1, "T", "a", {}}}, room, 0).target_rounds, match) << room;
    }
}

// Without a T there is nobody to carry the bomb, so `bomb` is left empty, and the snapshot has
// none either. A dead T is passed over: player 1 is first in the list, but player 2 gets it.
TEST(Tac2dSpawn, NoLivingTMeansNoBomb) {
    SimGame game = opening_match({{1, "CT", "a", {}}, {2, "CT", "b", {}}}, 8, 0);
    EXPECT_FALSE(game.bomb);
    EXPECT_FALSE(build_state_dto(game, {}, 1).bomb);
    SimGame dead = live_game({player(1, "T", 40, 80), player(2, "T", 40, 140), player(3, "CT", 440, 80)});
    dead.players[0].dead = true;
    reset_bomb(dead);
    ASSERT_TRUE(dead.bomb);
    EXPECT_EQ(dead.bomb->carrier, 2);
}

// ---- Input and purchases -------------------------------------------------

struct InputCase {
    const char* name;
    bool dead;
    float dx, dy, angle;
    float want_dx, want_dy, want_angle;
    // One value serves for all three buttons, since the test presses them together.
    bool want_buttons;
};

// A direction is divided by its length: 3, 4 has length 5 and gives 0.6, 0.8. A length below
// 0.0001 counts as standing still, so noise near 0 is not blown up to full speed. If one of `dx`
// and `dy` is not finite, both become 0. A bad angle is dropped alone, leaving the old angle and
// the good direction.
TEST(Tac2dInput, ADirectionIsNormalisedAndBadNumbersAreNoMovement) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = static_cast<float>(1e39);  // what 1e39 becomes as a float
    const InputCase cases[] = {
        {"3, 4", false, 3, 4, 1.5f, 0.6f, 0.8f, 1.5f, true},
        {"0, 0", false, 0, 0, 1.5f, 0, 0, 1.5f, true},
        {"a length of 0.00005", false, 0.00005f, 0, 1.5f, 0, 0, 1.5f, true},
        {"a length just above 0.0001", false, 0.0002f, 0, 1.5f, 1, 0, 1.5f, true},
        {"-2, 0", false, -2, 0, 1.5f, -1, 0, 1.5f, true},
        {"a NaN angle is ignored", false, 1, 0, nan, 1, 0, 0.25f, true},
        {"an infinite angle is ignored", false, 1, 0, -inf, 1, 0, 0.25f, true},
        {"dx 1e39", false, big, 0, 1.5f, 0, 0, 1.5f, true},
        {"dy minus infinity", false, 0, -inf, 1.5f, 0, 0, 1.5f, true},
        {"a NaN dx", false, nan, 1, 1.5f, 0, 0, 1.5f, true},
        {"a dead player is cleared", true, 3, 4, 1.5f, 0, 0, 0.25f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimPlayer p = player(1, "T", 40, 80);
        // The old values differ from what each row expects, so a field that was not written shows
        // up. An angle of 0.25 afterwards means the old one was kept, not set to 0.
        p.angle = 0.25f;
        p.dx = 0.5f;
        p.dy = 0.5f;
        p.shoot = p.plant = p.defuse = true;
        p.dead = c.dead;
        apply_player_input(p, c.dx, c.dy, c.angle, true, true, true);
        EXPECT_FLOAT_EQ(p.dx, c.want_dx);
        EXPECT_FLOAT_EQ(p.dy, c.want_dy);
        EXPECT_FLOAT_EQ(p.angle, c.want_angle);
        EXPECT_EQ(p.shoot, c.want_buttons);
        EXPECT_EQ(p.plant, c.want_buttons);
        EXPECT_EQ(p.defuse, c.want_buttons);
        EXPECT_TRUE(std::isfinite(p.dx) && std::isfinite(p.dy) && std::isfinite(p.angle));
    }
}

TEST(Tac2dInput, ButtonsAreCopiedAsGiven) {
    SimPlayer p = player(1, "T", 40, 80);
    // The mixed pattern of true, false, true would expose buttons that are simply all set alike,
    // which the table above cannot do.
    apply_player_input(p, 0, 0, 0, true, false, true);
    EXPECT_TRUE(p.shoot);
    EXPECT_FALSE(p.plant);
    EXPECT_TRUE(p.defuse);
}

struct BuyCase {
    const char* name;
    std::string phase;
    // The weapon is signed here because -1 stands for no purchase, while the player's own weapon
    // is unsigned.
    std::int64_t weapon;
    std::int32_t money;
    bool delivered;
    std::int32_t money_after;
    std::uint64_t weapon_after;
};

// Having exactly the price is enough: 1200 buys the SMG and leaves 0. An AWP for 4750 leaves 250
// of 5000. A refused purchase changes neither money nor weapon. Weapon 4 is past the table and
// refused, unlike in firing, where an id past the table uses the last row.
TEST(Tac2dInput, APurchaseIsDeliveredInTheBuyPhaseWhenAffordable) {
    const BuyCase cases[] = {
        {"SMG with exactly 1200", "buy", 1, 1200, true, 0, 1},
        {"SMG with 1199", "buy", 1, 1199, false, 1199, 0},
        {"AWP with 5000", "buy", 3, 5000, true, 250, 3},
        {"the pistol is free", "buy", 0, 0, true, 0, 0},
        {"in the live phase", "live", 1, 5000, false, 5000, 0},
        {"after the round", "round_over", 1, 5000, false, 5000, 0},
        {"no purchase", "buy", -1, 5000, false, 5000, 0},
        {"weapon 4", "buy", 4, 5000, false, 5000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimGame game = live_game(two_sides());
        game.phase = c.phase;
        SimPlayer& p = game.players[0];
        p.money = c.money;
        EXPECT_EQ(apply_purchase(game, p, c.weapon), c.delivered);
        EXPECT_EQ(p.money, c.money_after);
        EXPECT_EQ(p.weapon, c.weapon_after);
    }
}

// The price is taken each time without looking at the weapon held: 3000 - 2 * 1200 = 600.
TEST(Tac2dInput, BuyingTheHeldWeaponChargesAgainAndTheDeadMayBuy) {
    SimGame game = live_game(two_sides());
    game.phase = "buy";
    SimPlayer& p = game.players[0];
    p.money = 3000;
    p.dead = true;
    EXPECT_TRUE(apply_purchase(game, p, 1));
    EXPECT_TRUE(apply_purchase(game, p, 1));
    EXPECT_EQ(p.money, 600);
    EXPECT_EQ(p.weapon, 1u);
}

// ---- The snapshot of a match ---------------------------------------------

TEST(Tac2dState, TheOpeningSnapshotForTheHost) {
    // The room asks for 0 rounds, which the match raises to 1, and that is the value the snapshot
    // must show.
    SimGame game = opening_match({{7, "CT", "sept", "http://a/7.png"}, {5, "T", "cinq", {}}}, 0, 0);
    RoomDTO room;
    room.id = 12;
    room.host_user = 7;
    room.status = "playing";
    room.is_host = true;
    GameStateDTO s = build_state_dto(game, room, 7);
    EXPECT_EQ(s.room.id, 12);
    EXPECT_EQ(s.width, 480.0f);
    EXPECT_EQ(s.height, 360.0f);
    EXPECT_EQ(s.walls.size(), 9u);
    EXPECT_EQ(s.bomb_sites.size(), 2u);
    ASSERT_EQ(s.weapons.size(), 4u);
    EXPECT_EQ(s.weapons[3].id, 3u);
    EXPECT_EQ(s.weapons[3].name, "AWP");
    EXPECT_EQ(s.weapons[3].price, 4750);
    EXPECT_EQ(s.weapons[3].damage, 100);
    ASSERT_EQ(s.players.size(), 2u);
    // `is_me` and the `my_` fields follow the viewer id given as the last argument, here that of
    // player 7.
    EXPECT_TRUE(s.players[0].is_me);
    EXPECT_FALSE(s.players[1].is_me);
    EXPECT_EQ(s.players[0].avatar_url, "http://a/7.png");
    EXPECT_EQ(s.phase, "buy");
    EXPECT_EQ(s.seconds_left, 5.0f);
    EXPECT_EQ(s.round, 1u);
    EXPECT_EQ(s.target_rounds, 1u);
    EXPECT_EQ(s.my_money, 800);
    EXPECT_EQ(s.my_weapon, 0u);
    EXPECT_FALSE(s.round_winner);
    ASSERT_TRUE(s.bomb);
    EXPECT_EQ(s.bomb->state, "carried");
    EXPECT_TRUE(s.bomb->carried);
    EXPECT_EQ(s.bomb->x, 40.0f);
    EXPECT_EQ(s.bomb->y, 80.0f);
    EXPECT_EQ(s.bomb->progress, 0.0f);
    // The fuse is given in seconds and shows its full 40 even before the bomb is planted.
    EXPECT_EQ(s.bomb->fuse, 40.0f);
    EXPECT_TRUE(s.started);
    // The text must write a whole float with its decimal, 40.0 and not 40, so the check is made on
    // the text itself.
    EXPECT_NE(snapshot_text(s).find(R"("fuse":40.0)"), std::string::npos);
    // A viewer without a player sees no "me".
    GameStateDTO other = build_state_dto(game, room, 99);
    EXPECT_FALSE(other.players[0].is_me || other.players[1].is_me);
    EXPECT_EQ(other.my_money, 0);
}

// Planting goes on while the same player shoots: 3 of 30 steps are done. With an interval of 6
// steps, one bullet has left by then and is still flying. The clock shows 797 / 20 seconds, as the
// bomb is not planted yet.
TEST(Tac2dState, BulletsAndPlantProgressReachTheSnapshot) {
    SimGame game = live_game({player(1, "T", 380, 70), player(2, "CT", 40, 300)});
    game.bomb = bomb_at("carried", true, 1, 380, 70);
    game.players[0].plant = true;
    game.players[0].shoot = true;
    game.players[0].angle = kPi;
    steps(game, 3);
    GameStateDTO s = build_state_dto(game, {}, 1);
    EXPECT_EQ(s.bomb->progress, 3.0f / 30.0f);
    EXPECT_EQ(s.bullets.size(), game.bullets.size());
    ASSERT_FALSE(s.bullets.empty());
    EXPECT_EQ(s.bullets[0].x, game.bullets[0].x);
    EXPECT_EQ(s.seconds_left, 797.0f / 20.0f);
}

// The same inputs always give the same match.
TEST(Tac2dStep, AMatchReplaysTheSameFromTheSameInputs) {
    // Each run builds its own game, so nothing carries over from the first to the second.
    auto run = [] {
        SimGame game =
            opening_match({{1, "CT", "a", {}}, {2, "CT", "b", {}}, {3, "T", "c", {}}, {4, "T", "d", {}}}, 3, 0);
        for (int t = 1; t <= 4000; ++t) {
            for (SimPlayer& p : game.players) {
                // The angle depends only on the step number and the player's id, so no random
                // source is involved. `t % 63` times 0.1 goes from 0 to 6.2, nearly a full turn,
                // and the id shifts it so that the players act differently.
                float a = static_cast<float>(t % 63) * 0.1f + static_cast<float>(p.user_id);
                // Inputs are set before the step that uses them. The trigger is released on every
                // third step, while plant and defuse stay pressed, so bomb actions can happen
                // whenever a player is in the right place.
                apply_player_input(p, std::cos(a), std::sin(a * 1.3f), a, t % 3 != 0, true, true);
            }
            // Calls 50 ms apart run exactly one step each, 4000 in all, so each set of inputs is
            // used for one step.
            tac2d_step(game, t * 50);
        }
        return snapshot_text(build_state_dto(game, {}, 1));
    };
    EXPECT_EQ(run(), run());
}

}  // namespace
}  // namespace qzn::tac2d
