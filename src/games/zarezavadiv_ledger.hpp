#pragma once
// A club's money: every budget change goes with its ledger row, both written
// in the caller's transaction while the club row is locked, so the recorded
// balance is exactly the budget after that change.
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/db.hpp"
#include "games/zarezavadiv_sim.hpp"

namespace qzn::zarezavadiv {

// Locks the club rows of `club_ids` (duplicates dropped) in ascending id inside
// the caller's transaction ("lock clubs: {e}"). Call it before the first
// `apply_club_ledger` of a transaction touching several clubs.
void lock_clubs(db::Connection& tx, std::vector<std::int64_t> club_ids);

// Adds `delta_cents` to the club's budget and inserts its ledger row with the
// balance after it, on `tx` (an open transaction). Answers the new balance.
// "SELECT budget: {e}" (also when the club has no row: nothing is written),
// "UPDATE budget: {e}", "INSERT ledger: {e}".
std::int64_t apply_club_ledger(db::Connection& tx, std::int64_t club_id, std::int64_t delta_cents,
                               std::string_view reason);

// The sum of the squad's wages ("SUM wages: {e}").
std::int64_t wage_bill(db::Connection& conn, std::int64_t club_id);

// One round's share of the wage bill (the bill over `rounds`, at least 1,
// truncated): nothing when it is 0, else a "wage" ledger change. Answers the
// share charged.
std::int64_t charge_round_wages(db::Connection& tx, std::int64_t club_id, std::int64_t rounds);

// The club's squad (by id) and formation as the engine's input
// ("SELECT squad: {e}", "SELECT club formation: {e}").
LineStrengths club_line_strengths(db::Connection& conn, std::int64_t club_id);

}  // namespace qzn::zarezavadiv
