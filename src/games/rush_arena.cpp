/*
 * Builds a match's opening state from the seated players. A player's seat is his index in the
 * list, and `spawn_position` turns it into a cell. The seed comes in as an argument, so equal
 * arguments give an equal match.
 */
#include "games/rush_arena.hpp"

#include <random>

namespace qzn::rush {

Cell spawn_position(std::int32_t seat) {
    const std::int32_t s = seat < 0 ? 0 : seat % 14;
    // Seat 9 gives t = 36, on the bottom edge at (11, 13); seat 15 wraps to 1, so t = 4 and the
    // cell is (5, 1).
    const std::int32_t t = (4 * s) % 56;
    if (t < 17) return {t + 1, 1};
    if (t < 30) return {17, t - 16};
    if (t < 47) return {47 - t, 13};
    return {1, 60 - t};
}

std::uint64_t rush_os_seed() {
    std::random_device device;
    // One draw fills the high 32 bits, the other the low 32.
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

RushMatch rush_open_match(const std::vector<PlayerCard>& seats, Instant start, std::uint64_t seed) {
    RushMatch match;
    match.players.reserve(seats.size());
    for (std::size_t i = 0; i < seats.size(); ++i) {
        const auto seat = static_cast<std::int32_t>(i);
        const Cell cell = spawn_position(seat);
        MatchPlayer p;
        p.pseudo = seats[i].pseudo;
        p.avatar_url = seats[i].avatar_url;
        p.last_move_at = start - 130;
        p.seat = seat;
        p.user_id = seats[i].user_id;
        p.x = cell.x;
        p.y = cell.y;
        match.players.push_back(std::move(p));
    }
    match.stations.assign(kOpeningStations.begin(), kOpeningStations.end());
    match.start_instant = start;
    match.next_spawn_at = start + 750;
    match.rng.seed(seed);
    return match;
}

}  // namespace qzn::rush
