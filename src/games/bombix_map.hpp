#pragma once
// The bomb maze's arena at the start: the spawn points by seat, the map
// generator and the opening match built from the seated players.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "games/bombix_records.hpp"
#include "games/common.hpp"

namespace qzn::bombix {

// Spawn (x, y) of seats 0 to 8: the corners, the middles of the top and
// bottom rows, of the left and right columns, then the centre.
inline constexpr std::array<CellDTO, kMaxPlayers> kSpawnPoints{{
    {1, 1},
    {13, 1},
    {1, 11},
    {13, 11},
    {7, 1},
    {7, 11},
    {1, 6},
    {13, 6},
    {7, 6},
}};

// Chance that a free cell gets a block: 0.78 "volcan", 0.62 "banquise",
// 0.72 any other biome.
double block_chance(std::string_view biome);

// A new 15 × 13 arena: walls on the border and the 30 pillars (even x and y
// inside), the spawn crosses of the first `player_count` seats (at most 9)
// kept free, every other free cell a block with the biome's chance, row by
// row; in "foret" a block becomes a bush with chance 0.4. Draws from `rng`.
std::vector<CellKind> bombix_generate_grid(unsigned player_count, std::string_view biome, Rng& rng);

// A seed from the operating system's random source, for a new match.
std::uint64_t bombix_os_seed();

// The opening match of `seats` (in seat order, 1 to 9 players; more throw
// std::length_error, the start refuses them first) on `biome`, started at
// `started_at`: every player alive on its spawn with the starting powers and
// `last_move_at` 160 ms before the start, no bombs, explosions or power-ups,
// the closing order at 0, the volcano's first closing at +45 s and the
// desert's first gust at +20 s. The match's generator is seeded with `seed`
// and draws the grid first.
BombixMatch bombix_open_match(const std::vector<PlayerCard>& seats, std::string biome, Instant started_at,
                              std::uint64_t seed);

}  // namespace qzn::bombix
