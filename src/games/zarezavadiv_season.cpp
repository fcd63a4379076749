/*
 * Moves a league from open to running and from each season to the next. Both entry points first
 * check the caller and the league on the plain connection, then make all their changes in one
 * transaction, where a row lock or a unique key decides between two simultaneous calls. Fixtures
 * come from build_season_schedule and are written by insert_season_fixtures for the first season
 * and the later ones alike. Closing takes the champion from the top of the standings, and its
 * steps inside the transaction depend on their order.
 */
#include "games/zarezavadiv_season.hpp"

#include <limits>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "games/common.hpp"
#include "games/zarezavadiv_records.hpp"
#include "games/zarezavadiv_store.hpp"
#include "market/gems.hpp"

namespace qzn::zarezavadiv {

namespace {

constexpr std::int32_t kMinClubs = 2;
constexpr std::int32_t kChampionGems = 10;
constexpr std::string_view kChampionReason = "kopa_champion";

constexpr std::string_view kLockLeague = "SELECT host_user, status FROM kopa_leagues WHERE id = ? LIMIT 1 FOR UPDATE";
constexpr std::string_view kSelectClubIds =
    "SELECT id FROM kopa_clubs WHERE league_id = ? ORDER BY created_at ASC, id ASC";
constexpr std::string_view kInsertFixture =
    "INSERT INTO kopa_fixtures (league_id, season_no, round_no, home_club_id, away_club_id, status) VALUES (?, ?, "
    "?, ?, ?, 'scheduled')";
constexpr std::string_view kLeagueRunning = "UPDATE kopa_leagues SET status = 'running' WHERE id = ?";
constexpr std::string_view kCountScheduled =
    "SELECT COUNT(*) FROM kopa_fixtures WHERE league_id = ? AND season_no = ? AND status = 'scheduled'";
constexpr std::string_view kSelectChampionOwner = "SELECT user_id FROM kopa_clubs WHERE id = ? LIMIT 1";
// IGNORE turns a repeated league and season into zero affected rows rather than an error, which
// kopa_advance_season reads as already closed.
constexpr std::string_view kInsertSeason =
    "INSERT IGNORE INTO kopa_seasons (league_id, season_no, status, champion_club_id, gems_awarded) VALUES (?, ?, "
    "'done', ?, 0)";
constexpr std::string_view kSeasonGems = "UPDATE kopa_seasons SET gems_awarded = ? WHERE id = ?";
constexpr std::string_view kOwnerGems = "SELECT gems FROM users WHERE id = ? LIMIT 1";
// One single-table statement: MariaDB assigns left to right, so the rating
// is lowered by the age the footballer had before this close.
constexpr std::string_view kAgePlayers =
    "UPDATE kopa_players SET rating = GREATEST(1, rating - IF(age >= 30, 1, 0)), age = age + 1, "
    "contract_seasons_left = contract_seasons_left - 1 WHERE club_id IN (SELECT id FROM kopa_clubs WHERE league_id "
    "= ?)";
// Meant to run after ageing: a contract with one season left has then just dropped to 0 and ends
// with this close.
constexpr std::string_view kReleasePlayers =
    "DELETE FROM kopa_players WHERE contract_seasons_left <= 0 AND club_id IN (SELECT id FROM kopa_clubs WHERE "
    "league_id = ?)";
// A footballer who leaves takes his open offers with him, as one taken off
// the transfer list does.
constexpr std::string_view kRejectLeavingOffers =
    "UPDATE kopa_transfers t JOIN kopa_players p ON p.id = t.player_id JOIN kopa_clubs c ON c.id = p.club_id SET "
    "t.status = 'rejected' WHERE c.league_id = ? AND p.contract_seasons_left <= 0 AND t.status = 'offered'";
constexpr std::string_view kNextSeason = "UPDATE kopa_leagues SET season_no = ?, status = 'running' WHERE id = ?";

// The order decides who meets whom in build_season_schedule, so an unchanged set of clubs gets the
// same pairings each season.
std::vector<std::int64_t> club_ids(db::Connection& conn, std::int64_t league_id) {
    const auto rows = db_step("SELECT club ids", [&] { return conn.query(kSelectClubIds, league_id); });
    std::vector<std::int64_t> ids;
    ids.reserve(rows.size());
    for (const auto& row : rows) ids.push_back(i64_or(row, "id", 0));
    return ids;
}

// Credits the champion's owner, whose row the close locked first; the
// ledger's mark keeps the reward once per league and season. Answers the gems
// credited: an owner without an account gets none.
std::int32_t pay_champion(db::Connection& tx, std::int32_t owner, const std::string& ref) {
    // The close passes 0 as owner when the champion's club row is not found.
    if (owner <= 0) return 0;
    if (db_step("dedup ledger", [&] { return ledger_holds(tx, owner, kChampionReason, ref); })) return 0;
    const auto balance = db_step("SELECT solde gems", [&] { return tx.query_one(kOwnerGems, owner); });
    // The reward is taken off the limit rather than added to the balance, so nothing can overflow.
    // Above 2147483637 gems, or with no user row, nothing is paid and the close carries on with 0.
    if (!balance || balance->i64(0) > std::numeric_limits<std::int32_t>::max() - kChampionGems) return 0;
    credit_gems_in(tx, owner, kChampionGems, kChampionReason, ref);
    return kChampionGems;
}

}  // namespace

// One insert per fixture: four clubs make 6 rounds of 2, so 12 rows and an answer of 12. Without
// rounds it inserts nothing and answers 0.
std::int32_t insert_season_fixtures(db::Connection& tx, std::int64_t league_id, std::int32_t season_no,
                                    const std::vector<ScheduleRound>& rounds) {
    std::int32_t made = 0;
    for (std::size_t r = 0; r < rounds.size(); ++r) {
        const auto round_no = static_cast<std::int32_t>(r + 1);
        for (const auto& [home, away] : rounds[r]) {
            db_step("INSERT fixture", [&] { tx.exec(kInsertFixture, league_id, season_no, round_no, home, away); });
            ++made;
        }
    }
    return made;
}

SeasonStartDTO kopa_start_season(Ctx& ctx, const Caller& me, const KopaLeagueArgs& r) {
    const auto league_id = r.league_id;
    const auto user_id = me.user_id;
    ensure_kopa_tables(ctx);
    auto conn = ctx.db().acquire();
    // The checks from here to the transaction hold no lock and turn away plain mistakes early;
    // status and club count are checked again under the lock.
    const auto league = load_league(*conn, league_id);
    if (league.host_user != user_id) fail("Seul l'hôte de la ligue peut démarrer la saison.");
    if (league.status != "open") fail("La saison a déjà démarré.");
    if (club_ids(*conn, league_id).size() < static_cast<std::size_t>(kMinClubs))
        fail("Il faut au moins {} clubs pour démarrer.", kMinClubs);
    SeasonStartDTO start;
    {
        auto tx = db_step("begin tx", [&] { return db::Transaction(*conn); });
        // The league row is held from here to the commit: a second start waits
        // and then finds the season begun, and a join waits and then finds the
        // league closed, so every club that got in has its fixtures.
        auto row = db_step("SELECT league", [&] { return tx->query_one(kLockLeague, league_id); });
        if (!row) fail(kLeagueNotFound);
        if (str_or(*row, "status") != "open") fail("La saison a déjà démarré.");
        // Read again under the lock, since a club may have joined after the first count and would
        // otherwise be left without fixtures.
        const auto ids = club_ids(*tx, league_id);
        if (ids.size() < static_cast<std::size_t>(kMinClubs))
            fail("Il faut au moins {} clubs pour démarrer.", kMinClubs);
        const auto rounds = build_season_schedule(ids);
        start.rounds = static_cast<std::int32_t>(rounds.size());
        start.fixtures_made = insert_season_fixtures(*tx, league_id, league.season_no, rounds);
        db_step("UPDATE league running", [&] { tx->exec(kLeagueRunning, league_id); });
        db_step("commit tx", [&] { tx.commit(); });
    }
    // Loaded anew after the commit so that the answer shows the league as running; the copy read
    // at the start still says open.
    start.league = build_league_dto(*conn, load_league(*conn, league_id), user_id);
    return start;
}

SeasonCloseDTO kopa_advance_season(Ctx& ctx, const Caller& me, const KopaLeagueArgs& r) {
    const auto league_id = r.league_id;
    const auto user_id = me.user_id;
    ensure_kopa_tables(ctx);
    ensure_gems_tables(ctx);
    auto conn = ctx.db().acquire();
    const auto league = load_league(*conn, league_id);
    if (league.host_user != user_id) fail("Seul l'hôte de la ligue peut clôturer la saison.");
    if (league.status != "running") fail("La saison n'est pas en cours.");
    const auto season = league.season_no;
    // COUNT(*) answers one row even when nothing matches, so the result is read without a check
    // for a missing row.
    const auto left =
        db_step("COUNT matchs restants", [&] { return conn->query_one(kCountScheduled, league_id, season)->i64(0); });
    if (left > 0) fail("Il reste {} match(s) à jouer avant de clôturer la saison.", left);
    const auto table = load_standings(*conn, league_id, season, user_id);
    if (table.empty()) fail("Aucun club dans cette ligue.");
    const auto& champion = table.front();
    const auto owner_row =
        db_step("SELECT user champion", [&] { return conn->query_one(kSelectChampionOwner, champion.club_id); });
    const auto owner = owner_row ? i32_or(*owner_row, "user_id", 0) : 0;
    const auto next_season = season + 1;
    // Drawn before the transaction opens, so this read and the pairing work do not lengthen the
    // time the locks are held.
    const auto rounds = build_season_schedule(club_ids(*conn, league_id));

    SeasonCloseDTO close;
    close.champion_club_id = champion.club_id;
    close.champion_name = champion.club_name;
    close.new_season_no = next_season;
    {
        auto tx = db_step("begin tx", [&] { return db::Transaction(*conn); });
        // The payment rule: the payee's balance row is locked before the
        // once-only mark is read. That mark is the season's record, whose
        // unique key lets one close through: a second one waits on the first's
        // row and then inserts nothing.
        db_step("SELECT solde gems", [&] { lock_user_rows(*tx, {owner}); });
        // Comes before the other changes, so a second close stops here with nobody aged twice. The
        // 0 written for gems stands until pay_champion has answered.
        const auto recorded = db_step("INSERT kopa_seasons",
                                      [&] { return tx->exec(kInsertSeason, league_id, season, champion.club_id); });
        if (recorded.affected_rows == 0) fail("Cette saison a déjà été clôturée.");
        // League 7, season 3 gives kopa:7:3. The ledger is searched by this text, so a new format
        // would no longer match rewards already paid.
        const auto ref = fmt::format("kopa:{}:{}", league_id, season);
        close.gems_awarded = pay_champion(*tx, owner, ref);
        // last_insert_id names the new season row only because the check above has ruled out an
        // ignored insert.
        db_step("UPDATE kopa_seasons",
                [&] { tx->exec(kSeasonGems, close.gems_awarded, static_cast<std::int64_t>(recorded.last_insert_id)); });
        // The next three statements depend on their order: ageing lowers the contracts, offers are
        // rejected while the leaving players' rows can still be joined, then those rows go.
        // Deleting first would leave the join nothing to match. A footballer aged 30 and rated 60
        // comes out of ageing at 31 and 59.
        db_step("vieillissement joueurs", [&] { tx->exec(kAgePlayers, league_id); });
        db_step("libération joueurs", [&] { tx->exec(kRejectLeavingOffers, league_id); });
        const auto released = db_step("libération joueurs", [&] { return tx->exec(kReleasePlayers, league_id); });
        close.released_players = static_cast<std::int32_t>(released.affected_rows);
        close.fixtures_made = insert_season_fixtures(*tx, league_id, next_season, rounds);
        // The season number moves on in the same commit as its fixtures, so other connections see
        // both or neither.
        db_step("UPDATE league season", [&] { tx->exec(kNextSeason, next_season, league_id); });
        db_step("commit tx", [&] { tx.commit(); });
    }
    return close;
}

}  // namespace qzn::zarezavadiv
