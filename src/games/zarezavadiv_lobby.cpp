/*
 * Builds the two read-only views of a league. The lobby fetches the league and all its clubs with
 * their owners' cards in one joined query, marking them from the caller's point of view. The club
 * view first finds the caller's club in the league, then adds its players, the wage total and mean
 * rating worked out from those same players, and the next match. Nothing is written and no
 * transaction is opened, so the parts of a view come from separate reads and may straddle a change
 * made in between.
 */
#include "games/zarezavadiv_lobby.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "games/common.hpp"
#include "games/zarezavadiv_records.hpp"
#include "games/zarezavadiv_sim.hpp"
#include "games/zarezavadiv_store.hpp"

namespace qzn::zarezavadiv {

namespace {

// The league's clubs, oldest first, each with its owner's card: one statement
// for the lobby that waiting clients poll.
const std::string kSelectClubs = fmt::format(
    "SELECT c.id, c.user_id, c.name, c.stadium_level, c.budget_cents, c.ticket_price_cents, c.fan_happiness, "
    "c.board_confidence, c.formation, {} FROM kopa_clubs c LEFT JOIN users u ON u.id = c.user_id "
    "WHERE c.league_id = ? ORDER BY c.created_at ASC, c.id ASC",
    kPlayerCardColumns);
constexpr std::string_view kSelectMyClub = "SELECT id FROM kopa_clubs WHERE league_id = ? AND user_id = ? LIMIT 1";
// The earliest round still scheduled in which the club plays on either side, which is why the club
// id is bound twice. The inner joins supply both names and drop a fixture if one of its clubs has
// no row.
constexpr std::string_view kSelectNextFixture =
    "SELECT f.id, f.round_no, f.home_club_id, f.away_club_id, f.status, h.name AS home_name, a.name AS away_name "
    "FROM kopa_fixtures f JOIN kopa_clubs h ON h.id = f.home_club_id JOIN kopa_clubs a ON a.id = f.away_club_id "
    "WHERE f.league_id = ? AND f.status = 'scheduled' AND (f.home_club_id = ? OR f.away_club_id = ?) "
    "ORDER BY f.round_no ASC, f.id ASC LIMIT 1";

// Sorts goalkeepers, defenders, midfielders, then attackers, the best rated first in each group,
// with the id settling ties so the order is stable. FIELD answers 0 for a position outside the
// list, which would put it at the top.
std::string squad_query() {
    return fmt::format(
        "SELECT {} FROM kopa_players WHERE club_id = ? ORDER BY FIELD(position,'GK','DEF','MID','ATT'), rating DESC, "
        "id ASC",
        kPlayerColumns);
}

// The mean rating rounded half away from zero, saturated to 32 bits.
std::int32_t squad_rating(const std::vector<PlayerDTO>& players) {
    // An empty squad is rated 0, which also avoids dividing by zero below.
    if (players.empty()) return 0;
    std::int64_t sum = 0;
    for (const auto& player : players) sum += player.rating;
    // The division is done in floating point to keep the half: ratings 70 and 71 give 70.5,
    // rounded to 71, where integer division would give 70.
    const auto mean = static_cast<double>(sum) / static_cast<double>(players.size());
    const auto rounded = round_half_away(mean);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(rounded, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

NextFixtureDTO next_fixture_from_row(const db::Row& row, std::int64_t club_id) {
    NextFixtureDTO next;
    next.home_club_id = i64_or(row, "home_club_id", 0);
    next.id = i64_or(row, "id", 0);
    next.round_no = i32_or(row, "round_no", 0);
    next.away_club_id = i64_or(row, "away_club_id", 0);
    next.home_name = str_or(row, "home_name");
    next.away_name = str_or(row, "away_name");
    next.status = str_or(row, "status", "scheduled");
    // Told from the viewpoint of the club passed in; the same fixture read for the opponent gives
    // the opposite value.
    next.is_home = next.home_club_id == club_id;
    return next;
}

}  // namespace

LobbyDTO kopa_lobby(Ctx& ctx, const Caller& me, const KopaLeagueArgs& r) {
    const auto league_id = r.league_id;
    const auto user_id = me.user_id;
    ensure_kopa_tables(ctx);
    auto conn = ctx.db().acquire();
    const auto league = load_league(*conn, league_id);
    const auto rows = db_step("SELECT clubs", [&] { return conn->query(kSelectClubs, league_id); });
    LobbyDTO lobby;
    // The league id is passed in because the query does not select it, and the user id lets the
    // row be read from the caller's side.
    for (const auto& row : rows) lobby.clubs.push_back(club_with_card_from_row(row, user_id, league_id));
    lobby.league = build_league_dto(*conn, league, user_id);
    return lobby;
}

MyClubDTO kopa_my_club(Ctx& ctx, const Caller& me, const KopaLeagueArgs& r) {
    const auto league_id = r.league_id;
    const auto user_id = me.user_id;
    ensure_kopa_tables(ctx);
    auto conn = ctx.db().acquire();
    const auto mine = db_step("SELECT my club", [&] { return conn->query_one(kSelectMyClub, league_id, user_id); });
    // Later steps all need a club id, so a caller without a club here gets an error rather than an
    // empty view.
    if (!mine) fail("Tu n'as pas de club dans cette ligue.");
    const auto club_id = i64_or(*mine, "id", 0);
    MyClubDTO view;
    view.club = load_club(*conn, club_id, user_id);
    const auto players = db_step("SELECT players", [&] { return conn->query(squad_query(), club_id); });
    for (const auto& row : players) {
        view.players.push_back(player_from_row(row));
        // Summed from the rows just added to the view, so the total always agrees with the players
        // shown beside it.
        view.wage_total_cents += view.players.back().wage_cents;
    }
    view.squad_rating = squad_rating(view.players);
    const auto next = db_step("SELECT next fixture",
                              [&] { return conn->query_one(kSelectNextFixture, league_id, club_id, club_id); });
    // With no scheduled fixture left or drawn up yet, the field keeps its default and the rest of
    // the view is still answered.
    if (next) view.next_fixture = next_fixture_from_row(*next, club_id);
    return view;
}

}  // namespace qzn::zarezavadiv
