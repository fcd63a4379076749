/*
 * Builds the starting state of a match: a seeded grid, the players on their spawn points and the
 * times of the first closing and gust. The grid is drawn from the match's own generator, which is
 * seeded first and stays in the match already advanced by those draws. The same seed, biome and
 * number of seats therefore give the same grid with the same library.
 */
#include "games/bombix_map.hpp"

#include <algorithm>
#include <random>
#include <stdexcept>
#include <utility>

namespace qzn::bombix {

namespace {

constexpr Instant kFirstClosingAfter = 45'000;
constexpr Instant kFirstGustAfter = 20'000;
// Subtracted from the start time, so each player begins as if his last move were already 160
// behind him.
constexpr Instant kFirstMoveWait = 160;
constexpr double kBushChance = 0.4;

// Row by row, without a range check: x = -1, y = 1 would give the last cell of row 0.
std::size_t cell_index(std::int32_t x, std::int32_t y) {
    return static_cast<std::size_t>(x + y * kWidth);
}

}  // namespace

double block_chance(std::string_view biome) {
    if (biome == "volcan") return 0.78;
    if (biome == "banquise") return 0.62;
    return 0.72;
}

std::vector<CellKind> bombix_generate_grid(unsigned player_count, std::string_view biome, Rng& rng) {
    std::vector<CellKind> grid(static_cast<std::size_t>(kWidth * kHeight), CellKind::Empty);
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            bool border = y == 0 || y == kHeight - 1 || x == 0 || x == kWidth - 1;
            bool pillar = x % 2 == 0 && y % 2 == 0;
            if (border || pillar) grid[cell_index(x, y)] = CellKind::Wall;
        }
    }
    // Kept apart from the grid because a cross only holds off blocks and bushes; a wall under one
    // of its arms stays a wall.
    std::vector<bool> cleared(grid.size(), false);
    unsigned crosses = std::min<unsigned>(player_count, kSpawnPoints.size());
    for (unsigned seat = 0; seat < crosses; ++seat) {
        auto [sx, sy] = kSpawnPoints[seat];
        const std::pair<std::int32_t, std::int32_t> cross[] = {
            {sx, sy}, {sx - 1, sy}, {sx + 1, sy}, {sx, sy - 1}, {sx, sy + 1}};
        for (auto [x, y] : cross) {
            if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) cleared[cell_index(x, y)] = true;
        }
    }
    std::bernoulli_distribution block(block_chance(biome));
    std::bernoulli_distribution bush(kBushChance);
    bool forest = biome == "foret";
    for (std::int32_t y = 1; y < kHeight - 1; ++y) {
        for (std::int32_t x = 1; x < kWidth - 1; ++x) {
            std::size_t i = cell_index(x, y);
            // Skipped cells consume no random draw, so another player count shifts the draws of
            // the cells after them.
            if (grid[i] != CellKind::Empty || cleared[i]) continue;
            if (!block(rng)) continue;
            // The bush draw happens only in the forest, where a free cell becomes a bush with
            // chance 0.72 * 0.4 = 0.288.
            grid[i] = forest && bush(rng) ? CellKind::Bush : CellKind::Block;
        }
    }
    return grid;
}

std::uint64_t bombix_os_seed() {
    std::random_device device;
    // Widened before the shift, as shifting a 32-bit value by 32 is undefined.
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

BombixMatch bombix_open_match(const std::vector<PlayerCard>& seats, std::string biome, Instant started_at,
                              std::uint64_t seed) {
    if (seats.size() > kSpawnPoints.size()) throw std::length_error("bomb maze: more seats than spawn points");
    BombixMatch match;
    match.rng.seed(seed);
    match.biome = std::move(biome);
    match.width = kWidth;
    match.height = kHeight;
    // Reads match.biome because the parameter has been moved from.
    match.grid = bombix_generate_grid(static_cast<unsigned>(seats.size()), match.biome, match.rng);
    for (std::size_t seat = 0; seat < seats.size(); ++seat) {
        MatchPlayer p;
        p.seat = static_cast<std::int32_t>(seat);
        p.user_id = seats[seat].user_id;
        p.pseudo = seats[seat].pseudo;
        p.avatar_url = seats[seat].avatar_url;
        p.x = kSpawnPoints[seat].x;
        p.y = kSpawnPoints[seat].y;
        p.last_move_at = started_at - kFirstMoveWait;
        match.players.push_back(std::move(p));
    }
    match.closing_order = bombix_closing_order();
    match.closing_index = 0;
    match.started_at = started_at;
    match.next_closing_at = started_at + kFirstClosingAfter;
    match.next_wind_at = started_at + kFirstGustAfter;
    return match;
}

}  // namespace qzn::bombix
