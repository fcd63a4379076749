#pragma once
// In-party tournaments: a tournament party draws a single-elimination bracket
// among its members, records the winner of each match (each completed round
// draws the next one; the final ends the party) and lists its bracket.
#include <cstdint>
#include <vector>

#include "core/module.hpp"

namespace qzn {

// The order of round 1: a Fisher-Yates shuffle of the players (in joining
// order) driven by Knuth's 64-bit LCG seeded from their count and the party
// id, so a party always gets the same bracket from the same members.
std::vector<std::int32_t> draw_tournament_order(std::vector<std::int32_t> players, std::int64_t party_id);

const ModuleDescriptor& party_tournaments_module();

}  // namespace qzn
