#pragma once
// The 18 footballers every new club starts with, drawn from a random source
// the caller hands in (the secure one in play, a fixed one in tests).
#include <cstdint>
#include <string>
#include <vector>

#include "core/db.hpp"
#include "games/zarezavadiv_store.hpp"

namespace qzn::zarezavadiv {

struct GeneratedPlayer {
    std::string name;
    std::string position;
    std::int32_t rating = 0;
    std::int32_t age = 0;
    std::int64_t wage_cents = 0;
    std::int32_t morale = 0;
};

// The whole squad in template order: 2 "GK", 6 "DEF", 6 "MID", 4 "ATT", each
// with first name, surname, rating, age and morale drawn in that order.
std::vector<GeneratedPlayer> draw_squad(KopaRandom& random);

// Draws the squad, then inserts it player by player inside the caller's open
// transaction `tx`, so a join keeps its club and all 18 players or neither
// ("INSERT player: {e}").
void generate_squad(db::Connection& tx, std::int64_t club_id, KopaRandom& random);

}  // namespace qzn::zarezavadiv
