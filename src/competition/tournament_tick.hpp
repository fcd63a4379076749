#pragma once
// Group tournaments move through time without anyone acting: every 30
// seconds one client (the lease row of the background loops) opens the
// check-in of the tournaments starting within 30 minutes, starts those whose
// start has passed, puts back in play the bracket matches whose team match
// was disputed or abandoned, hands over the finished ones whose hand-over
// was lost, and advances the running tournaments that have something left
// to advance.
//
// A start is one transaction that locks the tournament's row while it is
// still in "check_in": the checked-in parties ranked by their players'
// average rating (1500 for an unrated player or an empty party), their seeds
// and lineups, every bracket or round-robin match and the running state are
// written together, or not at all. Too few parties (half the places rounded
// up, at least two) cancel the tournament instead.
#include <cstdint>
#include <vector>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"

namespace qzn {

struct PartyLineup {
    std::vector<std::int32_t> user_ids;
    std::int32_t avg_rating = 0;
};

// The party's members and their average rating for the game; fails with
// "party members: {e}" or "ratings: {e}".
PartyLineup party_lineup_rating(db::Connection& conn, std::int64_t party_id, std::string_view game);

// Starts (or cancels) the tournament when it is in "check_in"; a tournament
// in any other state is left alone. Fails with the failing step's text.
void seed_and_start_tournament(Ctx& ctx, std::int64_t tournament_id);

// One pass of the tick.
void tournaments_tick(Ctx& ctx);

const ModuleDescriptor& tournament_tick_module();

}  // namespace qzn
