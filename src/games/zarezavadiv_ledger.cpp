/*
 * Moves club money and reads what a round needs from a club. Each budget change goes through
 * apply_club_ledger, which locks the club row, computes the new balance, stores it and records the
 * same figure in the ledger; the round's wages use that same path. The functions open no
 * transaction of their own, so the money functions have to run inside the caller's, otherwise the
 * row locks would not last until both writes are done. Line strengths are computed from the stored
 * squad and formation without writing.
 */
#include "games/zarezavadiv_ledger.hpp"

#include <algorithm>

#include "core/db_steps.hpp"
#include "core/errors.hpp"
#include "games/zarezavadiv_store.hpp"

namespace qzn::zarezavadiv {

namespace {

constexpr const char* kBudgetOutOfRange = "budget hors limites";
constexpr std::string_view kLockClub = "SELECT id FROM kopa_clubs WHERE id = ? FOR UPDATE";
constexpr std::string_view kLockBudget = "SELECT budget_cents FROM kopa_clubs WHERE id = ? FOR UPDATE";
constexpr std::string_view kUpdateBudget = "UPDATE kopa_clubs SET budget_cents = ? WHERE id = ?";
constexpr std::string_view kInsertLedger =
    "INSERT INTO kopa_ledger (club_id, delta_cents, reason, balance_after) VALUES (?, ?, ?, ?)";
// COALESCE gives a club without players a bill of 0 instead of NULL. In MySQL a SUM of integers is
// a DECIMAL, and the cast brings it back to an integer.
constexpr std::string_view kSumWages =
    "SELECT CAST(COALESCE(SUM(wage_cents), 0) AS SIGNED) AS total FROM kopa_players WHERE club_id = ?";
// By id, so a fixture replays with the same scorers.
constexpr std::string_view kSelectSquad =
    "SELECT id, name, position, rating, morale FROM kopa_players WHERE club_id = ? ORDER BY id ASC";
constexpr std::string_view kSelectFormation = "SELECT formation FROM kopa_clubs WHERE id = ? LIMIT 1";

}  // namespace

void lock_clubs(db::Connection& tx, std::vector<std::int64_t> club_ids) {
    // std::unique only drops neighbours, so the sort has to come first: {9, 4, 9} becomes {4, 9,
    // 9} and then {4, 9}.
    std::sort(club_ids.begin(), club_ids.end());
    club_ids.erase(std::unique(club_ids.begin(), club_ids.end()), club_ids.end());
    db_step("lock clubs", [&] {
        // One statement per club makes the locks follow the sorted order. An id without a row
        // raises no error here.
        for (auto id : club_ids) tx.query(kLockClub, id);
    });
}

std::int64_t apply_club_ledger(db::Connection& tx, std::int64_t club_id, std::int64_t delta_cents,
                               std::string_view reason) {
    auto row = db_step("SELECT budget", [&] { return tx.query_one(kLockBudget, club_id); });
    if (!row) fail("SELECT budget: {}", kClubNotFound);
    const auto budget = row->opt_i64(0).value_or(0);
    std::int64_t balance = 0;
    // Stops before anything is written if the sum does not fit in 64 bits. A balance below zero is
    // not refused, so a caller that must not overspend has to compare the budget first, under the
    // lock.
    if (__builtin_add_overflow(budget, delta_cents, &balance)) fail("UPDATE budget: {}", kBudgetOutOfRange);
    db_step("UPDATE budget", [&] { tx.exec(kUpdateBudget, balance, club_id); });
    db_step("INSERT ledger", [&] { tx.exec(kInsertLedger, club_id, delta_cents, reason, balance); });
    return balance;
}

std::int64_t wage_bill(db::Connection& conn, std::int64_t club_id) {
    return db_step("SUM wages", [&] {
        auto row = conn.query_one(kSumWages, club_id);
        return row ? row->opt_i64(0).value_or(0) : 0;
    });
}

std::int64_t charge_round_wages(db::Connection& tx, std::int64_t club_id, std::int64_t rounds) {
    // A bill of 100000 cents over 38 rounds gives 2631 a round; the 22 cents left over are not
    // charged. Taking at least 1 avoids a division by zero.
    const auto share = wage_bill(tx, club_id) / std::max<std::int64_t>(rounds, 1);
    // A bill smaller than the number of rounds truncates to 0 and leaves no ledger row.
    if (share == 0) return 0;
    apply_club_ledger(tx, club_id, -share, "wage");
    return share;
}

LineStrengths club_line_strengths(db::Connection& conn, std::int64_t club_id) {
    auto rows = db_step("SELECT squad", [&] { return conn.query(kSelectSquad, club_id); });
    std::vector<SquadMember> squad;
    squad.reserve(rows.size());
    for (const auto& row : rows) {
        // NULL columns fall back to a midfielder rated 50 with morale 70, so an incomplete row
        // still counts in the squad.
        squad.push_back(SquadMember{i64_or(row, "id", 0), str_or(row, "name"), str_or(row, "position", "MID"),
                                    i32_or(row, "rating", 50), i32_or(row, "morale", 70)});
    }
    auto formation_row = db_step("SELECT club formation", [&] { return conn.query_one(kSelectFormation, club_id); });
    // A missing club row and a NULL formation both end up as "4-4-2".
    const auto formation = formation_row ? str_or(*formation_row, "formation", "4-4-2") : std::string("4-4-2");
    return line_strengths(squad, formation);
}

}  // namespace qzn::zarezavadiv
