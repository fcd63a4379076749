#pragma once
// The shooter's fixed arena: its size, walls and bomb sites, the weapon
// catalogue and where players stand when a round begins.
//
// Coordinates are 32-bit floats in arena units, x from 0 to 480 and y from 0
// to 360; an angle of 0 faces increasing x, π decreasing x.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qzn::tac2d {

inline constexpr float kArenaWidth = 480.0f;
inline constexpr float kArenaHeight = 360.0f;
// π as a 32-bit float (3.1415927).
inline constexpr float kPi = 3.14159265358979f;

// An axis-aligned rectangle covering x to x + w and y to y + h.
struct Rect {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
};

// The nine walls: the four borders, then the five obstacles.
inline constexpr std::array<Rect, 9> MAP_WALLS{{
    {0, 0, 480, 8},
    {0, 352, 480, 8},
    {0, 0, 8, 360},
    {472, 0, 8, 360},
    {120, 60, 60, 12},
    {300, 80, 12, 80},
    {200, 180, 80, 12},
    {80, 240, 12, 80},
    {360, 220, 60, 12},
}};

// The two zones where the bomb is planted.
inline constexpr std::array<Rect, 2> BOMB_SITES{{
    {330, 36, 100, 70},
    {330, 250, 100, 80},
}};

// One weapon: what it costs, what one hit takes, and the steps between two
// shots.
struct Weapon {
    std::string_view name;
    std::int32_t price = 0;
    std::int32_t damage = 0;
    std::uint32_t fire_interval = 0;
};

// A weapon's id is its index here.
inline constexpr std::array<Weapon, 4> WEAPONS{{
    {"Pistolet", 0, 26, 6},
    {"SMG", 1200, 18, 3},
    {"Fusil", 2700, 34, 7},
    {"AWP", 4750, 100, 20},
}};
inline constexpr std::uint64_t kLastWeapon = WEAPONS.size() - 1;

// The row of a weapon id; ids past the table count as the last row.
const Weapon& weapon_row(std::uint64_t id);

// The heights of the five spawn slots of a side; later players share the last.
inline constexpr std::array<float, 5> kSpawnSlotsY{80, 140, 200, 260, 310};

struct SpawnPoint {
    float x = 0;
    float y = 0;
    float angle = 0;
};

// Where a player of `team` stands when `rank` players of his side stand before
// him in player order (0 for the first). Ranks count the "CT" players apart
// from all the others. x is 40 for "T" and 440 for any other team; the angle is
// π for "CT" and 0 for any other team.
SpawnPoint spawn_point(std::string_view team, std::size_t rank);

// Whether the square of half side `half` centred on (x, y) overlaps a wall
// (strict inequalities: touching is not overlapping).
bool hits_wall(float x, float y, float half);

// Whether (x, y) lies in a bomb site, edges included.
bool in_bomb_site(float x, float y);

}  // namespace qzn::tac2d
