/*
 * Sets a player's wage and derives his morale from it. kopa_set_player_wage checks the amount,
 * finds the player's club and rating, checks ownership, then writes wage and morale together and
 * returns the stored player. Morale compares the wage with a reference that grows with rating, and
 * the previous morale plays no part.
 */
#include "games/zarezavadiv_wages.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "games/zarezavadiv_club.hpp"
#include "games/zarezavadiv_store.hpp"

namespace qzn::zarezavadiv {

namespace {

constexpr std::int64_t kReferenceWagePerPoint = 500'000;
constexpr std::int32_t kLowestMorale = 5;
constexpr std::int32_t kHighestMorale = 100;

constexpr std::string_view kSelectPlayerRating = "SELECT club_id, rating FROM kopa_players WHERE id = ? LIMIT 1";
constexpr std::string_view kUpdateWage = "UPDATE kopa_players SET wage_cents = ?, morale = ? WHERE id = ?";

}  // namespace

std::int64_t reference_wage_cents(std::int32_t rating) {
    // Ratings below 1 count as 1, so the division in morale_for_wage never meets a zero reference.
    return static_cast<std::int64_t>(std::max(rating, 1)) * kReferenceWagePerPoint;
}

std::int32_t morale_for_wage(std::int64_t wage_cents, std::int32_t rating) {
    // Each operation on its own line so that every step is rounded to double
    // (the file is built without contraction into fused multiply-adds).
    const double reference = static_cast<double>(reference_wage_cents(rating));
    // Rating 60 has a reference of 30,000,000. A wage of 45,000,000 gives ratio 1.5, then 0.5, 20
    // and morale 70; the reference wage itself gives 50.
    const double ratio = static_cast<double>(wage_cents) / reference;
    const double above = ratio - 1.0;
    const double scaled = above * 40.0;
    const double x = scaled + 50.0;
    const double rounded = std::round(x);  // halves away from zero
    std::int32_t morale = 0;
    // Converting a double outside the int32 range is undefined, so both ends are handled before
    // the cast.
    if (!(rounded < static_cast<double>(std::numeric_limits<std::int32_t>::max()))) {
        morale = std::numeric_limits<std::int32_t>::max();
    } else if (!(rounded > static_cast<double>(std::numeric_limits<std::int32_t>::min()))) {
        morale = std::numeric_limits<std::int32_t>::min();
    } else {
        morale = static_cast<std::int32_t>(rounded);
    }
    return std::clamp(morale, kLowestMorale, kHighestMorale);
}

PlayerDTO kopa_set_player_wage(Ctx& ctx, const Caller& me, const PlayerWageArgs& r) {
    const auto player_id = r.player_id;
    const auto wage_cents = r.wage_cents;
    const auto user_id = me.user_id;
    // Checked before any database work; a wage of 0 is allowed.
    if (wage_cents < 0 || wage_cents > kMaxWageCents) fail("Salaire invalide.");
    ensure_kopa_tables(ctx);
    auto conn = ctx.db().acquire();
    auto row = db_step("SELECT player", [&] { return conn->query_one(kSelectPlayerRating, player_id); });
    if (!row) fail("Joueur introuvable");
    const auto club_id = i64_or(*row, "club_id", 0);
    const auto rating = i32_or(*row, "rating", 50);
    // Called for its failure only; it must come before the update.
    require_club_owner(*conn, club_id, user_id);
    const auto morale = morale_for_wage(wage_cents, rating);
    // One statement writes both, so wage and morale stay in step.
    db_step("UPDATE wage", [&] { conn->exec(kUpdateWage, wage_cents, morale, player_id); });
    return read_back_player(*conn, player_id);
}

}  // namespace qzn::zarezavadiv
