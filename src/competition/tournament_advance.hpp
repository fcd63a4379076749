#pragma once
// Playing a running tournament's bracket. The advance passes walk-over
// winners on, turns a match whose feeders are all decided and that holds a
// single party into a walk-over (and one that holds none into a closed
// match, so a bracket with empty places still ends), and opens every match
// whose two parties are known as a team match with `is_tournament` set. The
// hand-over takes a finalised team match back into the bracket: its winner
// and loser move on, or the loser is out. Once no match is open the
// tournament finishes: its champion, every party's final rank, the rating
// bonus of the four best parties and their players' results.
//
// Every client runs these against the shared database, the tick, the start
// and the finalisations of several clients at once: each bracket match is
// claimed by an update guarded by its current state, and what follows the
// claim (the team match with its members, a placement, the end of the
// tournament) is written in the claim's transaction, so it happens once.
#include <cstdint>
#include <string_view>

#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/module.hpp"

namespace qzn {

// Puts the party into the first free slot of the bracket match (the other
// one when a racing writer took it first); a match that is full, already
// holds the party or does not exist is left as it is. Runs in the caller's
// transaction; fails with "propagate fetch {match_id}: {e}" or "propagate
// set {slot}: {e}".
void tournament_match_slots(db::Connection& conn, std::int64_t tournament_id, std::string_view match_id,
                            std::int64_t party_id);

// Moves the tournament's bracket as far as it goes now, then finishes the
// tournament when no match is left open. Fails with the failing step's text
// ("walkover fetch: {e}", "ready fetch: {e}", "INSERT mm_team_match
// (tournament): {e}", ...); what was written before stays consistent.
void advance_tournament(Ctx& ctx, std::int64_t tournament_id);

// The hand-over of a finalised tournament team match and its winning party.
void on_match_finished(Ctx& ctx, std::int64_t team_match_id, std::int64_t winner_party_id);

const ModuleDescriptor& tournament_advance_module();

}  // namespace qzn
