/*
 * Plays the match in fixed time steps: `tac2d_step` turns elapsed time into calls of `step_once`,
 * which acts on the phase. A round goes from "buy" to "live" to "round_over" and back to "buy",
 * until a side reaches the target and "match_over" freezes the game. Inputs and purchases merely
 * change a player's fields between steps; the live step reads them. `build_state_dto` copies the
 * result into the record a viewer receives. Nothing here takes a lock, so callers must serialise
 * access to a game, as the room code does with the hosted matches' mutex.
 */
#include "games/tac2d_sim.hpp"

#include <algorithm>
#include <cmath>

namespace qzn::tac2d {

namespace {

// Limits for a player's centre, not for his edges.
constexpr float kMinX = 10.0f;
constexpr float kMaxX = 470.0f;
constexpr float kMinY = 10.0f;
constexpr float kMaxY = 350.0f;

// Left squared so that callers compare it with squared limits and need no root.
float dist_sq(float ax, float ay, float bx, float by) {
    float dx = ax - bx;
    float dy = ay - by;
    return dx * dx + dy * dy;
}

// Added in 64 bits, so the sum cannot overflow before the cap is applied.
void add_money(SimPlayer& player, std::int32_t amount) {
    std::int64_t sum = static_cast<std::int64_t>(player.money) + amount;
    player.money = static_cast<std::int32_t>(std::min<std::int64_t>(sum, kMoneyCap));
}

// False for a side with no players at all, as well as for one whose players are all dead.
bool team_alive(const SimGame& game, std::string_view team) {
    return std::any_of(game.players.begin(), game.players.end(),
                       [&](const SimPlayer& p) { return p.team == team && !p.dead; });
}

// Counts a phase timer down by one step; true when the phase ends in this step
// (a timer at n ends its phase on the n-th step after it was set).
bool count_down(std::uint32_t& timer) {
    // A timer at 0 also ends the phase; decrementing it would wrap the unsigned value to a huge
    // count.
    if (timer <= 1) {
        timer = 0;
        return true;
    }
    --timer;
    return false;
}

// The axes are tried one after the other, so a player pushing diagonally into a wall still slides
// along it. The second test uses the x just reached, which keeps him out of corners that neither
// move alone would enter.
void move_player(SimPlayer& p) {
    if (p.dx == 0.0f && p.dy == 0.0f) return;
    float cx = p.x + kPlayerSpeed * p.dx;
    if (!hits_wall(cx, p.y, kPlayerHalf)) p.x = std::clamp(cx, kMinX, kMaxX);
    float cy = p.y + kPlayerSpeed * p.dy;
    if (!hits_wall(p.x, cy, kPlayerHalf)) p.y = std::clamp(cy, kMinY, kMaxY);
}

// The bullet carries its own team, owner and damage, so it flies on unchanged if the shooter dies
// or buys another weapon.
void fire(SimGame& game, SimPlayer& p) {
    const Weapon& row = weapon_row(p.weapon);
    float c = std::cos(p.angle);
    float s = std::sin(p.angle);
    SimBullet& b = game.bullets.emplace_back();
    b.team = p.team;
    b.x = p.x + kBulletStart * c;
    b.y = p.y + kBulletStart * s;
    b.vx = kBulletSpeed * c;
    b.vy = kBulletSpeed * s;
    b.owner = p.user_id;
    b.damage = row.damage;
    b.ttl = kBulletLife;
    // With an interval of 4, a shot on step 10 allows the next on step 14, as `live_step` counts
    // down before it tests for readiness.
    p.cooldown = row.fire_interval;
}

// Needs a bomb in the state "carried" or "planted"; `live_step` checks this before the call.
void step_bomb(SimGame& game) {
    SimBomb& bomb = *game.bomb;
    // The state "carried" also covers a bomb lying on the ground; the `carried` flag tells the two
    // apart.
    if (bomb.state == "carried" && bomb.carried) {
        SimPlayer* carrier = find_player(game, bomb.carrier);
        // The carrier died or left the match. The bomb stays at the position copied in the last
        // step, and can be picked up from the next step on.
        if (!carrier || carrier->dead) {
            bomb.carried = false;
            bomb.plant_progress = 0;
            return;
        }
        bomb.x = carrier->x;
        bomb.y = carrier->y;
        // Planting must be unbroken: one step without the key or outside a site puts the progress
        // back to 0.
        if (carrier->plant && in_bomb_site(bomb.x, bomb.y)) {
            if (++bomb.plant_progress >= kPlantSteps) {
                bomb.state = "planted";
                bomb.carried = false;
                bomb.defuse_progress = 0;
                bomb.fuse = kFuseSteps;
            }
        } else {
            bomb.plant_progress = 0;
        }
    } else if (bomb.state == "carried") {
        // The first living T in range in list order gets it, not the nearest.
        for (const SimPlayer& p : game.players) {
            if (!p.dead && p.team == "T" && dist_sq(p.x, p.y, bomb.x, bomb.y) <= kPickupDistSq) {
                bomb.carried = true;
                bomb.carrier = p.user_id;
                bomb.plant_progress = 0;
                break;
            }
        }
    } else if (bomb.state == "planted") {
        // The fuse runs before the defusing, so a defuse that would finish on the fuse's last step
        // comes too late.
        if (count_down(bomb.fuse)) {
            bomb.state = "exploded";
            return;
        }
        // At most one defuser counts in a step, so two are no faster than one. The progress
        // belongs to the bomb: a teammate can take over without loss if no step passes between
        // them.
        for (const SimPlayer& p : game.players) {
            if (!p.dead && p.team == "CT" && p.defuse && dist_sq(p.x, p.y, bomb.x, bomb.y) <= kDefuseDistSq) {
                if (++bomb.defuse_progress >= kDefuseSteps) bomb.state = "defused";
                return;
            }
        }
        bomb.defuse_progress = 0;
    }
}

// The order of the tests decides ties. A planted bomb keeps the round open even when every T is
// dead; it then ends by defusal, by explosion or with the last CT.
void end_of_round(SimGame& game) {
    const SimBomb* bomb = game.bomb ? &*game.bomb : nullptr;
    if (bomb && bomb->state == "defused") return end_round(game, "CT");
    if (bomb && bomb->state == "planted") {
        // The round clock stands still while the bomb ticks.
        if (!team_alive(game, "CT")) end_round(game, "T");
        return;
    }
    if (bomb && bomb->state == "exploded") return end_round(game, "T");
    // If both sides are dead with no bomb planted, this test comes first and CT wins. CT also wins
    // when the clock runs out.
    if (!team_alive(game, "T")) return end_round(game, "CT");
    if (!team_alive(game, "CT")) return end_round(game, "T");
    if (count_down(game.timer)) end_round(game, "CT");
}

// The order matters: all players move before any bullet does, so hits are judged on the new
// positions, and a new bullet already flies in the step it was fired. The bomb comes after the
// bullets, so a defuser shot in this step no longer counts.
void live_step(SimGame& game) {
    for (SimPlayer& p : game.players) {
        if (p.cooldown > 0) --p.cooldown;
        bool ready = p.cooldown == 0;
        if (p.dead) continue;
        move_player(p);
        if (p.shoot && ready) fire(game, p);
    }
    // Calls `advance_bullet` once for each bullet, in firing order, and closes the gaps in place.
    // A target killed by an earlier bullet no longer stops a later one.
    auto kept = game.bullets.begin();
    for (auto it = game.bullets.begin(); it != game.bullets.end(); ++it) {
        if (advance_bullet(*it, game.players)) {
            if (kept != it) *kept = std::move(*it);
            ++kept;
        }
    }
    game.bullets.erase(kept, game.bullets.end());
    if (game.bomb && (game.bomb->state == "carried" || game.bomb->state == "planted")) step_bomb(game);
    end_of_round(game);
}

// Money, weapons and scores carry over, and `round_winner` keeps the last round's result.
void new_round(SimGame& game) {
    ++game.round;
    place_at_spawns(game.players);
    for (SimPlayer& p : game.players) {
        p.hp = kSpawnHp;
        p.dx = 0;
        p.dy = 0;
        p.cooldown = 0;
        p.dead = false;
        p.shoot = false;
        p.plant = false;
        p.defuse = false;
    }
    game.bullets.clear();
    // Must follow the placing and the loop above, because it skips dead players and copies the
    // carrier's position.
    reset_bomb(game);
    game.phase = "buy";
    game.timer = kBuySteps;
}

}  // namespace

// Each side has its own rank: players T, CT, T get ranks 0, 0 and 1. Any team other than "CT" is
// counted with T.
void place_at_spawns(std::vector<SimPlayer>& players) {
    std::size_t ct_rank = 0;
    std::size_t other_rank = 0;
    for (SimPlayer& p : players) {
        std::size_t rank = p.team == "CT" ? ct_rank++ : other_rank++;
        SpawnPoint at = spawn_point(p.team, rank);
        p.x = at.x;
        p.y = at.y;
        p.angle = at.angle;
    }
}

// Health, money and weapon are not set here and keep the defaults of `SimPlayer`. With `last_step`
// at `now_ms`, the first step falls due one tick later.
SimGame opening_match(const std::vector<Seat>& seats, std::int32_t room_target_rounds, std::int64_t now_ms) {
    SimGame game;
    game.players.reserve(seats.size());
    for (const Seat& seat : seats) {
        SimPlayer& p = game.players.emplace_back();
        p.team = seat.team;
        p.pseudo = seat.pseudo;
        p.avatar_url = seat.avatar_url;
        p.user_id = seat.user_id;
    }
    place_at_spawns(game.players);
    game.phase = "buy";
    game.last_step = now_ms;
    game.timer = kBuySteps;
    game.round = 1;
    // Tested before the cast, which would turn -1 into 4294967295 rounds.
    game.target_rounds = room_target_rounds >= 2 ? static_cast<std::uint32_t>(room_target_rounds) : 1u;
    reset_bomb(game);
    return game;
}

// With 50 ms ticks, a call after 120 ms runs 2 steps and moves `last_step` by 100, so the other 20
// ms count towards the next call.
void tac2d_step(SimGame& game, std::int64_t now_ms) {
    // A clock that went back gives 0 and runs nothing.
    std::int64_t elapsed = now_ms > game.last_step ? now_ms - game.last_step : 0;
    if (elapsed < kTickMs) return;
    int steps = 0;
    while (elapsed >= kTickMs && steps < kMaxStepsPerCall) {
        step_once(game);
        elapsed -= kTickMs;
        game.last_step += kTickMs;
        ++steps;
    }
    // A long pause is not caught up beyond the last step run.
    if (steps == kMaxStepsPerCall) game.last_step = now_ms;
}

// One call handles one phase, so a phase set here is first played on the next step. Players do not
// move or shoot outside "live", though their inputs are kept.
void step_once(SimGame& game) {
    if (game.phase == "buy") {
        if (count_down(game.timer)) {
            game.phase = "live";
            game.timer = kLiveSteps;
        }
    } else if (game.phase == "round_over") {
        if (count_down(game.timer)) new_round(game);
    } else if (game.phase == "live") {
        live_step(game);
    }
}

// Expects "CT" or "T"; any other value would score for T. Every player is paid, dead or alive.
void end_round(SimGame& game, std::string_view winner) {
    if (winner == "CT") {
        ++game.score_ct;
    } else {
        ++game.score_t;
    }
    game.round_winner = std::string(winner);
    for (SimPlayer& p : game.players) add_money(p, p.team == winner ? kRoundWinReward : kRoundLossReward);
    game.bullets.clear();
    if (game.score_t >= game.target_rounds || game.score_ct >= game.target_rounds) {
        // The scores cannot be equal here: a single point was just added, and the match ends on
        // the first score to reach the target.
        game.match_winner = game.score_t > game.score_ct ? "T" : "CT";
        game.phase = "match_over";
        game.timer = 0;
    } else {
        game.phase = "round_over";
        game.timer = kRoundOverSteps;
    }
}

// The first living T in list order carries the bomb; without one the round has no bomb.
void reset_bomb(SimGame& game) {
    game.bomb.reset();
    for (const SimPlayer& p : game.players) {
        if (p.team == "T" && !p.dead) {
            SimBomb& bomb = game.bomb.emplace();
            bomb.state = "carried";
            bomb.carried = true;
            bomb.carrier = p.user_id;
            bomb.x = p.x;
            bomb.y = p.y;
            bomb.plant_progress = 0;
            bomb.defuse_progress = 0;
            bomb.fuse = kFuseSteps;
            return;
        }
    }
}

// False tells the caller to drop the bullet: it ran out, left the arena, met a wall or hit a
// player. A wall is tested before the players, so it wins where both are touched.
bool advance_bullet(SimBullet& bullet, std::vector<SimPlayer>& players) {
    if (bullet.ttl == 0) return false;
    --bullet.ttl;
    bullet.x += bullet.vx;
    bullet.y += bullet.vy;
    if (bullet.x < 0.0f || bullet.x > kArenaWidth || bullet.y < 0.0f || bullet.y > kArenaHeight) return false;
    if (hits_wall(bullet.x, bullet.y, kBulletHalf)) return false;
    for (SimPlayer& target : players) {
        // Shots pass through the dead, the shooter and his teammates.
        if (target.dead || target.team == bullet.team || target.user_id == bullet.owner) continue;
        if (dist_sq(target.x, target.y, bullet.x, bullet.y) > kHitDistSq) continue;
        target.hp -= bullet.damage;
        if (target.hp <= 0) {
            target.hp = 0;
            target.dead = true;
            // The shooter is paid even if he has died since; if he left the match, nobody is.
            for (SimPlayer& shooter : players) {
                if (shooter.user_id == bullet.owner) {
                    add_money(shooter, kKillReward);
                    break;
                }
            }
        }
        return false;
    }
    return true;
}

// Stores what the player wants; `live_step` carries it out. The values stay in force for every
// step until the next input, his death being handled there, or a new round.
void apply_player_input(SimPlayer& player, float dx, float dy, float angle, bool shoot, bool plant, bool defuse) {
    if (player.dead) {
        player.dx = 0;
        player.dy = 0;
        player.shoot = false;
        player.plant = false;
        player.defuse = false;
        return;
    }
    // A component that is not finite (1e39 read as a float is infinite) is no
    // movement, as a NaN length is.
    float len = std::isfinite(dx) && std::isfinite(dy) ? std::sqrt(dx * dx + dy * dy) : 0.0f;
    // Scaled to length 1, so a diagonal is no faster: (3, 4) has length 5 and becomes (0.6, 0.8).
    // The threshold also avoids a division by zero.
    if (len > 0.0001f) {
        player.dx = dx / len;
        player.dy = dy / len;
    } else {
        player.dx = 0;
        player.dy = 0;
    }
    // An angle that is not finite leaves the old one, since its sine and cosine would be NaN and
    // spoil the bullet's position.
    if (std::isfinite(angle)) player.angle = angle;
    player.shoot = shoot;
    player.plant = plant;
    player.defuse = defuse;
}

// The range is checked before the table is read. Nothing is given back for the weapon held before.
bool apply_purchase(const SimGame& game, SimPlayer& player, std::int64_t weapon) {
    if (weapon < 0 || game.phase != "buy" || weapon > static_cast<std::int64_t>(kLastWeapon)) return false;
    std::int32_t price = WEAPONS[static_cast<std::size_t>(weapon)].price;
    if (player.money < price) return false;
    player.money -= price;
    player.weapon = static_cast<std::uint64_t>(weapon);
    return true;
}

// The pointer goes into the vector and is valid until players are added or removed.
SimPlayer* find_player(SimGame& game, std::int32_t user_id) {
    for (SimPlayer& p : game.players) {
        if (p.user_id == user_id) return &p;
    }
    return nullptr;
}

const SimPlayer* find_player(const SimGame& game, std::int32_t user_id) {
    // The cast is sound because the other overload only reads, and the result is const again.
    return find_player(const_cast<SimGame&>(game), user_id);
}

// Lists those still in the match on the winning side; empty while there is no winner.
std::vector<std::int32_t> match_winners(const SimGame& game) {
    std::vector<std::int32_t> out;
    if (!game.match_winner) return out;
    for (const SimPlayer& p : game.players) {
        if (p.team == *game.match_winner) out.push_back(p.user_id);
    }
    return out;
}

GameStateDTO build_state_dto(const SimGame& game, const RoomDTO& viewer_room, std::int32_t viewer) {
    GameStateDTO state;
    state.width = kArenaWidth;
    state.height = kArenaHeight;
    state.walls = wall_dtos();
    state.players.reserve(game.players.size());
    for (const SimPlayer& p : game.players) {
        PlayerStateDTO& d = state.players.emplace_back();
        d.user_id = p.user_id;
        d.team = p.team;
        d.pseudo = p.pseudo;
        d.avatar_url = p.avatar_url;
        d.x = p.x;
        d.y = p.y;
        d.angle = p.angle;
        d.hp = p.hp;
        d.dead = p.dead;
        d.money = p.money;
        d.weapon = p.weapon;
    }
    state.bullets.reserve(game.bullets.size());
    for (const SimBullet& b : game.bullets) state.bullets.push_back({b.x, b.y});
    state.phase = game.phase;
    // Step counts shown in seconds: n steps of 50 ms are n / 20 s, the float
    // nearest to the exact value.
    state.seconds_left = static_cast<float>(game.timer) / 20.0f;
    state.round = game.round;
    state.score_t = game.score_t;
    state.score_ct = game.score_ct;
    state.target_rounds = game.target_rounds;
    state.round_winner = game.round_winner;
    state.match_winner = game.match_winner;
    state.weapons = weapon_dtos();
    if (game.bomb) {
        const SimBomb& b = *game.bomb;
        BombDTO& d = state.bomb.emplace();
        d.x = b.x;
        d.y = b.y;
        d.state = b.state;
        d.carried = b.carried;
        // The progress is a share of the steps needed, below 1 in both states; a defused or
        // exploded bomb keeps the default 0.
        if (b.state == "carried") {
            d.progress = static_cast<float>(b.plant_progress) / static_cast<float>(kPlantSteps);
        } else if (b.state == "planted") {
            d.progress = static_cast<float>(b.defuse_progress) / static_cast<float>(kDefuseSteps);
        }
        d.fuse = static_cast<float>(b.fuse) / 20.0f;
    }
    state.bomb_sites = bomb_site_dtos();
    state.started = true;
    // The room, `is_me` and the viewer's money and weapon.
    personalize_state(state, viewer_room, viewer);
    return state;
}

}  // namespace qzn::tac2d
