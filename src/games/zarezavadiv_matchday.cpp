/*
 * Plays a league season one round at a time and reads the results back. kopa_play_due_matches
 * finds the lowest round that still has scheduled fixtures and hands each to settle_fixture, which
 * picks forfeit or simulation, claims the fixture row and then books events, gate money, fan mood
 * and wages in the same transaction. The status column steers it all: 'scheduled' selects the work
 * and the claim overwrites it, so a later call moves on to what is left. kopa_fixtures and
 * kopa_match_replay only query the stored rows.
 */
#include "games/zarezavadiv_matchday.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "games/zarezavadiv_ledger.hpp"
#include "games/zarezavadiv_records.hpp"
#include "games/zarezavadiv_sim.hpp"
#include "games/zarezavadiv_store.hpp"

namespace qzn::zarezavadiv {

namespace {

constexpr std::int32_t kInactiveDays = 7;
constexpr double kReferencePrice = 1500.0;

constexpr std::string_view kTouchActive =
    "UPDATE kopa_clubs SET last_active_at = CURRENT_TIMESTAMP WHERE league_id = ? AND user_id = ?";
constexpr std::string_view kNextRound =
    "SELECT MIN(round_no) FROM kopa_fixtures WHERE league_id = ? AND season_no = ? AND status = 'scheduled'";
constexpr std::string_view kRoundFixtures =
    "SELECT id, home_club_id, away_club_id FROM kopa_fixtures WHERE league_id = ? AND season_no = ? AND round_no = "
    "? AND status = 'scheduled' ORDER BY id ASC";
// Counts rounds of every status, so the figure handed to the wage charge does not shrink as the
// season is played.
constexpr std::string_view kCountRounds =
    "SELECT COUNT(DISTINCT round_no) FROM kopa_fixtures WHERE league_id = ? AND season_no = ?";
constexpr std::string_view kCountRemaining =
    "SELECT COUNT(DISTINCT round_no) FROM kopa_fixtures WHERE league_id = ? AND season_no = ? AND status = "
    "'scheduled'";
// The day count binds first and the club id second. A NULL last_active_at makes the comparison not
// true, so it falls to ELSE 0 and the club counts as active.
constexpr std::string_view kInactive =
    "SELECT CASE WHEN last_active_at < (NOW() - INTERVAL ? DAY) THEN 1 ELSE 0 END FROM kopa_clubs WHERE id = ? "
    "LIMIT 1";
// The claim: only the call whose update changed the row goes on with the
// fixture, so two overlapping match days settle it once.
constexpr std::string_view kClaimFixture =
    "UPDATE kopa_fixtures SET status = ?, home_goals = ?, away_goals = ?, played_at = CURRENT_TIMESTAMP WHERE id = "
    "? AND status = 'scheduled'";
constexpr std::string_view kInsertEvent =
    "INSERT INTO kopa_match_events (fixture_id, minute, `type`, club_id, player_id, label) VALUES (?, ?, ?, ?, ?, ?)";
constexpr std::string_view kGateClub =
    "SELECT stadium_level, ticket_price_cents, fan_happiness FROM kopa_clubs WHERE id = ? FOR UPDATE";
constexpr std::string_view kFanMood = "UPDATE kopa_clubs SET fan_happiness = ? WHERE id = ?";

// Shared head of the two fixture queries; each adds its own WHERE. The inner joins drop a fixture
// whose home or away club row is gone.
constexpr std::string_view kFixtureColumns =
    "SELECT f.id, f.round_no, f.home_club_id, f.away_club_id, f.status, f.home_goals, f.away_goals, h.name AS "
    "home_name, a.name AS away_name FROM kopa_fixtures f JOIN kopa_clubs h ON h.id = f.home_club_id JOIN kopa_clubs "
    "a ON a.id = f.away_club_id ";
// Built at start-up from kFixtureColumns, which is constexpr and therefore ready before this
// dynamic initialisation runs.
const std::string kSeasonFixtures =
    std::string(kFixtureColumns) + "WHERE f.league_id = ? AND f.season_no = ? ORDER BY f.round_no ASC, f.id ASC";
const std::string kOneFixture = std::string(kFixtureColumns) + "WHERE f.id = ? LIMIT 1";
constexpr std::string_view kFixtureEvents =
    "SELECT minute, `type`, club_id, player_id, label FROM kopa_match_events WHERE fixture_id = ? ORDER BY minute "
    "ASC, id ASC";

// Overflow pins the product to the int64 limit matching its sign: the minimum when exactly one
// factor is negative, otherwise the maximum. A zero factor cannot overflow, so it never reaches
// the sign test.
std::int64_t saturating_product(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (!__builtin_mul_overflow(a, b, &out)) return out;
    return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

// The bounds sit just inside the int64 range (about 9.22e18), so the rounding only sees values
// that fit. The negated comparison also catches NaN, which compares false with everything and so
// yields the minimum.
std::int64_t saturating_i64(double value) {
    if (!(value > -9.2e18)) return std::numeric_limits<std::int64_t>::min();
    if (value >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    return round_half_away(value);
}

std::int32_t saturating_i32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// A club without a row counts as active, so it cannot cause a forfeit here.
bool club_is_inactive(db::Connection& conn, std::int64_t club_id) {
    auto row = db_step("inactivity check", [&] { return conn.query_one(kInactive, kInactiveDays, club_id); });
    return row && row->i64(0) != 0;
}

struct Fixture {
    std::int64_t id = 0;
    std::int64_t home = 0;
    std::int64_t away = 0;
};

// The home side's gate receipts and fans' mood, on the fixture's transaction
// with the club row locked.
void book_gate(db::Connection& tx, std::int64_t home) {
    auto row = db_step("SELECT gate club", [&] { return tx.query_one(kGateClub, home); });
    if (!row) fail("Club domicile introuvable");
    const auto gate = gate_day(i32_or(*row, "stadium_level", 1), i64_or(*row, "ticket_price_cents", 1500),
                               i32_or(*row, "fan_happiness", 60));
    // No ledger row is written for a zero gate, such as a ticket price of 0; the fan mood is still
    // updated.
    if (gate.receipts_cents != 0) apply_club_ledger(tx, home, gate.receipts_cents, "ticket");
    db_step("UPDATE fan_happiness", [&] { tx.exec(kFanMood, gate.fan_mood, home); });
}

enum class Settled { Played, Forfeit, Elsewhere };

// Settles one fixture in one transaction: the claim, the result, its events,
// the gate and both clubs' wages commit together or not at all. A fixture
// another call claimed first is left to it.
Settled settle_fixture(db::Connection& conn, const Fixture& fixture, std::int64_t rounds) {
    const auto home_idle = club_is_inactive(conn, fixture.home);
    const auto away_idle = club_is_inactive(conn, fixture.away);
    // Only one idle side makes a forfeit, which the other wins 3-0. When both are idle the match
    // is simulated as usual.
    const bool forfeit = home_idle != away_idle;
    MatchOutcome outcome;
    if (forfeit) {
        outcome.home_goals = home_idle ? 0 : 3;
        outcome.away_goals = home_idle ? 3 : 0;
    } else {
        // Strengths are read and the match simulated before the transaction opens, which keeps it
        // to the writes. Overlapping calls may both get this far; the claim decides whose outcome
        // is stored.
        const auto home_lines = club_line_strengths(conn, fixture.home);
        const auto away_lines = club_line_strengths(conn, fixture.away);
        outcome = simulate_match(fixture.id, home_lines, away_lines);
    }
    auto tx = db_step("begin tx", [&] { return db::Transaction(conn); });
    const std::string status = forfeit ? "forfeit" : "played";
    const auto claimed = db_step(forfeit ? "UPDATE forfeit" : "UPDATE played", [&] {
        return tx->exec(kClaimFixture, status, outcome.home_goals, outcome.away_goals, fixture.id);
    });
    // No row changed means the fixture was no longer scheduled. Returning here, ahead of any event
    // or ledger write, discards the outcome computed above.
    if (claimed.affected_rows == 0) return Settled::Elsewhere;
    // Taken only after a successful claim and before any club money moves, so a call that lost the
    // fixture never locks the clubs.
    lock_clubs(*tx, {fixture.home, fixture.away});
    // A forfeit stores no events, earns no gate and leaves the fan mood alone, but both clubs
    // still pay wages below.
    if (!forfeit) {
        for (const auto& event : outcome.events) {
            const auto club = event.is_home ? fixture.home : fixture.away;
            db_step("INSERT event", [&] {
                tx->exec(kInsertEvent, fixture.id, event.minute, event.kind, club, event.player_id, event.label);
            });
        }
        book_gate(*tx, fixture.home);
    }
    charge_round_wages(*tx, fixture.home, rounds);
    charge_round_wages(*tx, fixture.away, rounds);
    db_step("commit tx", [&] { tx.commit(); });
    return forfeit ? Settled::Forfeit : Settled::Played;
}

}  // namespace

// Fill depends on fan mood and ticket price, and the new mood depends on fill. With mood 60 and a
// price of 1500, the factors are 0.96 and 0.9, so fill is 0.96 * 0.55 * 0.9 = 0.4752. A capacity
// of 10000 would then give 4752 visitors and 7128000 cents, and the mood becomes 11.70 + 48 =
// 59.70, rounded to 60.
GateDay gate_day(std::int32_t stadium_level, std::int64_t ticket_price_cents, std::int32_t fan_happiness) {
    GateDay gate;
    const auto capacity = static_cast<double>(stadium_capacity(stadium_level));
    const auto fans = static_cast<double>(std::clamp(fan_happiness, 0, 100));
    const double fan_factor = fans / 100.0 * 0.6 + 0.6;
    // Falls linearly with the price: 1.3 at 0, 0.9 at the reference price, and the 0.15 floor from
    // 4312.5 cents upwards. A negative price is held at 1.3.
    const double price_factor =
        std::clamp(static_cast<double>(ticket_price_cents) / -kReferencePrice * 0.4 + 1.3, 0.15, 1.3);
    // The factors peak at 1.2 * 0.55 * 1.3 = 0.858, so the upper bound is not reached. The lower
    // one is: unhappy fans at the floor price give 0.0495, raised to 0.05.
    gate.fill = std::clamp(fan_factor * 0.55 * price_factor, 0.05, 1.0);
    gate.attendance = saturating_i64(capacity * gate.fill);
    gate.receipts_cents = saturating_product(gate.attendance, ticket_price_cents);
    // Moves a fifth of the way towards a target set by fill, 33 at the lowest fill, and keeps four
    // fifths of the old mood. This uses the unclamped happiness, so the clamp on the next line is
    // what keeps the stored value within 0 to 100.
    const double mood = (gate.fill * 60.0 + 30.0) * 0.2 + static_cast<double>(fan_happiness) * 0.8;
    gate.fan_mood = std::clamp(saturating_i32(saturating_i64(mood)), 0, 100);
    return gate;
}

// Each fixture commits on its own, so an error midway keeps the ones already settled, and the next
// call finds the same round again through its remaining scheduled fixtures.
PlayDueDTO kopa_play_due_matches(Ctx& ctx, const Caller& me, const KopaLeagueArgs& r) {
    const auto league_id = r.league_id;
    const auto user_id = me.user_id;
    ensure_kopa_tables(ctx);
    auto conn = ctx.db().acquire();
    // Runs before the idle checks, so the caller's own club is not forfeited for inactivity by
    // this very call. It also counts as activity when the league turns out not to be running.
    db_step("touch last_active", [&] { conn->exec(kTouchActive, league_id, user_id); });
    const auto league = load_league(*conn, league_id);
    if (league.status != "running") fail("La saison n'est pas en cours.");
    const auto season = league.season_no;
    PlayDueDTO day;
    const auto next = db_step("SELECT next round", [&] { return conn->query_one(kNextRound, league_id, season); });
    const auto round_no = next ? next->opt_i32(0) : std::nullopt;
    // MIN over no rows still returns one row holding NULL, hence the optional. With nothing
    // scheduled the reply keeps its zeros.
    if (!round_no) return day;
    day.round_no = *round_no;
    const auto rows =
        db_step("SELECT round fixtures", [&] { return conn->query(kRoundFixtures, league_id, season, *round_no); });
    const auto rounds =
        db_step("COUNT rounds total", [&] { return conn->query_one(kCountRounds, league_id, season)->i64(0); });
    for (const auto& row : rows) {
        const Fixture fixture{i64_or(row, "id", 0), i64_or(row, "home_club_id", 0), i64_or(row, "away_club_id", 0)};
        const auto settled = settle_fixture(*conn, fixture, rounds);
        if (settled == Settled::Elsewhere) continue;
        // Forfeits count as played too: four fixtures settled here, one of them a forfeit, give
        // played 4 and forfeits 1.
        ++day.played;
        if (settled == Settled::Forfeit) ++day.forfeits;
    }
    // Counted after the loop, so a round just completed is no longer included.
    day.remaining_rounds = saturating_i32(
        db_step("COUNT remaining rounds", [&] { return conn->query_one(kCountRemaining, league_id, season)->i64(0); }));
    return day;
}

// Without a season number the league's current season is used. With one, the league row is not
// loaded, so an unknown league or season simply gives an empty list.
std::vector<FixtureDTO> kopa_fixtures(Ctx& ctx, const Caller&, const KopaSeasonArgs& r) {
    const auto league_id = r.league_id;
    ensure_kopa_tables(ctx);
    auto conn = ctx.db().acquire();
    const auto season = r.season_no ? *r.season_no : load_league(*conn, league_id).season_no;
    const auto rows = db_step("SELECT fixtures", [&] { return conn->query(kSeasonFixtures, league_id, season); });
    std::vector<FixtureDTO> fixtures;
    fixtures.reserve(rows.size());
    for (const auto& row : rows) fixtures.push_back(fixture_from_row(row));
    return fixtures;
}

// Only an unknown fixture fails. One that is still scheduled or was forfeited comes back with an
// empty event list.
MatchReplayDTO kopa_match_replay(Ctx& ctx, const Caller&, const FixtureArgs& r) {
    const auto fixture_id = r.fixture_id;
    ensure_kopa_tables(ctx);
    auto conn = ctx.db().acquire();
    const auto row = db_step("SELECT fixture", [&] { return conn->query_one(kOneFixture, fixture_id); });
    if (!row) fail("Match introuvable");
    MatchReplayDTO replay;
    replay.fixture = fixture_from_row(*row);
    const auto events = db_step("SELECT events", [&] { return conn->query(kFixtureEvents, fixture_id); });
    for (const auto& event : events) replay.events.push_back(event_from_row(event));
    return replay;
}

}  // namespace qzn::zarezavadiv
