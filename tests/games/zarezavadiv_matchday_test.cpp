// Match days, the fixture list and replay, and the season close through the
// dispatch: results with their events, gate receipts, forfeits and wages, the
// champion's reward, ageing and releases, and racing callers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "games/zarezavadiv_ledger.hpp"
#include "games/zarezavadiv_matchday.hpp"
#include "games/zarezavadiv_sim.hpp"
#include "zarezavadiv_support.hpp"

namespace {

using qzn::json;
using qzn::test::ZarezavadivTest;
namespace kopa = qzn::zarezavadiv;

// Receipts are attendance times price, 3802 × 1500 = 5,703,000 in the first row. The last two rows
// are the extremes: a price of 6000 before fans at 0 still draws 400 people, and free entry before
// fans at 100 draws 27456 and takes nothing, which is below the 32000 places of a level 5 ground.
TEST(KopaGate, ReceiptsAndMoodOfAHomeMatch) {
    struct Row {
        std::int32_t level;
        std::int64_t price;
        std::int32_t fans;
        std::int64_t attendance;
        std::int64_t receipts;
        std::int32_t mood;
    } rows[] = {
        {1, 1500, 60, 3802, 5703000, 60},  {3, 1500, 60, 9504, 14256000, 60}, {5, 750, 100, 23232, 17424000, 95},
        {2, 3000, 80, 4158, 12474000, 74}, {1, 6000, 0, 400, 2400000, 7},     {5, 0, 100, 27456, 0, 96},
    };
    for (const auto& r : rows) {
        // Level and price packed into one number name the failing row: level 3 at 1500 shows as
        // 301500. Prices here stay below 100000, so the two parts cannot run into each other.
        SCOPED_TRACE(r.level * 100000 + r.price);
        const auto gate = kopa::gate_day(r.level, r.price, r.fans);
        EXPECT_EQ(gate.attendance, r.attendance);
        EXPECT_EQ(gate.receipts_cents, r.receipts);
        EXPECT_EQ(gate.fan_mood, r.mood);
    }
}

// Each test starts from a season already running with nothing played. Rows are written and checked
// directly through conn, while the actions under test go through the dispatch as a named user, so
// a test can bring about states that a player could not ask for.
class KopaSeasonTest : public ZarezavadivTest {
protected:
    // A league hosted by alice with the clubs A (alice), B (bob), C (carol)
    // and D (dave), each with a small squad, started.
    void SetUp() override {
        ZarezavadivTest::SetUp();
        league = insert_league(alice, "L");
        const std::int32_t owners[] = {alice, bob, carol, dave};
        const char* names[] = {"A", "B", "C", "D"};
        // The loop order is relied on later: clubs[0] to clubs[3] are A to D, owned by alice, bob,
        // carol and dave in turn, and the tests that name the round 1 pairing A–D use these
        // indices.
        for (int i = 0; i < 4; ++i) {
            clubs.push_back(insert_club(league, owners[i], names[i], 1000000000));
            // The budget outlasts a whole season of wages even without receipts: three players
            // cost 3 × 185,000,000 = 555,000,000 out of 1,000,000,000.
            insert_player(clubs.back(), std::string("Gardien ") + names[i], "GK", 60, 185000000);
            insert_player(clubs.back(), std::string("Arrière ") + names[i], "DEF", 60, 185000000);
            insert_player(clubs.back(), std::string("Buteur ") + names[i], "ATT", 70, 185000000);
        }
        // The clubs must all exist by now, since the start draws up the fixture list: four clubs
        // meeting home and away make 12 fixtures in 6 rounds of 2.
        as_ok(alice, "kopa_start_season", {{"leagueId", league}});
    }
    // One call settles one round. The caller need not be the host: most tests play as dave, bob or
    // carol in alice's league.
    json play(std::int32_t who) { return as_ok(who, "kopa_play_due_matches", {{"leagueId", league}}); }
    // Backdating by 8 days is enough for a match day to treat the club as absent. The mark stays
    // on the row, so a club idled before one round can still count as idle in the next.
    void idle(std::int64_t club) {
        conn->exec("UPDATE kopa_clubs SET last_active_at = NOW() - INTERVAL 8 DAY WHERE id = ?", club);
    }
    // This counts rows and does not add up amounts, so it tells how often a club was charged or
    // paid for a reason.
    std::int64_t ledger(std::int64_t club, const std::string& reason) {
        return count("SELECT COUNT(*) FROM kopa_ledger WHERE club_id = ? AND reason = ?", club, reason);
    }
    // The count helper returns the single number a query selects, so it serves for plain columns
    // as well as for COUNT(*).
    std::int64_t gems(std::int32_t user) { return count("SELECT gems FROM users WHERE id = ?", user); }
    // Six calls finish the season of four clubs: three opponents, each met at home and away. A
    // change to the number of clubs in SetUp would need another count here.
    void play_all() {
        for (int i = 0; i < 6; ++i) play(dave);
    }

    std::int64_t league = 0;
    std::vector<std::int64_t> clubs;
};

TEST_F(KopaSeasonTest, MatchDayPlaysTheLowestRound) {
    auto day = play(dave);
    // Comparing the dumped text holds the order of the fields as well as their values. One of the
    // six rounds is gone, hence 5 remaining.
    EXPECT_EQ(day.dump(), json({{"round_no", 1}, {"played", 2}, {"forfeits", 0}, {"remaining_rounds", 5}}).dump());
    auto fixtures = conn->query(
        "SELECT id, home_club_id, away_club_id, status, home_goals, away_goals, played_at FROM kopa_fixtures WHERE "
        "league_id = ? AND round_no = 1",
        league);
    ASSERT_EQ(fixtures.size(), 2u);
    for (const auto& f : fixtures) {
        EXPECT_EQ(f.str(3), "played");
        EXPECT_FALSE(f.is_null(6));
        const auto id = f.i64(0);
        // The score and the event list are stored apart and must agree for each side: a 2–1 result
        // needs two goal rows under the home club and one under the away club.
        EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_match_events WHERE fixture_id = ? AND club_id = ? AND `type` = "
                        "'goal'",
                        id, f.i64(1)),
                  f.i64(4));
        EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_match_events WHERE fixture_id = ? AND club_id = ? AND `type` = "
                        "'goal'",
                        id, f.i64(2)),
                  f.i64(5));
        // Gate money belongs to the home side alone, so the visitors get no ticket row, not even
        // one of zero.
        EXPECT_EQ(ledger(f.i64(1), "ticket"), 1);
        EXPECT_EQ(ledger(f.i64(2), "ticket"), 0);
    }
    // Three players at 185,000,000 over six rounds: 92,500,000 a fixture.
    for (auto club : clubs) {
        // After a single round a club has one wage row, so its amount can be read without a sum.
        EXPECT_EQ(count("SELECT delta_cents FROM kopa_ledger WHERE club_id = ? AND reason = 'wage'", club), -92500000);
    }
    EXPECT_EQ(play(dave)["round_no"], 2);
}

// The result is a function of the fixture id and the two line strengths, with no hidden
// randomness: running the engine again on the same input must give the stored events. That holds
// only if the squad is read in a fixed order, because the order of the candidates decides which of
// several equal players is named.
TEST_F(KopaSeasonTest, StoredEventsAreWhatTheEngineGivesAgain) {
    // Many candidates of one weight, so that an unordered squad would show.
    for (int i = 0; i < 12; ++i) {
        insert_player(clubs[0], "Milieu A" + std::to_string(i), "MID", 65);
        insert_player(clubs[3], "Milieu D" + std::to_string(i), "MID", 65);
    }
    play(dave);
    const auto fixture = count("SELECT id FROM kopa_fixtures WHERE league_id = ? AND round_no = 1 AND home_club_id = ?",
                               league, clubs[0]);
    // The strengths are read after the match day, which works because playing a round leaves the
    // squads as they were. The home club comes first; swapping the two would give another match.
    const auto outcome = kopa::simulate_match(fixture, kopa::club_line_strengths(*conn, clubs[0]),
                                              kopa::club_line_strengths(*conn, clubs[3]));
    auto replay = as_ok(bob, "kopa_match_replay", {{"fixtureId", fixture}});
    EXPECT_EQ(replay["fixture"]["home_goals"], outcome.home_goals);
    EXPECT_EQ(replay["fixture"]["away_goals"], outcome.away_goals);
    // The sizes must agree before the loop, which indexes the stored events by position.
    ASSERT_EQ(replay["events"].size(), outcome.events.size());
    for (std::size_t i = 0; i < outcome.events.size(); ++i) {
        const auto& want = outcome.events[i];
        const auto& got = replay["events"][i];
        EXPECT_EQ(got["minute"], want.minute);
        EXPECT_EQ(got["kind"], want.kind);
        EXPECT_EQ(got["label"], want.label);
        // The engine knows only home and away; the stored row carries the club id, so the side is
        // mapped back to A or D here.
        EXPECT_EQ(got["club_id"], want.is_home ? clubs[0] : clubs[3]);
        // An event may have no player, and the reply then carries an explicit null.
        EXPECT_EQ(got["player_id"], want.player_id ? json(*want.player_id) : json(nullptr));
    }
}

TEST_F(KopaSeasonTest, AnIdleClubForfeitsWithoutEventsOrReceipts) {
    // Round 1 is A–D and B–C: D idle loses 3–0 away, B and C play.
    idle(clubs[3]);
    auto day = play(bob);
    // The forfeited fixture is counted under played too: 2 settled in the round, 1 of them a
    // forfeit.
    EXPECT_EQ(day.dump(), json({{"round_no", 1}, {"played", 2}, {"forfeits", 1}, {"remaining_rounds", 5}}).dump());
    auto forfeit = conn->query_one(
        "SELECT id, status, home_goals, away_goals FROM kopa_fixtures WHERE league_id = ? AND round_no = 1 AND "
        "home_club_id = ?",
        league, clubs[0]);
    ASSERT_TRUE(forfeit);
    EXPECT_EQ(forfeit->str(1), "forfeit");
    EXPECT_EQ(forfeit->i32(2), 3);
    EXPECT_EQ(forfeit->i32(3), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_match_events WHERE fixture_id = ?", forfeit->i64(0)), 0);
    // A forfeit brings the present home side no gate money, yet both clubs still pay their round's
    // wages. D ends on 1,000,000,000 − 92,500,000 = 907,500,000.
    EXPECT_EQ(ledger(clubs[0], "ticket"), 0);
    EXPECT_EQ(count("SELECT fan_happiness FROM kopa_clubs WHERE id = ?", clubs[0]), 60);
    EXPECT_EQ(ledger(clubs[0], "wage"), 1);
    EXPECT_EQ(ledger(clubs[3], "wage"), 1);
    EXPECT_EQ(count("SELECT budget_cents FROM kopa_clubs WHERE id = ?", clubs[3]), 1000000000 - 92500000);

    // Round 2 is C–A and B–D: the idle home side of a later round loses 0–3.
    idle(clubs[1]);
    // D was backdated before round 1 and dave has made no call since, so with B backdated as well
    // both sides of B–D are idle. Carol, whose club was not idled, makes the call.
    play(carol);
    auto away_win = conn->query_one(
        "SELECT status, home_goals, away_goals FROM kopa_fixtures WHERE league_id = ? AND round_no = 2 AND "
        "home_club_id = ?",
        league, clubs[1]);
    ASSERT_TRUE(away_win);
    // Both B and D idle: the fixture is played.
    EXPECT_EQ(away_win->str(0), "played");
}

TEST_F(KopaSeasonTest, MatchDayRefusalsAndTheEndOfTheSeason) {
    // This second league is never started, so it stands for the refusal by status, while an id
    // 1000 higher stands for a league that does not exist.
    const auto open = insert_league(alice, "Open");
    EXPECT_EQ(as(bob, "kopa_play_due_matches", {{"leagueId", open}}).error(), "La saison n'est pas en cours.");
    EXPECT_EQ(as(bob, "kopa_play_due_matches", {{"leagueId", open + 1000}}).error(), "Ligue introuvable");
    play_all();
    const auto ledger_rows = count("SELECT COUNT(*) FROM kopa_ledger");
    // With nothing left to play the call still succeeds and answers with zeros, round 0 included.
    // The ledger count around it shows that no wages are charged for such a call.
    EXPECT_EQ(play(bob).dump(),
              json({{"round_no", 0}, {"played", 0}, {"forfeits", 0}, {"remaining_rounds", 0}}).dump());
    EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_ledger"), ledger_rows);
}

// Both calls must succeed, and the sum of what they report must match the fixtures that left the
// scheduled state. A fixture settled by both would be reported twice and would charge its wages
// twice.
TEST_F(KopaSeasonTest, TwoMatchDaysAtOnceSettleEachFixtureOnce) {
    auto results = race({{"kopa_play_due_matches", args(bob, {{"leagueId", league}})},
                         {"kopa_play_due_matches", args(carol, {{"leagueId", league}})}});
    int played = 0;
    for (const auto& r : results) {
        ASSERT_TRUE(r.ok) << r.error();
        played += r.value["played"].get<int>();
    }
    // Both may play round 1 between them, or one may go on to round 2; either
    // way every fixture settled by them was settled once.
    const auto settled =
        count("SELECT COUNT(*) FROM kopa_fixtures WHERE league_id = ? AND status <> 'scheduled'", league);
    EXPECT_EQ(played, settled);
    // Nobody is idle, so a settled fixture leaves two wage rows and one ticket row: 4 and 2 if
    // only round 1 was played, 8 and 4 if round 2 was as well.
    EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_ledger WHERE reason = 'wage'"), settled * 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_ledger WHERE reason = 'ticket'"), settled);
    for (auto club : clubs) {
        // The budget must equal the starting sum plus all recorded changes. If one caller
        // overwrote the other's update, the rows would be there but the budget would not match
        // them.
        EXPECT_EQ(count("SELECT budget_cents FROM kopa_clubs WHERE id = ?", club),
                  1000000000 + count("SELECT COALESCE(SUM(delta_cents), 0) FROM kopa_ledger WHERE club_id = ?", club));
    }
}

TEST_F(KopaSeasonTest, FixturesAndReplay) {
    play(dave);
    auto listed = as_ok(bob, "kopa_fixtures", {{"leagueId", league}});
    ASSERT_EQ(listed.size(), 12u);
    EXPECT_EQ(listed[0]["round_no"], 1);
    EXPECT_EQ(listed[0]["home_name"], "A");
    EXPECT_EQ(listed[0]["away_name"], "D");
    EXPECT_EQ(listed[0]["played"], true);
    // Rounds hold two fixtures each, so index 2 is the first of round 2, which has not been
    // played.
    EXPECT_EQ(listed[2]["status"], "scheduled");
    EXPECT_EQ(listed[2]["played"], false);
    // A null season counts as one left out, and both mean the league's current season.
    EXPECT_EQ(as_ok(bob, "kopa_fixtures", {{"leagueId", league}, {"seasonNo", nullptr}}).size(), 12u);
    EXPECT_EQ(as_ok(bob, "kopa_fixtures", {{"leagueId", league}, {"seasonNo", 2}}), json::array());
    // With a season number the league itself is not looked up, so an unknown league just has no
    // fixtures. Without one the season has to come from the league, and the same id is refused.
    EXPECT_EQ(as_ok(bob, "kopa_fixtures", {{"leagueId", league + 1000}, {"seasonNo", 1}}), json::array());
    EXPECT_EQ(as(bob, "kopa_fixtures", {{"leagueId", league + 1000}}).error(), "Ligue introuvable");

    const auto id = listed[0]["id"].get<std::int64_t>();
    auto replay = as_ok(carol, "kopa_match_replay", {{"fixtureId", id}});
    EXPECT_EQ(replay["fixture"], listed[0]);
    const auto goals = listed[0]["home_goals"].get<int>() + listed[0]["away_goals"].get<int>();
    int goal_events = 0;
    int last_minute = 0;
    for (const auto& e : replay["events"]) {
        if (e["kind"] == "goal") ++goal_events;
        // Events come in order of time; several in the same minute are allowed.
        EXPECT_GE(e["minute"].get<int>(), last_minute);
        last_minute = e["minute"].get<int>();
    }
    EXPECT_EQ(goal_events, goals);
    // A fixture still to be played can be opened and has an empty event list; only an unknown id
    // is an error.
    auto later = as_ok(carol, "kopa_match_replay", {{"fixtureId", listed[2]["id"]}});
    EXPECT_EQ(later["events"], json::array());
    EXPECT_EQ(as(carol, "kopa_match_replay", {{"fixtureId", id + 1000}}).error(), "Match introuvable");
}

TEST_F(KopaSeasonTest, CloseRefusals) {
    // All 12 matches are still open at this point, yet bob is told about the host: that check
    // comes before the one on remaining matches.
    EXPECT_EQ(as(bob, "kopa_advance_season", {{"leagueId", league}}).error(),
              "Seul l'hôte de la ligue peut clôturer la saison.");
    // Five rounds settle 10 of the 12 fixtures, which leaves the 2 named in the message.
    for (int i = 0; i < 5; ++i) play(dave);
    EXPECT_EQ(as(alice, "kopa_advance_season", {{"leagueId", league}}).error(),
              "Il reste 2 match(s) à jouer avant de clôturer la saison.");
    const auto open = insert_league(alice, "Open");
    EXPECT_EQ(as(alice, "kopa_advance_season", {{"leagueId", open}}).error(), "La saison n'est pas en cours.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_seasons"), 0);
}

// Three extra players in B take one path each through the close: past the ageing limit, just below
// it, and at the end of a contract.
TEST_F(KopaSeasonTest, ClosePaysTheChampionAgesAndReleases) {
    const auto veteran = insert_player(clubs[1], "Vétéran", "MID", 50);
    const auto young = insert_player(clubs[1], "Jeune", "MID", 50);
    const auto leaving = insert_player(clubs[1], "Partant", "MID", 1);
    conn->exec("UPDATE kopa_players SET age = 30 WHERE id = ?", veteran);
    conn->exec("UPDATE kopa_players SET age = 29 WHERE id = ?", young);
    conn->exec("UPDATE kopa_players SET age = 35, contract_seasons_left = 1 WHERE id = ?", leaving);
    play_all();
    auto table = as_ok(alice, "kopa_standings", {{"leagueId", league}});
    // The champion is the first row of the table, read before the close: afterwards the current
    // season is the next one, and its table is empty of results.
    const auto champion = table[0]["club_id"].get<std::int64_t>();
    const auto owner = static_cast<std::int32_t>(count("SELECT user_id FROM kopa_clubs WHERE id = ?", champion));
    const auto before = gems(owner);

    auto close = as_ok(alice, "kopa_advance_season", {{"leagueId", league}});
    // Only the player with one season left is released; the others have contracts that run on. The
    // new season gets its own 12 fixtures in the same call.
    EXPECT_EQ(close.dump(), json({{"champion_club_id", champion},
                                  {"champion_name", table[0]["club_name"]},
                                  {"gems_awarded", 10},
                                  {"new_season_no", 2},
                                  {"released_players", 1},
                                  {"fixtures_made", 12}})
                                .dump());
    EXPECT_EQ(gems(owner), before + 10);
    // The reference joins league and season, such as kopa:7:1 for the first season of league 7, so
    // the reward can be traced to one close.
    EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger WHERE user_id = ? AND reason = 'kopa_champion' AND ref_id = ?",
                    owner, "kopa:" + std::to_string(league) + ":1"),
              1);
    EXPECT_EQ(count("SELECT gems_awarded FROM kopa_seasons WHERE league_id = ? AND season_no = 1", league), 10);
    // The age before the close decides: 30 loses a point, 29 does not.
    EXPECT_EQ(count("SELECT rating FROM kopa_players WHERE id = ?", veteran), 49);
    EXPECT_EQ(count("SELECT age FROM kopa_players WHERE id = ?", veteran), 31);
    EXPECT_EQ(count("SELECT rating FROM kopa_players WHERE id = ?", young), 50);
    EXPECT_EQ(count("SELECT age FROM kopa_players WHERE id = ?", young), 30);
    EXPECT_EQ(count("SELECT contract_seasons_left FROM kopa_players WHERE id = ?", young), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_players WHERE id = ?", leaving), 0);
    auto lobby = as_ok(alice, "kopa_lobby", {{"leagueId", league}});
    EXPECT_EQ(lobby["league"]["season_no"], 2);
    EXPECT_EQ(lobby["league"]["status"], "running");
    // The new season runs at once, without another kopa_start_season, and its rounds count from 1
    // again.
    EXPECT_EQ(play(bob)["round_no"], 1);
}

TEST_F(KopaSeasonTest, AChampionWithoutAnAccountRecordsNoGems) {
    play_all();
    auto table = as_ok(alice, "kopa_standings", {{"leagueId", league}});
    const auto champion = table[0]["club_id"].get<std::int64_t>();
    // No user has this id, so there is no balance to pay into. The close goes through all the
    // same, and both the reply and the season record say 0 rather than the usual 10.
    conn->exec("UPDATE kopa_clubs SET user_id = 999999 WHERE id = ?", champion);
    auto close = as_ok(alice, "kopa_advance_season", {{"leagueId", league}});
    EXPECT_EQ(close["gems_awarded"], 0);
    EXPECT_EQ(count("SELECT gems_awarded FROM kopa_seasons WHERE league_id = ?", league), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM gems_ledger WHERE reason = 'kopa_champion'"), 0);
}

TEST_F(KopaSeasonTest, TwoClosesPayOnce) {
    const auto player = insert_player(clubs[0], "Témoin", "MID", 50);
    play_all();
    auto table = as_ok(alice, "kopa_standings", {{"leagueId", league}});
    const auto owner = static_cast<std::int32_t>(
        count("SELECT user_id FROM kopa_clubs WHERE id = ?", table[0]["club_id"].get<std::int64_t>()));
    const auto before = gems(owner);
    auto results = race({{"kopa_advance_season", args(alice, {{"leagueId", league}})},
                         {"kopa_advance_season", args(alice, {{"leagueId", league}})}});
    // Exactly one of the two may succeed; the lines below depend on knowing which one was refused.
    ASSERT_NE(results[0].ok, results[1].ok);
    const auto& refused = results[0].ok ? results[1] : results[0];
    // A close that began before the other committed finds the season
    // recorded; one that began after finds the next season unplayed.
    EXPECT_TRUE(refused.error() == "Cette saison a déjà été clôturée." ||
                refused.error() == "Il reste 12 match(s) à jouer avant de clôturer la saison.")
        << refused.error();
    // Each check would show a second run of the close: 20 gems instead of 10, two season records,
    // 24 fixtures, or the player going from 24 to 26 instead of 25.
    EXPECT_EQ(gems(owner), before + 10);
    EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_seasons WHERE league_id = ?", league), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_fixtures WHERE league_id = ? AND season_no = 2", league), 12);
    EXPECT_EQ(count("SELECT age FROM kopa_players WHERE id = ?", player), 25);
}

}  // namespace
