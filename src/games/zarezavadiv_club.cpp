/*
 * Runs an owner's commands on a club and its players. Each command takes a pooled connection and
 * finds or checks the caller's club before it writes, then reads the changed record back for the
 * answer, so what the caller sees comes from the database and not from the request. Names,
 * formation and ticket price are checked before the connection is taken. The stadium upgrade alone
 * opens a transaction, because it changes the level, the budget and the ledger together through
 * apply_club_ledger.
 */
#include "games/zarezavadiv_club.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "core/text.hpp"
#include "games/zarezavadiv_ledger.hpp"
#include "games/zarezavadiv_market.hpp"

namespace qzn::zarezavadiv {

namespace {

// Counted with utf8_length, so in characters and not in bytes: an accented letter counts once.
constexpr std::size_t kMaxNameLength = 64;
// The complete list of accepted formations, compared as exact text. A new one has to be added here
// before kopa_set_formation lets it through.
constexpr std::array<std::string_view, 7> kFormations = {"4-4-2", "4-3-3", "3-5-2",  "5-3-2",
                                                         "4-5-1", "3-4-3", "4-2-3-1"};

constexpr std::string_view kSelectPlayer =
    "SELECT id, club_id, name, position, rating, age, wage_cents, morale, contract_seasons_left, for_sale, "
    "asking_price_cents FROM kopa_players WHERE id = ? LIMIT 1";
constexpr std::string_view kSelectPlayerClub = "SELECT club_id FROM kopa_players WHERE id = ? LIMIT 1";
// The club row is locked for the whole upgrade, so two upgrades of one club
// take their turns and the second sees the first one's level and budget.
constexpr std::string_view kLockStadium =
    "SELECT stadium_level, budget_cents FROM kopa_clubs WHERE id = ? LIMIT 1 FOR UPDATE";
// Raises the level only if it is still the one the cost was computed for and the budget covers
// that cost. It takes no money itself; the ledger step does. The 5 is written into the SQL while
// the check in C++ uses kMaxStadiumLevel, so a change of the maximum must touch both.
constexpr std::string_view kRaiseStadium =
    "UPDATE kopa_clubs SET stadium_level = stadium_level + 1 WHERE id = ? AND stadium_level = ? AND stadium_level < 5 "
    "AND budget_cents >= ?";
constexpr std::string_view kUpdateClubName = "UPDATE kopa_clubs SET name = ? WHERE id = ?";
constexpr std::string_view kUpdateFormation = "UPDATE kopa_clubs SET formation = ? WHERE id = ?";
constexpr std::string_view kUpdateTicketPrice = "UPDATE kopa_clubs SET ticket_price_cents = ? WHERE id = ?";
constexpr std::string_view kUpdatePlayerName = "UPDATE kopa_players SET name = ? WHERE id = ?";

// The trimmed name, refused when empty or longer than 64 characters.
std::string checked_name(const std::string& raw, const char* empty, const char* too_long) {
    // Trimming comes first, so a name made of blanks counts as empty and outer blanks do not use
    // up the limit.
    const auto name = trim_ws(raw);
    if (name.empty()) fail(empty);
    if (utf8_length(name) > kMaxNameLength) fail(too_long);
    return std::string(name);
}

// The tables made and the club's ownership checked, on the connection the
// command goes on with.
db::PooledConnection open_owned_club(Ctx& ctx, std::int64_t club_id, std::int32_t user_id) {
    ensure_kopa_tables(ctx);
    auto conn = ctx.db().acquire();
    require_club_owner(*conn, club_id, user_id);
    return conn;
}

}  // namespace

PlayerDTO read_back_player(db::Connection& conn, std::int64_t player_id) {
    auto row = db_step("SELECT player", [&] { return conn.query_one(kSelectPlayer, player_id); });
    if (!row) fail("SELECT player: {}", "Joueur introuvable");
    return player_from_row(*row);
}

std::int64_t player_club(db::Connection& conn, std::int64_t player_id) {
    auto row = db_step("SELECT player club", [&] { return conn.query_one(kSelectPlayerClub, player_id); });
    if (!row) fail("Joueur introuvable");
    // A NULL club_id reads as club 0, which callers then pass to the ownership check like any
    // other id.
    return i64_or(*row, "club_id", 0);
}

FinancesDTO kopa_finances(Ctx& ctx, const Caller& me, const KopaLeagueArgs& r) {
    ensure_kopa_tables(ctx);
    auto conn = ctx.db().acquire();
    // The club is looked up by league and caller together, so no separate ownership check is
    // needed here.
    const auto mine = require_my_club(*conn, r.league_id, me.user_id);
    return load_club_finances(*conn, mine.id, me.user_id);
}

FinancesDTO kopa_upgrade_stadium(Ctx& ctx, const Caller& me, const KopaClubArgs& r) {
    const auto club_id = r.club_id;
    const auto user_id = me.user_id;
    auto conn = open_owned_club(ctx, club_id, user_id);
    {
        // The level, the payment and its ledger row stand or fall together.
        auto tx = db_step("begin tx", [&] { return db::Transaction(*conn); });
        auto row = db_step("SELECT club", [&] { return tx->query_one(kLockStadium, club_id); });
        if (!row) fail("Club introuvable");
        // Level and budget are read under the lock, with 1 and 0 standing in for NULL, so the cost
        // below is worked out from values no other upgrade can change meanwhile.
        const auto level = i32_or(*row, "stadium_level", 1);
        const auto budget = i64_or(*row, "budget_cents", 0);
        if (level >= kMaxStadiumLevel) fail("Stade déjà au niveau maximum.");
        const auto cost = next_upgrade_cost(level).value_or(0);
        if (budget < cost) fail("Budget insuffisant pour agrandir le stade.");
        const auto raised = db_step("UPDATE stadium level",
                                    [&] { return tx->exec(kRaiseStadium, club_id, level, cost).affected_rows; });
        // Under the row lock the guard holds whenever the checks above passed;
        // it stays as the statement's own promise never to pass level 5 nor
        // to spend money the club does not have.
        if (raised == 0) fail("Budget insuffisant pour agrandir le stade.");
        // The payment must follow the level update, whose WHERE compares the full budget with the
        // cost. With a budget of 100 and a cost of 60, paying first would leave 40, the guard 40
        // >= 60 would fail and the upgrade would be refused.
        apply_club_ledger(*tx, club_id, -cost, "stadium");
        db_step("commit tx", [&] { tx.commit(); });
    }
    // Read once the transaction has committed and gone out of scope, so the answer holds the new
    // level and the reduced budget.
    return load_club_finances(*conn, club_id, user_id);
}

ClubDTO kopa_rename_club(Ctx& ctx, const Caller& me, const ClubNameArgs& r) {
    const auto club_id = r.club_id;
    const auto user_id = me.user_id;
    const auto name = checked_name(r.name, "Le nom du club ne peut pas être vide.", "Nom de club trop long (64 max).");
    auto conn = open_owned_club(ctx, club_id, user_id);
    // The number of affected rows is not looked at, so an update that changes nothing is no error.
    db_step("UPDATE club name", [&] { conn->exec(kUpdateClubName, name, club_id); });
    return load_club(*conn, club_id, user_id);
}

ClubDTO kopa_set_formation(Ctx& ctx, const Caller& me, const FormationArgs& r) {
    const auto club_id = r.club_id;
    const auto user_id = me.user_id;
    const auto formation = trim_ws(r.formation);
    // The trimmed text must match an entry in full: " 4-3-3 " passes, "433" does not.
    if (std::find(kFormations.begin(), kFormations.end(), formation) == kFormations.end()) fail("Formation inconnue.");
    auto conn = open_owned_club(ctx, club_id, user_id);
    db_step("UPDATE formation", [&] { conn->exec(kUpdateFormation, std::string(formation), club_id); });
    return load_club(*conn, club_id, user_id);
}

FinancesDTO kopa_set_ticket_price(Ctx& ctx, const Caller& me, const TicketPriceArgs& r) {
    const auto club_id = r.club_id;
    const auto price_cents = r.price_cents;
    const auto user_id = me.user_id;
    // Both ends are allowed: 0 makes entry free and 20000 cents is the top price. The message
    // divides by 100 to show it as 200 euros.
    if (price_cents < 0 || price_cents > kMaxTicketPriceCents)
        fail("Prix du billet invalide (max {} €).", kMaxTicketPriceCents / 100);
    auto conn = open_owned_club(ctx, club_id, user_id);
    db_step("UPDATE ticket price", [&] { conn->exec(kUpdateTicketPrice, price_cents, club_id); });
    return load_club_finances(*conn, club_id, user_id);
}

PlayerDTO kopa_rename_player(Ctx& ctx, const Caller& me, const PlayerNameArgs& r) {
    const auto player_id = r.player_id;
    const auto user_id = me.user_id;
    const auto name =
        checked_name(r.name, "Le nom du joueur ne peut pas être vide.", "Nom de joueur trop long (64 max).");
    ensure_kopa_tables(ctx);
    auto conn = ctx.db().acquire();
    // The request names only a player, so ownership is checked through his current club. An
    // unknown player fails inside player_club, before any ownership check.
    require_club_owner(*conn, player_club(*conn, player_id), user_id);
    db_step("UPDATE player name", [&] { conn->exec(kUpdatePlayerName, name, player_id); });
    return read_back_player(*conn, player_id);
}

}  // namespace qzn::zarezavadiv
