/*
 * Holds the rules of a match: inputs change it through `bombix_apply_input`, and `bombix_step`
 * then brings bombs, biome events, blasts and the end up to the given instant. Time and random
 * draws come in from the caller, so the same calls on the same starting match give the same
 * result. Once `finished` is set, both functions leave the match alone. Rendering only reads it,
 * while `bombix_view` joins a step, the prize claim and a picture in one call.
 */
#include "games/bombix_sim.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <random>

namespace qzn::bombix {

namespace {

constexpr Instant kFuse = 2'000;
constexpr Instant kSlideEvery = 60;
constexpr Instant kBlastShown = 500;
constexpr Instant kClosingEvery = 700;
constexpr Instant kClosingFrom = 45'000;
constexpr Instant kGustFrom = 20'000;
constexpr Instant kGustEvery = 8'000;
constexpr double kDropChance = 0.32;
constexpr std::int32_t kPowerCap = 8;
constexpr std::int32_t kSpeedCap = 4;

struct Step {
    std::int32_t dx;
    std::int32_t dy;
};

// The blast's arms, in the order their cells are listed.
constexpr std::array<Step, 4> kArms{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
// A gust blows the way a draw of 0 to 3 picks.
constexpr std::array<Step, 4> kGusts{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};

// Rows are counted downwards, so "up" lowers y. Any other text gives no step.
std::optional<Step> parse_dir(std::string_view dir) {
    if (dir == "up") return Step{0, -1};
    if (dir == "down") return Step{0, 1};
    if (dir == "left") return Step{-1, 0};
    if (dir == "right") return Step{1, 0};
    return std::nullopt;
}

bool inside(const BombixMatch& m, std::int32_t x, std::int32_t y) {
    return x >= 0 && y >= 0 && x < m.width && y < m.height;
}

// Callers check `inside` first.
CellKind& cell_at(BombixMatch& m, std::int32_t x, std::int32_t y) {
    // Row-major: in an arena 15 wide, cell (3, 2) is at 3 + 2 × 15 = 33.
    return m.grid[static_cast<std::size_t>(x + y * m.width)];
}
CellKind cell_at(const BombixMatch& m, std::int32_t x, std::int32_t y) {
    return m.grid[static_cast<std::size_t>(x + y * m.width)];
}

// Speaks of the ground only. Bombs are kept apart from the grid, so callers test for them
// separately.
bool passable(CellKind kind) {
    return kind == CellKind::Empty || kind == CellKind::Bush;
}

bool bomb_at(const BombixMatch& m, std::int32_t x, std::int32_t y) {
    return std::any_of(m.bombs.begin(), m.bombs.end(), [&](const Bomb& b) { return b.x == x && b.y == y; });
}

// Null for a fallen or unknown seat, which is how late inputs of a dead player come to nothing.
// The pointer holds as long as the player list is not resized.
MatchPlayer* living_player(BombixMatch& m, std::int32_t seat) {
    for (auto& p : m.players) {
        if (p.seat == seat && p.alive) return &p;
    }
    return nullptr;
}

void remove_powerups_at(BombixMatch& m, std::int32_t x, std::int32_t y) {
    std::erase_if(m.powerups, [&](const PowerUp& p) { return p.x == x && p.y == y; });
}

// Speeds 0 to 4 wait 160, 138, 116, 94 and 72 ms. The floor of 70 would matter only above the
// present speed cap.
Instant move_wait(const MatchPlayer& p) {
    return std::max<Instant>(70, 160 - 22 * std::max(p.speed, 0));
}

void pick_up(BombixMatch& m, MatchPlayer& p) {
    auto it =
        std::find_if(m.powerups.begin(), m.powerups.end(), [&](const PowerUp& u) { return u.x == p.x && u.y == p.y; });
    if (it == m.powerups.end()) return;
    // Copied first, because the erase invalidates the iterator.
    PowerUpKind kind = it->kind;
    m.powerups.erase(it);
    switch (kind) {
        case PowerUpKind::Bomb: p.max_bombs = std::min(p.max_bombs + 1, kPowerCap); break;
        case PowerUpKind::Fire: p.range = std::min(p.range + 1, kPowerCap); break;
        case PowerUpKind::Speed: p.speed = std::min(p.speed + 1, kSpeedCap); break;
        case PowerUpKind::Kick: p.can_kick = true; break;
        case PowerUpKind::Shield: p.shield = true; break;
        case PowerUpKind::Pierce: p.pierce = true; break;
    }
}

// A bomb counts against its owner until it is gone, sliding or not, and a cell never receives a
// second one.
void drop_bomb(BombixMatch& m, std::int32_t seat, Instant now) {
    MatchPlayer* p = living_player(m, seat);
    if (p == nullptr) return;
    auto lying = std::count_if(m.bombs.begin(), m.bombs.end(), [&](const Bomb& b) { return b.owner_seat == seat; });
    if (lying >= p->max_bombs || bomb_at(m, p->x, p->y)) return;
    // Range and pierce are copied at the drop, so a power-up taken later does not strengthen a
    // bomb already lying.
    m.bombs.push_back(Bomb{p->x, p->y, seat, p->range, p->pierce, now + kFuse, 0, 0, now});
}

// A bomb moves at most one cell per call, and its next move is due 60 ms after `now`, so a late
// call does not make up for missed cells.
void slide_bombs(BombixMatch& m, Instant now) {
    for (std::size_t i = 0; i < m.bombs.size(); ++i) {
        Bomb& b = m.bombs[i];
        if ((b.slide_dx == 0 && b.slide_dy == 0) || now < b.next_slide_at) continue;
        std::int32_t tx = b.x + b.slide_dx;
        std::int32_t ty = b.y + b.slide_dy;
        // The target always differs from the bomb's own cell, so `bomb_at` cannot find the bomb
        // itself. Fallen players do not block.
        bool blocked = !inside(m, tx, ty) || !passable(cell_at(m, tx, ty)) || bomb_at(m, tx, ty) ||
                       std::any_of(m.players.begin(), m.players.end(),
                                   [&](const MatchPlayer& p) { return p.alive && p.x == tx && p.y == ty; });
        // Being blocked ends the slide for good; the bomb rests until it is kicked again.
        if (blocked) {
            b.slide_dx = 0;
            b.slide_dy = 0;
            continue;
        }
        b.x = tx;
        b.y = ty;
        b.next_slide_at = now + kSlideEvery;
    }
}

// Unlike sliding, closing catches up. A call 46,500 ms after the start, with none before it, walls
// three cells, due at 45,000, 45,700 and 46,400.
void close_volcano(BombixMatch& m, Instant now) {
    while (now >= m.next_closing_at && m.closing_index < m.closing_order.size()) {
        CellDTO c = m.closing_order[m.closing_index];
        ++m.closing_index;
        // Counted from the previous deadline rather than from `now`, so irregular calls do not
        // slow the closing.
        m.next_closing_at += kClosingEvery;
        if (!inside(m, c.x, c.y)) continue;
        cell_at(m, c.x, c.y) = CellKind::Wall;
        remove_powerups_at(m, c.x, c.y);
        // A bomb on the cell vanishes without a blast, and below a shield does not save a player.
        std::erase_if(m.bombs, [&](const Bomb& b) { return b.x == c.x && b.y == c.y; });
        for (auto& p : m.players) {
            if (p.alive && p.x == c.x && p.y == c.y) p.alive = false;
        }
    }
}

void blow_gust(BombixMatch& m, Instant now, Rng& rng) {
    // Counted from `now`, so a long pause brings one gust, not a series.
    m.next_wind_at = now + kGustEvery;
    Step gust = kGusts[std::uniform_int_distribution<std::size_t>(0, kGusts.size() - 1)(rng)];
    for (auto& p : m.players) {
        if (!p.alive) continue;
        std::int32_t tx = p.x + gust.dx;
        std::int32_t ty = p.y + gust.dy;
        // Each player is tested alone and other players do not block. `last_move_at` is untouched,
        // so the push does not delay his next move.
        if (inside(m, tx, ty) && passable(cell_at(m, tx, ty)) && !bomb_at(m, tx, ty)) {
            p.x = tx;
            p.y = ty;
        }
    }
}

// The limits are cumulative, giving weights of 28, 28, 16, 12, 8 and 8 out of 100: a draw of 71 is
// Speed, 72 is Kick.
PowerUpKind draw_kind(Rng& rng) {
    int r = std::uniform_int_distribution<int>(0, 99)(rng);
    if (r < 28) return PowerUpKind::Bomb;
    if (r < 56) return PowerUpKind::Fire;
    if (r < 72) return PowerUpKind::Speed;
    if (r < 84) return PowerUpKind::Kick;
    if (r < 92) return PowerUpKind::Shield;
    return PowerUpKind::Pierce;
}

// Works in three passes: the arms change the grid and collect cells, then bombs reached are made
// due, then players on the collected cells are hit. The bomb has already left the list and is
// passed by value.
void detonate(BombixMatch& m, Bomb bomb, Instant now, Rng& rng) {
    Explosion blast;
    blast.cells.push_back({bomb.x, bomb.y});
    std::vector<CellDTO> chained;
    for (Step arm : kArms) {
        for (std::int32_t d = 1; d <= bomb.range; ++d) {
            std::int32_t x = bomb.x + arm.dx * d;
            std::int32_t y = bomb.y + arm.dy * d;
            if (!inside(m, x, y)) break;
            CellKind& kind = cell_at(m, x, y);
            if (kind == CellKind::Wall) break;
            if (kind == CellKind::Block) {
                kind = CellKind::Empty;
                blast.cells.push_back({x, y});
                remove_powerups_at(m, x, y);
                // Drawn after the cell was cleared, so a power-up freed by this blast survives it.
                // Another blast reaching the cell can still destroy it.
                if (std::bernoulli_distribution(kDropChance)(rng)) m.powerups.push_back({x, y, draw_kind(rng)});
                // A plain blast stops at the first block; a piercing one goes on until a wall or
                // its range.
                if (!bomb.pierce) break;
                continue;
            }
            blast.cells.push_back({x, y});
            remove_powerups_at(m, x, y);
            // A bomb does not stop the arm, so the cells behind it burn too.
            if (bomb_at(m, x, y)) chained.push_back({x, y});
        }
    }
    for (CellDTO c : chained) {
        auto it = std::find_if(m.bombs.begin(), m.bombs.end(), [&](const Bomb& b) { return b.x == c.x && b.y == c.y; });
        // Only the deadline moves here. `detonate_due` finds the bomb in the same step, which
        // avoids recursion along a chain.
        if (it != m.bombs.end()) it->explodes_at = now;
    }
    for (auto& p : m.players) {
        if (!p.alive) continue;
        // Players are hit only at this moment; walking into a blast still shown does no harm. A
        // shield absorbs one blast, so a second one in the same step fells the player.
        bool hit = std::any_of(blast.cells.begin(), blast.cells.end(),
                               [&](const CellDTO& c) { return c.x == p.x && c.y == p.y; });
        if (!hit) continue;
        if (p.shield) {
            p.shield = false;
        } else {
            p.alive = false;
        }
    }
    blast.expires_at = now + kBlastShown;
    m.explosions.push_back(std::move(blast));
}

// Searches again from the front after each blast, since a blast can make earlier bombs due. Each
// round removes one bomb and `detonate` adds none, so the loop ends.
void detonate_due(BombixMatch& m, Instant now, Rng& rng) {
    for (;;) {
        auto due = std::find_if(m.bombs.begin(), m.bombs.end(), [&](const Bomb& b) { return now >= b.explodes_at; });
        if (due == m.bombs.end()) return;
        // Copied and erased before it explodes, as the erase invalidates `due`.
        Bomb bomb = *due;
        m.bombs.erase(due);
        detonate(m, bomb, now, rng);
    }
}

// A match of one player never ends here. With several, nobody left alive means a draw, and
// `survivor` counts only when exactly one lives.
void settle_end(BombixMatch& m) {
    if (m.players.size() < 2) return;
    std::optional<std::int32_t> survivor;
    int living = 0;
    for (const auto& p : m.players) {
        if (!p.alive) continue;
        ++living;
        survivor = p.seat;
    }
    if (living > 1) return;
    m.finished = true;
    m.winner_seat = living == 1 ? survivor : std::nullopt;
}

}  // namespace

void bombix_apply_input(BombixMatch& match, std::int32_t seat, std::string_view dir, bool drop, Instant now) {
    if (match.finished) return;
    // The drop comes before the move, so the bomb lies on the cell being left. It does not depend
    // on the move being accepted or on the wait between moves.
    if (drop) drop_bomb(match, seat, now);
    std::optional<Step> step = parse_dir(dir);
    if (!step) return;
    MatchPlayer* p = living_player(match, seat);
    if (p == nullptr) return;
    // A `now` earlier than the last move counts as no time passed, and the move is refused.
    if (std::max<Instant>(now - p->last_move_at, 0) < move_wait(*p)) return;
    std::int32_t tx = p->x + step->dx;
    std::int32_t ty = p->y + step->dy;
    auto kicked =
        std::find_if(match.bombs.begin(), match.bombs.end(), [&](const Bomb& b) { return b.x == tx && b.y == ty; });
    if (kicked != match.bombs.end()) {
        // A bomb ahead stops a player without the kick. With it, he stays in place while the bomb
        // starts 60 ms later, and the kick uses up his wait like a move.
        if (!p->can_kick) return;
        kicked->slide_dx = step->dx;
        kicked->slide_dy = step->dy;
        kicked->next_slide_at = now + kSlideEvery;
        p->last_move_at = now;
        return;
    }
    if (!inside(match, tx, ty) || !passable(cell_at(match, tx, ty))) return;
    p->x = tx;
    p->y = ty;
    p->last_move_at = now;
    // On ice the player goes on until the next cell is blocked, and a bomb only stops him. The
    // whole slide counts as one move.
    if (match.biome == "banquise") {
        for (;;) {
            std::int32_t nx = p->x + step->dx;
            std::int32_t ny = p->y + step->dy;
            if (!inside(match, nx, ny) || !passable(cell_at(match, nx, ny)) || bomb_at(match, nx, ny)) break;
            p->x = nx;
            p->y = ny;
        }
    }
    // Comes after the slide, so power-ups passed on the way stay and only the one on the final
    // cell is taken.
    pick_up(match, *p);
}

// The order matters: bombs slide first and explode where they arrived, and a cell closed by the
// volcano removes its bomb before it can go off. The end is judged last, so two last players
// felled in one step make a draw.
void bombix_step(BombixMatch& match, Instant now, Rng& rng) {
    if (match.finished) return;
    slide_bombs(match, now);
    Instant elapsed = std::max<Instant>(now - match.started_at, 0);
    if (match.biome == "volcan" && elapsed >= kClosingFrom) close_volcano(match, now);
    if (match.biome == "desert" && elapsed >= kGustFrom && now >= match.next_wind_at) blow_gust(match, now, rng);
    std::erase_if(match.explosions, [&](const Explosion& e) { return now >= e.expires_at; });
    detonate_due(match, now, rng);
    settle_end(match);
}

void bombix_step(BombixMatch& match, Instant now) {
    bombix_step(match, now, match.rng);
}

// Hands the end out once by setting the same flag that `note_end` reads, so a claim taken here
// also stops the payment in `settle`.
PrizeClaim bombix_take_claim(BombixMatch& match) {
    if (!match.finished || match.prize_claimed) return {};
    match.prize_claimed = true;
    if (match.winner_seat) return {PrizeClaim::Kind::Winner, *match.winner_seat};
    return {PrizeClaim::Kind::Draw, -1};
}

std::vector<std::string> bombix_render_grid(const BombixMatch& match) {
    // Indexed by the value of CellKind, so both orders must change together.
    static constexpr std::array<char, 4> kChars{'.', '#', '+', '*'};
    std::vector<std::string> rows;
    rows.reserve(static_cast<std::size_t>(std::max(match.height, 0)));
    for (std::int32_t y = 0; y < match.height; ++y) {
        std::string row(static_cast<std::size_t>(std::max(match.width, 0)), '.');
        for (std::int32_t x = 0; x < match.width; ++x) {
            auto index = static_cast<std::size_t>(x + y * match.width);
            // A cell missing from a short grid gets an index past the characters and is drawn as a
            // wall.
            auto kind = index < match.grid.size() ? static_cast<std::size_t>(match.grid[index]) : kChars.size();
            row[static_cast<std::size_t>(x)] = kind < kChars.size() ? kChars[kind] : '#';
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

PlayerDTO bombix_player_entry(const BombixMatch& match, const MatchPlayer& p, std::int32_t viewer_seat) {
    bool on_bush = inside(match, p.x, p.y) && cell_at(match, p.x, p.y) == CellKind::Bush;
    return PlayerDTO{
        p.seat,  p.user_id,   p.pseudo, p.avatar_url, p.x,      p.y,     p.alive, on_bush && p.seat != viewer_seat,
        p.range, p.max_bombs, p.speed,  p.can_kick,   p.pierce, p.shield};
}

// The room is only a frame with id 0 and no code, which the caller replaces with the real one.
GameStateDTO bombix_render(const BombixMatch& match, std::int32_t viewer_seat) {
    GameStateDTO s;
    s.room = RoomDTO{0,
                     "",
                     0,
                     match.finished ? "done" : "playing",
                     match.biome,
                     false,
                     static_cast<std::int32_t>(match.players.size())};
    s.width = match.width;
    s.height = match.height;
    s.grid = bombix_render_grid(match);
    for (const auto& p : match.players) s.players.push_back(bombix_player_entry(match, p, viewer_seat));
    for (const auto& b : match.bombs) s.bombs.push_back({b.x, b.y});
    // Blasts are joined into one list, so a cell where two cross appears twice.
    for (const auto& e : match.explosions) s.explosions.insert(s.explosions.end(), e.cells.begin(), e.cells.end());
    for (const auto& u : match.powerups) s.powerups.push_back({u.x, u.y, std::string(powerup_kind_name(u.kind))});
    s.my_seat = viewer_seat;
    s.finished = match.finished;
    s.winner_seat = match.finished ? match.winner_seat : std::nullopt;
    return s;
}

// Steps first, so an end reached at `now` is both claimed and shown by the same call.
BombixView bombix_view(BombixMatch& match, std::int32_t viewer_seat, Instant now, Rng& rng) {
    bombix_step(match, now, rng);
    PrizeClaim claim = bombix_take_claim(match);
    return {bombix_render(match, viewer_seat), claim};
}

BombixView bombix_view(BombixMatch& match, std::int32_t viewer_seat, Instant now) {
    return bombix_view(match, viewer_seat, now, match.rng);
}

}  // namespace qzn::bombix
