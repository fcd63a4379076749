/*
 * Looks up weapons and spawn places and tests positions against fixed rectangles. Indexes past the
 * end fall back to the last entry.
 */
#include "games/tac2d_arena.hpp"

namespace qzn::tac2d {

const Weapon& weapon_row(std::uint64_t id) {
    return WEAPONS[id > kLastWeapon ? kLastWeapon : id];
}

SpawnPoint spawn_point(std::string_view team, std::size_t rank) {
    SpawnPoint at;
    at.x = team == "T" ? 40.0f : 440.0f;
    at.y = kSpawnSlotsY[rank < kSpawnSlotsY.size() ? rank : kSpawnSlotsY.size() - 1];
    at.angle = team == "CT" ? kPi : 0.0f;
    return at;
}

bool hits_wall(float x, float y, float half) {
    for (const Rect& w : MAP_WALLS) {
        // Strict comparisons let a box touch a wall: half 5 at x 95 clears a wall starting at 100.
        if (x + half > w.x && x - half < w.x + w.w && y + half > w.y && y - half < w.y + w.h) return true;
    }
    return false;
}

bool in_bomb_site(float x, float y) {
    for (const Rect& s : BOMB_SITES) {
        if (x >= s.x && x <= s.x + s.w && y >= s.y && y <= s.y + s.h) return true;
    }
    return false;
}

}  // namespace qzn::tac2d
