// The bomb maze's rules without a database: the map, the closing order, moves,
// kicks, ice, blasts and chains, drops, gusts, the volcano and the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <tuple>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "games/bombix_map.hpp"
#include "games/bombix_sim.hpp"

namespace qzn::bombix {
// Failures name cells as (x,y).
inline void PrintTo(const CellDTO& c, std::ostream* out) {
    *out << "(" << c.x << "," << c.y << ")";
}
}  // namespace qzn::bombix

namespace {

using namespace qzn::bombix;

// Every time below is a millisecond offset from this instant. It is well above zero, so a time
// just before the start, such as kStart - 160, is still positive.
constexpr Instant kStart = 1'000'000;

// A bordered arena without pillars or blocks: each case puts what it needs.
BombixMatch open_arena(std::vector<CellDTO> spawns, std::string biome = "classic") {
    BombixMatch m;
    m.biome = std::move(biome);
    // Cells are stored row by row: 15 columns by 13 rows give 195 entries, and (x,y) sits at x + y
    // * kWidth. The loop below then turns the outer ring into walls.
    m.grid.assign(static_cast<std::size_t>(kWidth * kHeight), CellKind::Empty);
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            if (x == 0 || y == 0 || x == kWidth - 1 || y == kHeight - 1) m.grid[x + y * kWidth] = CellKind::Wall;
        }
    }
    // A player's seat is its index in m.players. The tests rely on this when they pass seat 0 as
    // input and then look at m.players[0].
    for (std::size_t i = 0; i < spawns.size(); ++i) {
        MatchPlayer p;
        p.seat = static_cast<std::int32_t>(i);
        p.user_id = 100 + p.seat;
        p.pseudo = "p" + std::to_string(i);
        p.x = spawns[i].x;
        p.y = spawns[i].y;
        // A player at speed 0 waits 160 ms between moves, so this value lets the first input at
        // exactly kStart go through. With kStart itself here, the opening move of nearly every
        // test would be refused.
        p.last_move_at = kStart - 160;
        m.players.push_back(p);
    }
    // The closing order and the two timers hold the same values bombix_open_match gives a real
    // match, so the lava and gust tests can count from kStart.
    m.closing_order = bombix_closing_order();
    m.started_at = kStart;
    m.next_closing_at = kStart + 45'000;
    m.next_wind_at = kStart + 20'000;
    // A fixed seed makes the steps that draw from the match's own generator come out the same on
    // each run.
    m.rng.seed(7);
    return m;
}

// Returns a reference, so tests can write through it to place walls, blocks and bushes. Nothing
// checks the range: x = 15 would land on the first cell of the next row.
CellKind& at(BombixMatch& m, std::int32_t x, std::int32_t y) {
    return m.grid[static_cast<std::size_t>(x + y * kWidth)];
}

Bomb bomb(std::int32_t x, std::int32_t y, std::int32_t owner, std::int32_t range, Instant explodes_at,
          bool pierce = false) {
    // The trailing zeros include the slide direction, so a bomb built here lies still until
    // something kicks it. The fuse is an absolute instant, not a duration.
    return Bomb{x, y, owner, range, pierce, explodes_at, 0, 0, 0};
}

CellDTO pos(const MatchPlayer& p) {
    return {p.x, p.y};
}

// ---- map ----

TEST(BombixMap, GeneratedGridsKeepWallsPillarsAndSpawnCrossesClear) {
    struct Case {
        std::string biome;
        unsigned players;
    };
    // "Autre" stands for a biome name the generator has no special rule for: it must still give a
    // full grid with clear spawns and no bushes.
    const std::vector<Case> cases = {{"classic", 2}, {"foret", 3},  {"banquise", 9},
                                     {"volcan", 5},  {"desert", 4}, {"Autre", 2}};
    for (const auto& c : cases) {
        for (std::uint64_t seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE(c.biome + " seed " + std::to_string(seed));
            Rng rng(seed);
            auto grid = bombix_generate_grid(c.players, c.biome, rng);
            ASSERT_EQ(grid.size(), 195u);
            int walls = 0;
            for (std::int32_t y = 0; y < kHeight; ++y) {
                for (std::int32_t x = 0; x < kWidth; ++x) {
                    CellKind k = grid[x + y * kWidth];
                    bool border = x == 0 || y == 0 || x == 14 || y == 12;
                    // Pillars stand where both coordinates are even, so (2,2) is a wall while
                    // (2,1) and (1,2) stay passable.
                    bool pillar = x % 2 == 0 && y % 2 == 0;
                    if (border || pillar) {
                        EXPECT_EQ(k, CellKind::Wall) << x << "," << y;
                    } else {
                        EXPECT_NE(k, CellKind::Wall) << x << "," << y;
                    }
                    walls += k == CellKind::Wall;
                    if (c.biome != "foret") {
                        EXPECT_NE(k, CellKind::Bush);
                    }
                }
            }
            // The border takes 2 * 15 + 2 * 11 = 52 cells and the inner pillars 6 * 5 = 30. That
            // makes 82 walls and leaves 113 cells for players, blocks and bushes.
            EXPECT_EQ(walls, 195 - 113);
            for (unsigned s = 0; s < c.players; ++s) {
                auto [sx, sy] = kSpawnPoints[s];
                for (auto [dx, dy] : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    CellKind k = grid[(sx + dx) + (sy + dy) * kWidth];
                    // Walls are accepted because a cross may touch the border: around (1,1) the
                    // left and upper arms are walls, and (1,1), (2,1) and (1,2) must be empty. A
                    // block or bush there would fail.
                    EXPECT_TRUE(k == CellKind::Empty || k == CellKind::Wall) << sx + dx << "," << sy + dy;
                }
            }
        }
    }
}

TEST(BombixMap, FillFollowsTheBiomesChanceAndOnlyTheForestHasBushes) {
    struct Case {
        std::string biome;
        double blocks;  // share of fillable cells that are blocks or bushes
        double bushes;  // share of those that are bushes
    };
    const std::vector<Case> cases = {
        {"classic", 0.72, 0}, {"foret", 0.72, 0.4}, {"banquise", 0.62, 0}, {"volcan", 0.78, 0}, {"desert", 0.72, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.biome);
        // One generator runs through all 400 rounds, so each round draws a fresh grid. Seeding
        // inside the loop would measure the same grid 400 times.
        Rng rng(99);
        int filled = 0;
        int bushes = 0;
        int fillable = 0;
        for (int round = 0; round < 400; ++round) {
            auto grid = bombix_generate_grid(2, c.biome, rng);
            for (auto k : grid) {
                filled += k == CellKind::Block || k == CellKind::Bush;
                bushes += k == CellKind::Bush;
            }
            fillable += 113 - 6;  // two corner crosses keep three free cells each
        }
        // 400 grids of 107 fillable cells give 42,800 samples. The standard error is about 0.002,
        // so the 0.01 tolerance leaves room for chance but still tells 0.72 from 0.78 or 0.62.
        EXPECT_NEAR(static_cast<double>(filled) / fillable, c.blocks, 0.01);
        // The bush share is taken from the filled cells, not from all cells, and the condition
        // avoids dividing by zero if nothing was filled.
        EXPECT_NEAR(filled ? static_cast<double>(bushes) / filled : 0.0, c.bushes, 0.015);
    }
}

TEST(BombixMap, OpeningMatchSeatsPlayersOnTheirSpawnsAndASeedReplaysIt) {
    std::vector<qzn::PlayerCard> seats = {{11, "ana", std::nullopt}, {12, "bob", "http://a/b.png"}, {13, "cy", {}}};
    BombixMatch a = bombix_open_match(seats, "foret", kStart, 1234);
    BombixMatch b = bombix_open_match(seats, "foret", kStart, 1234);
    BombixMatch c = bombix_open_match(seats, "foret", kStart, 4321);
    EXPECT_EQ(a.grid, b.grid);
    EXPECT_NE(a.grid, c.grid);
    // Equal generators matter as much as equal grids: both matches go on from the same random
    // state, so later drops and gusts repeat too.
    EXPECT_EQ(a.rng, b.rng);
    ASSERT_EQ(a.players.size(), 3u);
    const std::vector<CellDTO> spawns = {{1, 1}, {13, 1}, {1, 11}};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& p = a.players[i];
        EXPECT_EQ(p.seat, static_cast<int>(i));
        EXPECT_EQ(p.user_id, seats[i].user_id);
        EXPECT_EQ(p.pseudo, seats[i].pseudo);
        EXPECT_EQ(p.avatar_url, seats[i].avatar_url);
        EXPECT_EQ(pos(p), spawns[i]);
        EXPECT_TRUE(p.alive);
        EXPECT_EQ(std::tuple(p.range, p.max_bombs, p.speed, p.can_kick, p.pierce, p.shield),
                  std::tuple(1, 1, 0, false, false, false));
        EXPECT_EQ(p.last_move_at, kStart - 160);
    }
    EXPECT_EQ(a.biome, "foret");
    EXPECT_EQ(a.closing_order.size(), 143u);
    EXPECT_EQ(a.closing_index, 0u);
    EXPECT_EQ(a.started_at, kStart);
    EXPECT_EQ(a.next_closing_at, kStart + 45'000);
    EXPECT_EQ(a.next_wind_at, kStart + 20'000);
    EXPECT_FALSE(a.finished);
    EXPECT_FALSE(a.prize_claimed);
    EXPECT_FALSE(a.winner_seat);
    EXPECT_TRUE(a.bombs.empty() && a.explosions.empty() && a.powerups.empty());

    // Nine players can be seated, as the replay test at the end does. A tenth must raise
    // length_error.
    std::vector<qzn::PlayerCard> ten(10, qzn::PlayerCard{1, "x", std::nullopt});
    EXPECT_THROW(bombix_open_match(ten, "classic", kStart, 1), std::length_error);
}

TEST(BombixMap, ClosingOrderSpiralsInwardOverThe143InnerCells) {
    auto order = bombix_closing_order();
    ASSERT_EQ(order.size(), 143u);
    struct Case {
        std::size_t index;
        CellDTO cell;
    };
    // The first ring runs right along row 1 (entries 0 to 12), down column 13 (to 22), left along
    // row 11 (to 34) and up column 1 (to 43). That is 44 cells, so the second ring starts at index
    // 44 on (2,2). The spiral ends in the middle of row 6.
    const std::vector<Case> cases = {{0, {1, 1}},    {1, {2, 1}},    {12, {13, 1}}, {13, {13, 2}},
                                     {22, {13, 11}}, {23, {12, 11}}, {34, {1, 11}}, {43, {1, 2}},
                                     {44, {2, 2}},   {140, {6, 6}},  {141, {7, 6}}, {142, {8, 6}}};
    for (const auto& c : cases) EXPECT_EQ(order[c.index], c.cell) << "entry " << c.index + 1;
    std::set<std::pair<int, int>> seen;
    for (auto cell : order) {
        EXPECT_TRUE(cell.x >= 1 && cell.x <= 13 && cell.y >= 1 && cell.y <= 11) << cell.x << "," << cell.y;
        seen.insert({cell.x, cell.y});
    }
    // 143 entries, all inside the 13 by 11 interior and all different, mean each inner cell comes
    // up exactly once. Pillar cells are included, so they use up a closing as well.
    EXPECT_EQ(seen.size(), 143u);
}

// ---- moves ----

TEST(BombixSim, MoveCadenceFollowsTheSpeedLevel) {
    struct Case {
        std::int32_t speed;
        Instant after;
        bool moves;
    };
    // The wait is 160 ms less 22 ms per level: level 3 gives 160 - 66 = 94. Each pair of cases
    // tests the last refused millisecond and the first accepted one. A negative level waits as
    // long as level 0.
    const std::vector<Case> cases = {{0, 159, false},  {0, 160, true}, {1, 137, false}, {1, 138, true},
                                     {3, 93, false},   {3, 94, true},  {4, 71, false},  {4, 72, true},
                                     {-2, 159, false}, {-2, 160, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("speed " + std::to_string(c.speed) + " after " + std::to_string(c.after));
        BombixMatch m = open_arena({{3, 3}, {11, 9}});
        m.players[0].speed = c.speed;
        bombix_apply_input(m, 0, "right", false, kStart);
        ASSERT_EQ(pos(m.players[0]), (CellDTO{4, 3}));
        // The cell below is free, so only the wait can hold the player at (4,3).
        bombix_apply_input(m, 0, "down", false, kStart + c.after);
        EXPECT_EQ(pos(m.players[0]), (c.moves ? CellDTO{4, 4} : CellDTO{4, 3}));
    }
}

TEST(BombixSim, ARefusedMoveDoesNotRestartTheWait) {
    BombixMatch m = open_arena({{3, 3}, {11, 9}});
    bombix_apply_input(m, 0, "right", false, kStart);
    // This try comes 60 ms too early. If it reset last_move_at, the next move would be due at 260
    // ms and the one at 160 ms below would fail.
    bombix_apply_input(m, 0, "right", false, kStart + 100);
    EXPECT_EQ(pos(m.players[0]), (CellDTO{4, 3}));
    bombix_apply_input(m, 0, "right", false, kStart + 160);
    EXPECT_EQ(pos(m.players[0]), (CellDTO{5, 3}));
}

TEST(BombixSim, InputsThatDoNotApplyChangeNothing) {
    struct Case {
        std::string name;
        std::int32_t seat;
        std::string dir;
        CellDTO expected;
    };
    // Direction text is matched exactly, so "Up" with a capital does nothing, and a seat without a
    // player is ignored. The last case moves right in the same arena, which shows that the other
    // refusals come from the input or the obstacle and not from the setup.
    const std::vector<Case> cases = {
        {"unknown text", 0, "Up", {3, 3}},    {"none", 0, "none", {3, 3}},         {"blank", 0, "", {3, 3}},
        {"no such seat", 5, "right", {3, 3}}, {"into a wall", 0, "left", {3, 3}},  {"into a block", 0, "up", {3, 3}},
        {"into a bomb", 0, "down", {3, 3}},   {"a free cell", 0, "right", {4, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BombixMatch m = open_arena({{3, 3}, {11, 9}});
        at(m, 2, 3) = CellKind::Wall;
        at(m, 3, 2) = CellKind::Block;
        m.bombs.push_back(bomb(3, 4, 1, 1, kStart + 2'000));
        bombix_apply_input(m, c.seat, c.dir, false, kStart);
        EXPECT_EQ(pos(m.players[0]), c.expected);
    }
    // The player stands on the corner cell, which is emptied, so no wall holds it back. The move
    // must be refused because it leaves the grid, before a cell at y = -1 or x = -1 is looked up.
    BombixMatch edge = open_arena({{0, 0}, {11, 9}});
    at(edge, 0, 0) = CellKind::Empty;
    bombix_apply_input(edge, 0, "up", false, kStart);
    bombix_apply_input(edge, 0, "left", false, kStart);
    EXPECT_EQ(pos(edge.players[0]), (CellDTO{0, 0}));
}

TEST(BombixSim, KickedBombSlidesOneCellPerStepAndStopsInFrontOfObstacles) {
    struct Case {
        std::string name;
        bool stops_at_6;  // else the bomb reaches x 7 (blocked by a wall at 8)
    };
    const std::vector<Case> cases = {{"block", true},         {"wall", true},         {"bomb", true},
                                     {"living player", true}, {"dead player", false}, {"power-up", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BombixMatch m = open_arena({{3, 5}, {11, 9}, {7, 5}});
        // The third player stands on (7,5) in the two player cases and differs there only by being
        // alive. In the other cases it is moved to row 9, out of the bomb's way. Players 0 and 1
        // stay alive, so the match goes on.
        m.players[2].alive = c.name == "living player";
        if (c.name != "living player" && c.name != "dead player") m.players[2].y = 9;
        m.players[0].can_kick = true;
        at(m, 8, 5) = CellKind::Wall;
        if (c.name == "block") at(m, 7, 5) = CellKind::Block;
        if (c.name == "wall") at(m, 7, 5) = CellKind::Wall;
        if (c.name == "power-up") m.powerups.push_back({7, 5, PowerUpKind::Fire});
        // The fuse outlasts the last step, 1,100 ms after the start, so the bomb cannot go off in
        // the middle of the slide.
        m.bombs.push_back(bomb(4, 5, 0, 1, kStart + 10'000));
        if (c.name == "bomb") m.bombs.push_back(bomb(7, 5, 1, 1, kStart + 10'000));

        bombix_apply_input(m, 0, "right", false, kStart);
        EXPECT_EQ(pos(m.players[0]), (CellDTO{3, 5})) << "the kicker stays";
        // A kick uses up the kicker's move: it restarts the wait even though the player did not
        // change cells.
        EXPECT_EQ(m.players[0].last_move_at, kStart);
        // The kick only sets the bomb moving. Its first cell comes 60 ms later, so nothing has
        // changed at 59 ms.
        bombix_step(m, kStart + 59);
        EXPECT_EQ(m.bombs[0].x, 4);
        bombix_step(m, kStart + 60);
        EXPECT_EQ(m.bombs[0].x, 5);
        bombix_step(m, kStart + 60);
        EXPECT_EQ(m.bombs[0].x, 5) << "at most every 60 ms";
        bombix_step(m, kStart + 500);
        EXPECT_EQ(m.bombs[0].x, 6) << "one cell per step whatever the time";
        bombix_step(m, kStart + 1'000);
        // The extra step is needed when the bomb reaches x 7: it arrives there at 1,000 ms and
        // only finds the wall at 8 on its next try. That failed try is what clears slide_dx.
        bombix_step(m, kStart + 1'100);
        EXPECT_EQ(m.bombs[0].x, c.stops_at_6 ? 6 : 7);
        EXPECT_EQ(m.bombs[0].slide_dx, 0);
        if (c.name == "power-up") {
            EXPECT_EQ(m.powerups.size(), 1u);
        }
    }
}

TEST(BombixSim, APlayerWhoCannotKickStaysBehindTheBomb) {
    BombixMatch m = open_arena({{3, 5}, {11, 9}});
    m.bombs.push_back(bomb(4, 5, 1, 1, kStart + 10'000));
    bombix_apply_input(m, 0, "right", false, kStart);
    bombix_step(m, kStart + 100);
    EXPECT_EQ(pos(m.players[0]), (CellDTO{3, 5}));
    EXPECT_EQ(m.bombs[0].x, 4);
    // Bumping into the bomb costs nothing: the wait does not restart, so the player could still
    // move elsewhere at once.
    EXPECT_EQ(m.players[0].last_move_at, kStart - 160);
}

TEST(BombixSim, IceCarriesAMovingPlayerToTheLastFreeCell) {
    struct Case {
        std::string obstacle;
        std::int32_t stops_at;
    };
    const std::vector<Case> cases = {{"block", 9}, {"bomb", 9}, {"wall", 9}, {"edge", 13}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.obstacle);
        // The second player stands at (5,5), right on the path, yet the slide goes past it.
        // Players do not stop a sliding player, though they stop a kicked bomb.
        BombixMatch m = open_arena({{1, 5}, {5, 5}}, "banquise");
        if (c.obstacle == "block") at(m, 10, 5) = CellKind::Block;
        if (c.obstacle == "wall") at(m, 10, 5) = CellKind::Wall;
        if (c.obstacle == "bomb") m.bombs.push_back(bomb(10, 5, 1, 1, kStart + 10'000));
        // A bush counts as free ground, so the slide goes over (7,5) as well. The power-up at
        // (4,5) is passed without being collected.
        at(m, 7, 5) = CellKind::Bush;
        m.powerups.push_back({4, 5, PowerUpKind::Speed});
        // Two power-ups share the final cell to show that one move collects one item, the first in
        // the list. Fire raises the range to 2 and Kick stays behind.
        m.powerups.push_back({c.stops_at, 5, PowerUpKind::Fire});
        m.powerups.push_back({c.stops_at, 5, PowerUpKind::Kick});
        bombix_apply_input(m, 0, "right", false, kStart);
        EXPECT_EQ(pos(m.players[0]), (CellDTO{c.stops_at, 5}));
        EXPECT_EQ(m.players[0].range, 2) << "the last cell's first power-up only";
        EXPECT_EQ(m.players[0].speed, 0);
        ASSERT_EQ(m.powerups.size(), 2u);
        EXPECT_EQ(m.powerups[0].x, 4);
        EXPECT_EQ(m.powerups[1].kind, PowerUpKind::Kick);
    }
    BombixMatch dry = open_arena({{1, 5}, {5, 5}}, "classic");
    bombix_apply_input(dry, 0, "right", false, kStart);
    EXPECT_EQ(pos(dry.players[0]), (CellDTO{2, 5})) << "no ice off the ice field";
}

TEST(BombixSim, PickUpsRaiseThePowersUpToTheirCaps) {
    struct Case {
        PowerUpKind kind;
        std::int32_t range, max_bombs, speed;
        bool kick, shield, pierce;
    };
    // Each row lists all six powers, so a pick-up that also changed another one would fail. A new
    // player starts with range 1, one bomb, speed 0 and no abilities.
    const std::vector<Case> cases = {
        {PowerUpKind::Bomb, 1, 2, 0, false, false, false},  {PowerUpKind::Fire, 2, 1, 0, false, false, false},
        {PowerUpKind::Speed, 1, 1, 1, false, false, false}, {PowerUpKind::Kick, 1, 1, 0, true, false, false},
        {PowerUpKind::Shield, 1, 1, 0, false, true, false}, {PowerUpKind::Pierce, 1, 1, 0, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(powerup_kind_name(c.kind)));
        BombixMatch m = open_arena({{3, 3}, {11, 9}});
        m.powerups.push_back({4, 3, c.kind});
        bombix_apply_input(m, 0, "right", false, kStart);
        const auto& p = m.players[0];
        EXPECT_EQ(std::tuple(p.range, p.max_bombs, p.speed, p.can_kick, p.shield, p.pierce),
                  std::tuple(c.range, c.max_bombs, c.speed, c.kick, c.shield, c.pierce));
        EXPECT_TRUE(m.powerups.empty());
    }
    BombixMatch capped = open_arena({{3, 3}, {11, 9}});
    capped.players[0].range = 8;
    capped.players[0].max_bombs = 8;
    capped.players[0].speed = 4;
    capped.powerups = {{4, 3, PowerUpKind::Fire}, {5, 3, PowerUpKind::Bomb}, {6, 3, PowerUpKind::Speed}};
    // At speed 4 the wait is 72 ms, so inputs 100 ms apart all go through and the player walks
    // over the three power-ups in turn.
    for (int i = 0; i < 3; ++i) bombix_apply_input(capped, 0, "right", false, kStart + i * 100);
    EXPECT_EQ(std::tuple(capped.players[0].range, capped.players[0].max_bombs, capped.players[0].speed),
              std::tuple(8, 8, 4));
}

// ---- bombs ----

TEST(BombixSim, DropsFollowTheBombCountAndTheCell) {
    BombixMatch m = open_arena({{3, 3}, {11, 9}});
    m.players[0].range = 3;
    m.players[0].pierce = true;
    // One input can both drop and move. The drop is handled first, so the bomb lies on (3,3) while
    // the player ends on (4,3).
    bombix_apply_input(m, 0, "right", true, kStart);
    ASSERT_EQ(m.bombs.size(), 1u);
    const Bomb& b = m.bombs[0];
    EXPECT_EQ(std::tuple(b.x, b.y, b.owner_seat, b.range, b.pierce, b.explodes_at, b.slide_dx, b.slide_dy),
              std::tuple(3, 3, 0, 3, true, kStart + 2'000, 0, 0))
        << "dropped from the cell before the move";
    EXPECT_EQ(pos(m.players[0]), (CellDTO{4, 3}));

    bombix_apply_input(m, 0, "none", true, kStart + 500);
    EXPECT_EQ(m.bombs.size(), 1u) << "max_bombs 1 while the first lies";
    // The slide is set by hand and no step runs until it is cleared, so the bomb stays on (3,3).
    // This checks that a bomb in motion still counts towards its owner's limit.
    m.bombs[0].slide_dx = 1;
    bombix_apply_input(m, 0, "none", true, kStart + 600);
    EXPECT_EQ(m.bombs.size(), 1u) << "nor while it slides";
    m.bombs[0].slide_dx = 0;
    // The piercing blast of range 3 from (3,3) would reach the player at (4,3). Its death would
    // leave one player and end the match, and the later drop would be refused.
    m.players[0].x = 4;
    m.players[0].y = 8;  // out of the blast

    bombix_step(m, kStart + 1'999);
    EXPECT_EQ(m.bombs.size(), 1u);
    bombix_step(m, kStart + 2'000);
    EXPECT_TRUE(m.bombs.empty());
    ASSERT_EQ(m.explosions.size(), 1u);
    bombix_apply_input(m, 0, "none", true, kStart + 2'001);
    EXPECT_EQ(m.bombs.size(), 1u) << "accepted once it exploded";

    // The explosion began at 2,000 ms and is shown for 500 ms. It is still listed at 2,499 and
    // gone at exactly 2,500.
    bombix_step(m, kStart + 2'499);
    EXPECT_EQ(m.explosions.size(), 1u);
    bombix_step(m, kStart + 2'500);
    EXPECT_TRUE(m.explosions.empty());

    BombixMatch two = open_arena({{3, 3}, {11, 9}});
    two.players[0].max_bombs = 2;
    bombix_apply_input(two, 0, "none", true, kStart);
    // With max_bombs 2 the count would allow this drop, so the bomb already on the cell is the
    // only reason left to refuse it.
    bombix_apply_input(two, 0, "none", true, kStart + 10);
    EXPECT_EQ(two.bombs.size(), 1u) << "never two bombs on one cell";
    two.players[1].alive = false;
    bombix_apply_input(two, 1, "none", true, kStart);
    EXPECT_EQ(two.bombs.size(), 1u) << "the dead drop nothing";
}

TEST(BombixSim, BlastArmsStopAtWallsAndBlocksUnlessPiercing) {
    struct Case {
        std::string name;
        bool pierce;
        std::vector<CellDTO> cells;
        std::vector<std::string> row5;  // row 5 after the blast, x 1..9
    };
    // Bomb at (4,5) range 3; row 5: wall at 1, blocks at 5 and 6; column 4: block at (4,3).
    const std::vector<Case> cases = {
        {"plain", false, {{4, 5}, {5, 5}, {3, 5}, {2, 5}, {4, 6}, {4, 7}, {4, 8}, {4, 4}, {4, 3}}, {"#....+.."}},
        {"pierce",
         true,
         {{4, 5}, {5, 5}, {6, 5}, {7, 5}, {3, 5}, {2, 5}, {4, 6}, {4, 7}, {4, 8}, {4, 4}, {4, 3}, {4, 2}},
         {"#......."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BombixMatch m = open_arena({{11, 9}, {12, 9}});
        at(m, 1, 5) = CellKind::Wall;
        at(m, 5, 5) = CellKind::Block;
        at(m, 6, 5) = CellKind::Block;
        at(m, 4, 3) = CellKind::Block;
        // The fuse ends at the very time of the step, so this also shows that a bomb goes off at
        // explodes_at and not only after it.
        m.bombs.push_back(bomb(4, 5, 0, 3, kStart, c.pierce));
        bombix_step(m, kStart);
        ASSERT_EQ(m.explosions.size(), 1u);
        // The order is part of the check: the bomb's cell, then right, left, down and up, each
        // from near to far. A plain arm includes the first block and stops there, so (6,5)
        // survives. A piercing arm breaks both blocks and runs its full length, but neither kind
        // enters the wall at (1,5).
        EXPECT_EQ(m.explosions[0].cells, c.cells);
        EXPECT_EQ(m.explosions[0].expires_at, kStart + 500);
        EXPECT_EQ(bombix_render_grid(m)[5].substr(1, 8), c.row5[0]);
    }
}

TEST(BombixSim, AChainThroughAShieldSetsOffBothBombsInOneStep) {
    BombixMatch m = open_arena({{4, 5}, {11, 9}, {12, 9}});
    m.players[0].shield = true;
    // Range 2 reaches (4,5) and (5,5), which sets off the second bomb 1,500 ms before its fuse.
    // That bomb's left arm crosses (4,5) again, so the player is hit twice in one step.
    m.bombs.push_back(bomb(3, 5, 1, 2, kStart));
    m.bombs.push_back(bomb(5, 5, 2, 2, kStart + 1'500));
    m.bombs.push_back(bomb(9, 9, 2, 1, kStart + 1'500));  // not reached: waits for its fuse
    bombix_step(m, kStart);
    ASSERT_EQ(m.explosions.size(), 2u);
    EXPECT_EQ(m.explosions[0].cells.front(), (CellDTO{3, 5}));
    EXPECT_EQ(m.explosions[1].cells.front(), (CellDTO{5, 5}));
    EXPECT_FALSE(m.players[0].shield);
    EXPECT_FALSE(m.players[0].alive) << "the shield takes the first blast, the second kills";
    ASSERT_EQ(m.bombs.size(), 1u);
    EXPECT_EQ(m.bombs[0].x, 9);

    BombixMatch one = open_arena({{4, 5}, {11, 9}});
    one.players[0].shield = true;
    one.bombs.push_back(bomb(3, 5, 1, 2, kStart));
    bombix_step(one, kStart);
    EXPECT_TRUE(one.players[0].alive);
    EXPECT_FALSE(one.players[0].shield);
}

TEST(BombixSim, BlastsRemoveArmPowerUpsButNotTheOneUnderTheBomb) {
    BombixMatch m = open_arena({{11, 9}, {12, 9}});
    // Range 2 covers x 2 to 6 in this row. The Fire at 5 is destroyed, the Kick on the bomb's own
    // cell survives, and the Bomb at 9 is out of reach.
    m.powerups = {{4, 5, PowerUpKind::Kick}, {5, 5, PowerUpKind::Fire}, {9, 5, PowerUpKind::Bomb}};
    m.bombs.push_back(bomb(4, 5, 0, 2, kStart));
    bombix_step(m, kStart);
    ASSERT_EQ(m.powerups.size(), 2u);
    EXPECT_EQ(m.powerups[0].x, 4);
    EXPECT_EQ(m.powerups[1].x, 9);
}

TEST(BombixSim, BrokenBlocksDropPowerUpsByTheirWeights) {
    std::vector<int> kinds(6, 0);
    int drops = 0;
    const int blocks = 20'000;
    Rng rng(2024);
    for (int i = 0; i < blocks; ++i) {
        BombixMatch m = open_arena({{11, 9}, {12, 9}});
        at(m, 5, 5) = CellKind::Block;
        m.powerups.push_back({5, 5, PowerUpKind::Pierce});  // a block's old power-up goes with it
        m.bombs.push_back(bomb(4, 5, 0, 1, kStart));
        // The generator is passed in because open_arena seeds m.rng with 7 each time. Drawing from
        // the match's own generator would repeat one outcome 20,000 times.
        bombix_step(m, kStart, rng);
        ASSERT_EQ(at(m, 5, 5), CellKind::Empty);
        ASSERT_LE(m.powerups.size(), 1u);
        if (m.powerups.empty()) continue;
        ++drops;
        EXPECT_EQ(m.powerups[0].x, 5);
        // The enum value is the index here and in the weights below, so reordering PowerUpKind
        // means reordering the weights too.
        ++kinds[static_cast<std::size_t>(m.powerups[0].kind)];
    }
    // About 0.32 * 20,000 = 6,400 drops are expected. The weights are shares of those drops and
    // add up to 1, which is why they are divided by drops and not by blocks.
    EXPECT_NEAR(static_cast<double>(drops) / blocks, 0.32, 0.015);
    const std::vector<double> weights = {0.28, 0.28, 0.16, 0.12, 0.08, 0.08};
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_NEAR(static_cast<double>(kinds[k]) / drops, weights[k], 0.025) << powerup_kind_name(PowerUpKind(k));
    }
}

TEST(BombixSim, ADropIsBlownAwayByAChainedBlastOfTheSameStep) {
    // Bomb A (3,5) breaks the block at (4,5) and sets off B (2,5), whose right
    // arm crosses (3,5) and (4,5): whatever A dropped there is gone.
    auto build = [](bool with_chain, std::uint64_t seed) {
        BombixMatch m = open_arena({{11, 9}, {12, 9}});
        m.rng.seed(seed);
        at(m, 4, 5) = CellKind::Block;
        m.bombs.push_back(bomb(3, 5, 0, 1, kStart));
        // The second bomb's fuse has a second left, so only the chain can set it off. It breaks no
        // block itself, since the first blast has already opened (4,5), and so adds no drop of its
        // own.
        if (with_chain) m.bombs.push_back(bomb(2, 5, 0, 2, kStart + 1'000));
        bombix_step(m, kStart);
        return m;
    };
    std::uint64_t seed = 1;
    while (build(false, seed).powerups.empty()) ++seed;
    // The loop above found a seed for which the first bomb alone leaves a drop. Without that
    // search, an empty list here could simply mean that nothing had dropped.
    BombixMatch m = build(true, seed);
    EXPECT_EQ(m.explosions.size(), 2u);
    EXPECT_TRUE(m.powerups.empty());
}

TEST(BombixSim, OldExplosionsHurtNobodyAndSetOffNothing) {
    BombixMatch m = open_arena({{6, 5}, {11, 9}});
    m.bombs.push_back(bomb(4, 5, 1, 1, kStart));
    bombix_step(m, kStart);
    ASSERT_EQ(m.explosions.size(), 1u);
    // The blast covers x 3 to 5, so the player at 6 was missed and now walks into cells still
    // shown as exploding. Damage and chains happen only in the step in which a bomb goes off.
    bombix_apply_input(m, 0, "left", false, kStart + 100);
    ASSERT_EQ(pos(m.players[0]), (CellDTO{5, 5}));
    bombix_apply_input(m, 0, "none", true, kStart + 150);
    bombix_step(m, kStart + 200);
    EXPECT_TRUE(m.players[0].alive);
    ASSERT_EQ(m.bombs.size(), 1u);
    EXPECT_EQ(m.bombs[0].explodes_at, kStart + 2'150);
}

// ---- biomes ----

TEST(BombixSim, DesertGustsBlowEveryEightSecondsFromTwenty) {
    BombixMatch m = open_arena({{5, 5}, {9, 9}, {7, 3}}, "desert");
    // The third player is boxed in: no gust moves it.
    at(m, 6, 3) = CellKind::Wall;
    at(m, 8, 3) = CellKind::Block;
    at(m, 7, 2) = CellKind::Wall;
    // The bomb closes the last open side of the third player. Its fuse is far beyond the latest
    // step, so it stays an obstacle throughout.
    m.bombs.push_back(bomb(7, 4, 1, 1, kStart + 1'000'000));
    // Power-ups lie on all four sides of the first player, so whichever way the wind blows, the
    // player lands on one and must leave it there.
    m.powerups.push_back({4, 5, PowerUpKind::Fire});
    m.powerups.push_back({6, 5, PowerUpKind::Fire});
    m.powerups.push_back({5, 4, PowerUpKind::Fire});
    m.powerups.push_back({5, 6, PowerUpKind::Fire});
    auto before = [&] { return std::vector<CellDTO>{pos(m.players[0]), pos(m.players[1]), pos(m.players[2])}; };

    auto start = before();
    bombix_step(m, kStart + 19'999);
    EXPECT_EQ(before(), start);
    bombix_step(m, kStart + 20'000);
    auto first = before();
    // The direction is random, so it is read from the first player's move. The second player must
    // then have moved the same way.
    int dx = first[0].x - start[0].x;
    int dy = first[0].y - start[0].y;
    EXPECT_EQ(std::abs(dx) + std::abs(dy), 1);
    EXPECT_EQ(first[1], (CellDTO{start[1].x + dx, start[1].y + dy}));
    EXPECT_EQ(first[2], start[2]);
    EXPECT_EQ(m.next_wind_at, kStart + 28'000);
    EXPECT_EQ(m.powerups.size(), 4u) << "a gust picks nothing up";
    // Being blown along does not count as a move, so a gust does not delay the player's next
    // input.
    EXPECT_EQ(m.players[0].last_move_at, kStart - 160);

    bombix_step(m, kStart + 27'999);
    EXPECT_EQ(before(), first);
    bombix_step(m, kStart + 200'000);
    auto second = before();
    EXPECT_EQ(std::abs(second[0].x - first[0].x) + std::abs(second[0].y - first[0].y), 1) << "one gust per step";
    EXPECT_EQ(second[2], start[2]);
    // After a late step the next gust is counted from the step's own time: 200,000 + 8,000. The
    // gusts missed in between are dropped, unlike the lava closings.
    EXPECT_EQ(m.next_wind_at, kStart + 208'000);

    BombixMatch calm = open_arena({{5, 5}, {9, 9}}, "classic");
    bombix_step(calm, kStart + 30'000);
    EXPECT_EQ(pos(calm.players[0]), (CellDTO{5, 5}));
}

TEST(BombixSim, LavaWallsTheArenaUpAndKillsThroughAShield) {
    BombixMatch m = open_arena({{2, 1}, {7, 6}, {8, 6}}, "volcan");
    m.players[0].shield = true;
    m.bombs.push_back(bomb(1, 1, 1, 1, kStart + 1'000'000));
    m.powerups.push_back({1, 1, PowerUpKind::Fire});
    m.next_closing_at = kStart + 45'000;

    bombix_step(m, kStart + 44'999);
    EXPECT_EQ(m.closing_index, 0u);
    bombix_step(m, kStart + 45'000);
    EXPECT_EQ(m.closing_index, 1u);
    EXPECT_EQ(at(m, 1, 1), CellKind::Wall);
    EXPECT_TRUE(m.bombs.empty()) << "the bomb vanishes";
    EXPECT_TRUE(m.explosions.empty()) << "without exploding";
    EXPECT_TRUE(m.powerups.empty());
    EXPECT_TRUE(m.players[0].alive);

    // After the first closing one cell turns to wall every 700 ms. The second entry is (2,1),
    // where the shielded player stands.
    bombix_step(m, kStart + 45'700);
    EXPECT_EQ(m.closing_index, 2u);
    EXPECT_FALSE(m.players[0].alive) << "the shield does not help";
    EXPECT_EQ(pos(m.players[0]), (CellDTO{2, 1}));

    // Entry n falls at 45,000 + 700 * n, counting from 0. Entries 0 to 9 are due by now, so ten
    // cells are closed although only two steps had closed any before.
    bombix_step(m, kStart + 45'000 + 700 * 9);
    EXPECT_EQ(m.closing_index, 10u) << "missed closings are made up";
    // Entry 141 is (7,6), under the second player, and the last entry, 142, is (8,6), under the
    // third. Stopping one closing short leaves exactly one survivor, who wins.
    bombix_step(m, kStart + 45'000 + 700 * 141);
    EXPECT_EQ(m.closing_index, 142u);
    EXPECT_FALSE(m.players[1].alive);
    EXPECT_TRUE(m.finished);
    EXPECT_EQ(m.winner_seat, 2);

    BombixMatch full = open_arena({{11, 9}}, "volcan");  // a lone player never ends the match
    bombix_step(full, kStart + 144'399);
    EXPECT_EQ(full.closing_index, 142u);
    // The last closing is due at 45,000 + 700 * 142 = 144,400 ms. After it the index stays at 143,
    // so a later step never reads past the end of the order.
    bombix_step(full, kStart + 144'400);
    EXPECT_EQ(full.closing_index, 143u);
    for (std::int32_t y = 1; y <= 11; ++y) {
        for (std::int32_t x = 1; x <= 13; ++x) EXPECT_EQ(at(full, x, y), CellKind::Wall);
    }
    bombix_step(full, kStart + 500'000);
    EXPECT_EQ(full.closing_index, 143u);
}

// ---- the end ----

TEST(BombixSim, TheEndIsAWinOrADrawAndItsClaimIsHandedOutOnce) {
    struct Case {
        std::string name;
        std::vector<CellDTO> spawns;
        bool finished;
        std::optional<std::int32_t> winner;
    };
    // The bomb at (4,5) with range 1 hits (3,5) and (5,5). In the draw both players die in the
    // same step. An empty winner fits both a draw and a running match, so the finished flag has to
    // tell them apart.
    const std::vector<Case> cases = {
        {"draw", {{3, 5}, {5, 5}}, true, std::nullopt},
        {"win", {{3, 5}, {9, 9}}, true, 1},
        {"two left", {{3, 5}, {9, 9}, {10, 9}}, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BombixMatch m = open_arena(c.spawns);
        m.bombs.push_back(bomb(4, 5, 0, 1, kStart));
        // bombix_view advances the match to the given time before it renders, so this one call
        // explodes the bomb, ends the match and carries the claim.
        auto first = bombix_view(m, 0, kStart);
        EXPECT_EQ(m.finished, c.finished);
        EXPECT_EQ(m.winner_seat, c.winner);
        EXPECT_EQ(first.state.finished, c.finished);
        EXPECT_EQ(first.state.winner_seat, c.winner);
        EXPECT_EQ(first.state.room.status, c.finished ? "done" : "playing");
        PrizeClaim expected;
        if (c.finished)
            expected =
                c.winner ? PrizeClaim{PrizeClaim::Kind::Winner, *c.winner} : PrizeClaim{PrizeClaim::Kind::Draw, -1};
        EXPECT_EQ(first.claim, expected);
        auto again = bombix_view(m, 0, kStart + 10);
        // A default PrizeClaim means there is nothing to pay. Once the first view has handed out
        // the claim, neither a later view nor a direct take may return it again.
        EXPECT_EQ(again.claim, PrizeClaim{});
        EXPECT_EQ(bombix_take_claim(m), PrizeClaim{});
    }
}

TEST(BombixSim, AFinishedMatchTakesNoInputAndNoStep) {
    BombixMatch m = open_arena({{3, 5}, {9, 9}});
    m.players[1].alive = false;
    bombix_step(m, kStart);
    ASSERT_TRUE(m.finished);
    // The bomb is added by hand after the end with its fuse already run out. It must stay in the
    // list, which shows that the step returns without touching the match.
    m.bombs.push_back(bomb(7, 7, 0, 1, kStart));
    bombix_apply_input(m, 0, "right", true, kStart + 1'000);
    bombix_step(m, kStart + 5'000);
    EXPECT_EQ(pos(m.players[0]), (CellDTO{3, 5}));
    EXPECT_EQ(m.bombs.size(), 1u);
}

// ---- rendering ----

TEST(BombixSim, RenderingHidesPlayersOnBushesFromEveryoneElse) {
    BombixMatch m = open_arena({{3, 5}, {9, 9}, {10, 9}});
    at(m, 3, 5) = CellKind::Bush;
    at(m, 2, 2) = CellKind::Block;
    m.bombs.push_back(bomb(6, 6, 1, 1, kStart + 2'000));
    m.powerups.push_back({8, 8, PowerUpKind::Shield});
    struct Case {
        std::int32_t viewer;
        bool hidden;
    };
    // Viewer -1 holds no seat and is treated like any opponent. Only seat 0 sees itself on the
    // bush.
    for (auto c : std::vector<Case>{{-1, true}, {0, false}, {1, true}, {2, true}}) {
        SCOPED_TRACE(c.viewer);
        GameStateDTO s = bombix_render(m, c.viewer);
        EXPECT_EQ(s.players[0].hidden, c.hidden);
        EXPECT_FALSE(s.players[1].hidden);
        EXPECT_EQ(s.my_seat, c.viewer);
    }
    GameStateDTO s = bombix_render(m, -1);
    EXPECT_EQ(s.room, (RoomDTO{0, "", 0, "playing", "classic", false, 3}));
    ASSERT_EQ(s.grid.size(), 13u);
    EXPECT_EQ(s.grid[0], "###############");
    // In the rendered rows '#' is a wall, '+' a block, '*' a bush and '.' an empty cell. Bombs and
    // power-ups are not drawn in the grid but come in their own lists.
    EXPECT_EQ(s.grid[2], "#.+...........#");
    EXPECT_EQ(s.grid[5], "#..*..........#");
    EXPECT_EQ(s.bombs, (std::vector<CellDTO>{{6, 6}}));
    EXPECT_EQ(s.powerups, (std::vector<PowerUpDTO>{{8, 8, "shield"}}));
    EXPECT_EQ(s.players[0].pseudo, "p0");
    EXPECT_FALSE(s.winner_seat);

    // The same snapshot is marked again for each viewer in turn. The flag must therefore be
    // cleared for seat 0 and set once more for seat 2, not only ever added.
    GameStateDTO marked = s;
    for (auto viewer : {-1, 0, 2}) {
        GameStateDTO rendered = bombix_render(m, viewer);
        bombix_mark_hidden(marked, viewer);
        EXPECT_EQ(marked.players, rendered.players) << "a stored snapshot re-marked shows what the match shows";
    }
}

TEST(BombixSim, ExplosionsRenderEveryCellOfEveryBlastInOrder) {
    BombixMatch m = open_arena({{11, 9}, {12, 9}});
    m.bombs.push_back(bomb(3, 3, 0, 1, kStart));
    m.bombs.push_back(bomb(3, 5, 0, 1, kStart));
    bombix_step(m, kStart);
    GameStateDTO s = bombix_render(m, -1);
    // Each blast lists its centre, then right, left, down and up. (3,4) is the lower arm of the
    // first blast and the upper arm of the second, and the list is not cleared of duplicates.
    EXPECT_EQ(s.explosions,
              (std::vector<CellDTO>{{3, 3}, {4, 3}, {2, 3}, {3, 4}, {3, 2}, {3, 5}, {4, 5}, {2, 5}, {3, 6}, {3, 4}}))
        << "a cell in two blasts is listed twice";
}

TEST(BombixSim, ASeedReplaysAWholeMatch) {
    std::vector<qzn::PlayerCard> seats;
    for (int i = 0; i < 9; ++i) seats.push_back({i + 1, "p", std::nullopt});
    auto play = [&](std::uint64_t seed) {
        BombixMatch m = bombix_open_match(seats, "desert", kStart, seed);
        std::vector<std::string> frames;
        const char* dirs[] = {"up", "down", "left", "right"};
        // 600 frames of 90 ms cover almost 54 seconds, long enough for several gusts from the 20
        // second mark on, besides moves, drops and blasts.
        for (int t = 0; t < 600; ++t) {
            Instant now = kStart + t * 90;
            for (int seat = 0; seat < 9; ++seat) {
                // Inputs depend only on the frame and the seat, so the seed is the only thing that
                // can make two runs differ.
                bombix_apply_input(m, seat, dirs[(t + seat) % 4], (t + seat) % 7 == 0, now);
            }
            // The whole state is kept as text for each frame, so a difference that later evens out
            // still breaks the comparison.
            frames.push_back(record_text(bombix_view(m, -1, now).state));
        }
        return frames;
    };
    EXPECT_EQ(play(5), play(5));
    EXPECT_NE(play(5), play(6));
}

}  // namespace
