#pragma once
// The energy race's arena at the start: the start cells by seat, the two
// station sets and the opening match built from the seated players.
#include <array>
#include <cstdint>
#include <vector>

#include "games/common.hpp"
#include "games/rush_records.hpp"

namespace qzn::rush {

struct Cell {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const Cell&) const = default;
};

// The four corner stations of the opening.
inline constexpr std::array<Station, 4> kOpeningStations{{
    {2, 2, false},
    {16, 2, false},
    {2, 12, false},
    {16, 12, false},
}};

// The overload's five stations, the doubling one in the middle last.
inline constexpr std::array<Station, 5> kOverloadStations{{
    {3, 3, false},
    {15, 11, false},
    {3, 11, false},
    {15, 3, false},
    {9, 7, true},
}};

// The start cell of `seat` (0 upwards; negative seats count as 0): seats
// four cells apart clockwise along the edge of the inner area from its top
// left corner, the cycle starting again at seat 14.
Cell spawn_position(std::int32_t seat);

// A seed from the operating system's random source, for a new match.
std::uint64_t rush_os_seed();

// The opening match of `seats` (in seat order) started at `start`: each
// player connected on its start cell with nothing banked, carried or stolen
// and `last_move_at` 130 ms before the start (its first move is accepted at
// once), no fragments, the opening stations, no winner, the first placement
// due 750 ms after the start, every flag clear, the generator seeded with
// `seed`.
RushMatch rush_open_match(const std::vector<PlayerCard>& seats, Instant start, std::uint64_t seed);

}  // namespace qzn::rush
