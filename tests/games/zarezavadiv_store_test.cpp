// The football manager's shared lookups, records, club ledger and league
// table, against the real database.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "core/db_steps.hpp"
#include "core/errors.hpp"
#include "games/zarezavadiv_ledger.hpp"
#include "games/zarezavadiv_records.hpp"
#include "games/zarezavadiv_store.hpp"
#include "zarezavadiv_support.hpp"

namespace qzn::test {
namespace {

namespace zv = zarezavadiv;

// The names come in the order of the object, so comparing the result with a list checks the field
// order of a reply and not only which fields it has.
std::vector<std::string> keys(const json& object) {
    std::vector<std::string> out;
    for (const auto& [key, value] : object.items()) out.push_back(key);
    return out;
}

// The failure text of `fn`, or "" when it succeeded.
template <typename Fn>
std::string failure_of(Fn&& fn) {
    // Turning the exception into text lets a test compare the exact message, and lets a worker
    // thread hand its failure back as a plain value.
    try {
        fn();
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Rows are mostly set up through conn and read through a second connection, rconn, so the lookups
// see what has reached the database and not the state of one session.
class KopaStoreTest : public ZarezavadivTest {};

TEST_F(KopaStoreTest, TablesAreMadeOnceAndTheirKeysRefuseDuplicates) {
    auto ctx = routine_ctx(*backend_);
    zv::ensure_kopa_tables(ctx);
    const auto league = insert_league(alice, "Ligue");
    insert_club(league, alice, "A");
    // The name differs, so what clashes is the owner: a user can have one club per league.
    EXPECT_THROW(insert_club(league, alice, "A bis"), db::DbError);
    const auto code = conn->query_one("SELECT code FROM kopa_leagues WHERE id = ?", league)->str(0);
    // Host and name differ from the first league, which leaves the code as the only thing that can
    // be refused.
    EXPECT_THROW(conn->exec("INSERT INTO kopa_leagues (code, host_user, name) VALUES (?, ?, 'x')", code, bob),
                 db::DbError);
    conn->exec("INSERT INTO kopa_seasons (league_id, season_no) VALUES (?, 1)", league);
    // League and season together are unique, so a season can have only one closing record.
    EXPECT_THROW(conn->exec("INSERT INTO kopa_seasons (league_id, season_no) VALUES (?, 1)", league), db::DbError);
    // Score, status and time are left out on purpose: the row read back shows the defaults of the
    // table, a scheduled 0–0 with no time of play.
    conn->exec(
        "INSERT INTO kopa_fixtures (league_id, season_no, round_no, home_club_id, away_club_id) VALUES (?, 1, "
        "1, 1, 2)",
        league);
    auto row = conn->query_one("SELECT home_goals, away_goals, status, played_at FROM kopa_fixtures");
    EXPECT_EQ(row->i64(0), 0);
    EXPECT_EQ(row->i64(1), 0);
    EXPECT_EQ(row->str(2), "scheduled");
    EXPECT_FALSE(row->opt_str(3).has_value());
}

TEST_F(KopaStoreTest, LeagueLookupsCountClubsAndKnowTheHost) {
    const auto league = insert_league(alice, "Ligue des potes", "open", 8);
    auto rconn = database().connect();
    auto row = zv::load_league(*rconn, league);
    EXPECT_EQ(row.name, "Ligue des potes");
    EXPECT_EQ(row.status, "open");
    EXPECT_EQ(row.season_no, 1);
    EXPECT_EQ(row.max_clubs, 8);
    auto dto = zv::build_league_dto(*rconn, row, bob);
    EXPECT_FALSE(dto.is_host);
    EXPECT_EQ(dto.club_count, 0);
    insert_club(league, bob, "B");
    // The same league row, loaded before the club was added, now gives a count of 1: the clubs are
    // counted when the record is built. Whether the viewer is host is also worked out per call,
    // from the user id passed in.
    dto = zv::build_league_dto(*rconn, row, alice);
    EXPECT_TRUE(dto.is_host);
    EXPECT_EQ(dto.club_count, 1);
    EXPECT_EQ(keys(record_value(dto)), (std::vector<std::string>{"id", "code", "host_user", "name", "status",
                                                                 "season_no", "max_clubs", "is_host", "club_count"}));
    EXPECT_EQ(failure_of([&] { zv::load_league(*rconn, league + 1000); }), "Ligue introuvable");
}

TEST_F(KopaStoreTest, OwnershipIsCheckedAgainstTheClubRow) {
    const auto league = insert_league(alice, "Ligue");
    const auto club = insert_club(league, bob, "Bobs");
    auto rconn = database().connect();
    // The check returns the owner row it has read, so a caller gets the league id without a second
    // query.
    const auto owner = zv::require_club_owner(*rconn, club, bob);
    EXPECT_EQ(owner.league_id, league);
    EXPECT_EQ(owner.user_id, bob);
    // A club that exists but belongs to someone else and a club that does not exist give different
    // messages.
    EXPECT_EQ(failure_of([&] { zv::require_club_owner(*rconn, club, alice); }), "Ce club ne t'appartient pas.");
    EXPECT_EQ(failure_of([&] { zv::require_club_owner(*rconn, club + 1000, bob); }), "Club introuvable");
    EXPECT_EQ(failure_of([&] { zv::load_club_owner(*rconn, club + 1000); }), "Club introuvable");
}

TEST_F(KopaStoreTest, ClubCarriesItsOwnersCard) {
    const auto league = insert_league(alice, "Ligue");
    const auto club = insert_club(league, bob, "Bobs", 123);
    // The spaces around the address are there to show that the card trims them.
    conn->exec("UPDATE users SET avatar_url = '  https://img.test/b.png ' WHERE id = ?", bob);
    auto rconn = database().connect();
    const auto seen = zv::load_club(*rconn, club, bob);
    EXPECT_EQ(seen.manager, "bob");
    EXPECT_EQ(seen.avatar_url, "https://img.test/b.png");
    EXPECT_TRUE(seen.is_me);
    EXPECT_EQ(seen.budget_cents, 123);
    EXPECT_EQ(seen.formation, "4-4-2");
    EXPECT_EQ(seen.ticket_price_cents, 1500);
    // The same club seen by another user: only the viewer changes, and is_me with it.
    const auto other = record_value(zv::load_club(*rconn, club, alice));
    EXPECT_EQ(other["is_me"], false);
    EXPECT_EQ(keys(other), (std::vector<std::string>{"id", "league_id", "user_id", "manager", "avatar_url", "name",
                                                     "stadium_level", "budget_cents", "ticket_price_cents",
                                                     "fan_happiness", "board_confidence", "formation", "is_me"}));
    // No user has this id. The club can still be shown, with the id as the manager's name and a
    // null picture.
    const auto orphan = insert_club(league, 999999, "Sans maître");
    const auto card = record_value(zv::load_club(*rconn, orphan, alice));
    EXPECT_EQ(card["manager"], "#999999");
    EXPECT_TRUE(card["avatar_url"].is_null());
    EXPECT_EQ(failure_of([&] { zv::load_club(*rconn, orphan + 1000, alice); }), "Club introuvable");
}

TEST_F(KopaStoreTest, FinancesShowTheStadiumAndTheNewestFiftyRows) {
    const auto league = insert_league(alice, "Ligue");
    const auto club = insert_club(league, bob, "Bobs");
    // All 55 rows share one time, so the time alone cannot tell which is newest. The newest fifty
    // are rows 55 down to 6, and the first shown has delta 55 and balance 550.
    for (int i = 1; i <= 55; ++i) {
        conn->exec(
            "INSERT INTO kopa_ledger (club_id, delta_cents, reason, balance_after, created_at) VALUES (?, ?, "
            "'ticket', ?, '2026-03-04 05:06:07')",
            club, i, i * 10);
    }
    auto rconn = database().connect();
    struct Case {
        int level;
        std::int64_t capacity;
        json cost;
    };
    // Levels outside 1 to 5 are read as the nearest end: 0 gives the 8000 places of level 1, 7 the
    // 32000 of level 5. Between them a level adds 6000, so level 4 has 8000 + 3 × 6000 = 26000.
    // The next upgrade costs 500,000,000 times the present level, and at the top there is none,
    // hence null.
    for (const auto& c : std::vector<Case>{{0, 8000, 500000000},
                                           {1, 8000, 500000000},
                                           {4, 26000, 2000000000LL},
                                           {5, 32000, nullptr},
                                           {7, 32000, nullptr}}) {
        conn->exec("UPDATE kopa_clubs SET stadium_level = ? WHERE id = ?", c.level, club);
        const auto view = record_value(zv::load_club_finances(*rconn, club, bob));
        EXPECT_EQ(view["capacity"], c.capacity) << c.level;
        EXPECT_EQ(view["next_upgrade_cost_cents"], c.cost) << c.level;
        EXPECT_EQ(view["max_level"], 5);
        ASSERT_EQ(view["ledger"].size(), 50u);
        EXPECT_EQ(view["ledger"][0]["delta_cents"], 55);
        EXPECT_EQ(view["ledger"][0]["balance_after"], 550);
        // The seconds are cut off for display.
        EXPECT_EQ(view["ledger"][0]["created_at"], "2026-03-04 05:06");
        EXPECT_EQ(keys(view["ledger"][0]),
                  (std::vector<std::string>{"id", "delta_cents", "reason", "balance_after", "created_at"}));
        EXPECT_EQ(keys(view),
                  (std::vector<std::string>{"club", "capacity", "max_level", "next_upgrade_cost_cents", "ledger"}));
    }
}

TEST_F(KopaStoreTest, PlayerRowsReadWithTheirFallbacks) {
    const auto club = insert_club(insert_league(alice, "L"), bob, "B");
    const auto id = insert_player(club, "Zizou", "MID", 88, 44000000, 75);
    auto row = conn->query_one(
        std::string("SELECT ") + std::string(zv::kPlayerColumns) + " FROM kopa_players WHERE id = ?", id);
    const auto player = record_value(zv::player_from_row(*row));
    EXPECT_EQ(player, json::parse(R"({"id":)" + std::to_string(id) + R"(,"club_id":)" + std::to_string(club) +
                                  R"(,"name":"Zizou","position":"MID","rating":88,"age":24,"wage_cents":44000000,)"
                                  R"("morale":75,"contract_seasons_left":3,"for_sale":false,"asking_price_cents":0})"));
    // Three ways for a value to be unusable in one row: rating is NULL, age is text that is no
    // number, and the other columns are not selected at all. Each falls back by itself, so
    // contract_seasons_left reads 1 here although the stored player has 3.
    auto partial = conn->query_one("SELECT id, NULL AS rating, 'x' AS age FROM kopa_players WHERE id = ?", id);
    const auto fallback = zv::player_from_row(*partial);
    EXPECT_EQ(fallback.rating, 50);
    EXPECT_EQ(fallback.age, 24);
    EXPECT_EQ(fallback.position, "MID");
    EXPECT_EQ(fallback.morale, 70);
    EXPECT_EQ(fallback.contract_seasons_left, 1);
}

TEST_F(KopaStoreTest, FixtureAndEventRowsReadByName) {
    // The columns stand in another order than the fields of the reply, which shows that they are
    // found by name. The missing away name becomes an empty string, and a forfeit counts as
    // played.
    auto row = conn->query_one(
        "SELECT 5 AS id, 2 AS round_no, 7 AS home_club_id, 8 AS away_club_id, 'forfeit' AS status, 0 AS home_goals, "
        "3 AS away_goals, 'H' AS home_name, NULL AS away_name");
    const auto fixture = record_value(zv::fixture_from_row(*row));
    EXPECT_EQ(fixture.dump(),
              R"({"id":5,"round_no":2,"home_club_id":7,"away_club_id":8,"home_name":"H","away_name":"",)"
              R"("status":"forfeit","home_goals":0,"away_goals":3,"played":true})");
    // With no status column the fixture reads as scheduled, and played follows from that.
    auto bare = conn->query_one("SELECT 1 AS id");
    EXPECT_EQ(record_value(zv::fixture_from_row(*bare))["status"], "scheduled");
    EXPECT_EQ(record_value(zv::fixture_from_row(*bare))["played"], false);
    // The column is called type in the table but kind in the reply. The NULL player stays null.
    auto event =
        conn->query_one("SELECT 12 AS minute, 'card' AS type, 7 AS club_id, NULL AS player_id, 'Joueur' AS label");
    EXPECT_EQ(record_value(zv::event_from_row(*event)).dump(),
              R"({"minute":12,"kind":"card","club_id":7,"player_id":null,"label":"Joueur"})");
    zv::MatchReplayDTO replay{zv::fixture_from_row(*row), {zv::event_from_row(*event)}};
    EXPECT_EQ(keys(record_value(replay)), (std::vector<std::string>{"fixture", "events"}));
}

TEST_F(KopaStoreTest, ReplyRecordsKeepTheirFieldOrder) {
    // Records built empty are enough here, since only the names and their order are compared.
    EXPECT_EQ(keys(record_value(zv::PlayDueDTO{})),
              (std::vector<std::string>{"round_no", "played", "forfeits", "remaining_rounds"}));
    EXPECT_EQ(keys(record_value(zv::SeasonStartDTO{})),
              (std::vector<std::string>{"league", "fixtures_made", "rounds"}));
    EXPECT_EQ(keys(record_value(zv::SeasonCloseDTO{})),
              (std::vector<std::string>{"champion_club_id", "champion_name", "gems_awarded", "new_season_no",
                                        "released_players", "fixtures_made"}));
    EXPECT_EQ(keys(record_value(zv::LobbyDTO{})), (std::vector<std::string>{"league", "clubs"}));
    zv::MyClubDTO mine;
    // A club with no match ahead keeps the next_fixture field with a null in it, so the shape of
    // the reply does not change.
    EXPECT_TRUE(record_value(mine)["next_fixture"].is_null());
    mine.next_fixture = zv::NextFixtureDTO{};
    EXPECT_EQ(keys(record_value(mine)),
              (std::vector<std::string>{"club", "players", "wage_total_cents", "squad_rating", "next_fixture"}));
    EXPECT_EQ(keys(record_value(mine)["next_fixture"]),
              (std::vector<std::string>{"id", "round_no", "home_club_id", "away_club_id", "home_name", "away_name",
                                        "is_home", "status"}));
}

TEST_F(KopaStoreTest, LedgerChangesTheBudgetWithItsRowInTheCallersTransaction) {
    const auto club = insert_club(insert_league(alice, "L"), bob, "B", 100);
    auto rconn = database().connect();
    {
        // The ledger call works inside the transaction it is given and does not commit. Leaving
        // the block without commit undoes the budget change and the row together.
        db::Transaction tx(*rconn);
        EXPECT_EQ(zv::apply_club_ledger(*tx, club, -250, "wage"), -150);
        // Abandoned: neither the budget nor the row stays.
    }
    EXPECT_EQ(count("SELECT budget_cents FROM kopa_clubs WHERE id = ?", club), 100);
    EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_ledger"), 0);
    {
        db::Transaction tx(*rconn);
        // The budget may go below zero: 100 − 250 = −150. The returned balance is the one written
        // to both the club and its ledger row.
        EXPECT_EQ(zv::apply_club_ledger(*tx, club, -250, "wage"), -150);
        tx.commit();
    }
    auto row = conn->query_one("SELECT delta_cents, reason, balance_after FROM kopa_ledger WHERE club_id = ?", club);
    EXPECT_EQ(row->i64(0), -250);
    EXPECT_EQ(row->str(1), "wage");
    EXPECT_EQ(row->i64(2), -150);
    EXPECT_EQ(count("SELECT budget_cents FROM kopa_clubs WHERE id = ?", club), -150);
    {
        db::Transaction tx(*rconn);
        // The missing club is noticed when the budget is read, before anything is written, so the
        // row count below stays at 1. The message carries the name of the failing step in front,
        // unlike that of the plain lookups.
        EXPECT_EQ(failure_of([&] { zv::apply_club_ledger(*tx, club + 1000, 5, "ticket"); }),
                  "SELECT budget: Club introuvable");
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_ledger"), 1);
}

// Six threads of twenty transfers each move 7 between the same two clubs, three threads in one
// direction and three in the other, so every transfer is offset by another and both budgets must
// end at 1000.
TEST_F(KopaStoreTest, RacingLedgerCallersEachRecordTheirOwnBalance) {
    const auto a = insert_club(insert_league(alice, "L"), bob, "A", 1000);
    const auto b = insert_club(insert_league(alice, "M"), carol, "B", 1000);
    constexpr int kThreads = 6;
    constexpr int kRounds = 20;
    std::atomic<int> ready{0};
    std::vector<std::future<std::string>> runs;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is copied because the loop variable changes while the threads run; the
        // rest is shared by reference. Each thread opens its own connection, as its transactions
        // must not mix with the others'.
        runs.push_back(std::async(std::launch::async, [&, t] {
            auto c = database().connect();
            // Each thread reports in once connected and then waits for all six, so that the
            // transfers overlap instead of running one after another.
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            return failure_of([&] {
                for (int i = 0; i < kRounds; ++i) {
                    // Half the callers name the clubs the other way round: the
                    // ascending lock keeps them from waiting on each other.
                    const auto from = t % 2 == 0 ? a : b;
                    const auto to = t % 2 == 0 ? b : a;
                    db::Transaction tx(*c);
                    // Both clubs are locked before either budget changes. If each thread locked
                    // them in its own order, one could hold a and wait for b while another held b
                    // and waited for a.
                    zv::lock_clubs(*tx, {to, from});
                    zv::apply_club_ledger(*tx, from, -7, "transfer_in");
                    zv::apply_club_ledger(*tx, to, 7, "transfer_out");
                    tx.commit();
                }
            });
        }));
    }
    // Waiting on every result both shows the text of any failure and makes sure that all transfers
    // are over before the budgets are read.
    for (auto& r : runs) EXPECT_EQ(r.get(), "");
    EXPECT_EQ(count("SELECT budget_cents FROM kopa_clubs WHERE id = ?", a), 1000);
    EXPECT_EQ(count("SELECT budget_cents FROM kopa_clubs WHERE id = ?", b), 1000);
    for (auto club : {a, b}) {
        // Following the rows by id rebuilds the budget: the first must show 993 or 1007, and each
        // later one the previous balance plus its own change. Two callers that started from the
        // same balance would break this chain even if the final sum came out right.
        std::int64_t balance = 1000;
        const auto rows =
            conn->query("SELECT delta_cents, balance_after FROM kopa_ledger WHERE club_id = ? ORDER BY id", club);
        EXPECT_EQ(rows.size(), static_cast<std::size_t>(kThreads * kRounds));
        for (const auto& row : rows) {
            balance += row.i64(0);
            EXPECT_EQ(row.i64(1), balance);
        }
    }
}

TEST_F(KopaStoreTest, RoundWagesSpreadTheBillOverTheSeason) {
    struct Case {
        std::int64_t bill;
        std::int64_t rounds;
        std::int64_t charged;
    };
    // The bill is divided by the rounds and the rest dropped: 1000 / 3 = 333, and 2 / 3 = 0. With
    // no rounds the whole bill is charged at once, which also avoids dividing by zero.
    for (const auto& c : std::vector<Case>{{1000, 3, 333}, {2, 3, 0}, {1000, 0, 1000}, {0, 6, 0}}) {
        // The ledger is emptied for each case because the row count at the end is taken over all
        // clubs.
        conn->exec_text("DELETE FROM kopa_ledger");
        // A new league each time, since bob could not have a second club in the same one.
        const auto club = insert_club(insert_league(alice, "L"), bob, "B", 0);
        if (c.bill > 0) {
            // The bill is split over two players so that it has to be summed. Taking the second
            // part as the remainder keeps the total exact for odd bills too.
            insert_player(club, "P1", "DEF", 50, c.bill / 2);
            insert_player(club, "P2", "DEF", 50, c.bill - c.bill / 2);
        }
        auto rconn = database().connect();
        EXPECT_EQ(zv::wage_bill(*rconn, club), c.bill);
        db::Transaction tx(*rconn);
        EXPECT_EQ(zv::charge_round_wages(*tx, club, c.rounds), c.charged);
        tx.commit();
        EXPECT_EQ(count("SELECT budget_cents FROM kopa_clubs WHERE id = ?", club), -c.charged);
        // A charge of zero writes no ledger row at all.
        EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_ledger WHERE reason = 'wage'"), c.charged == 0 ? 0 : 1);
    }
}

TEST_F(KopaStoreTest, LineStrengthsReadTheSquadByIdAndTheFormation) {
    // The squad is inserted with the attacker before the keeper and the defender, and the scorers
    // below come back in that order, by id and not by line. The keeper is not among them.
    const auto club = insert_club(insert_league(alice, "L"), bob, "B");
    insert_player(club, "Buteur", "ATT", 70);
    insert_player(club, "Gardien", "GK", 60);
    insert_player(club, "Arrière", "DEF", 50);
    conn->exec("UPDATE kopa_clubs SET formation = '4-3-3' WHERE id = ?", club);
    auto rconn = database().connect();
    const auto lines = zv::club_line_strengths(*rconn, club);
    EXPECT_DOUBLE_EQ(lines.attack, 74.0);
    EXPECT_DOUBLE_EQ(lines.defence, 52.0);
    // The squad has no midfielder, yet the midfield still gets a usable value.
    EXPECT_DOUBLE_EQ(lines.midfield, 60.0);
    ASSERT_EQ(lines.scorers.size(), 2u);
    EXPECT_EQ(lines.scorers[0].name, "Buteur");
    EXPECT_EQ(lines.scorers[1].name, "Arrière");
    // An unknown club is not an error here: it reads as an empty squad and gets the base
    // strengths, 45 for the attack.
    const auto none = zv::club_line_strengths(*rconn, club + 1000);
    EXPECT_DOUBLE_EQ(none.attack, 45.0);
}

TEST_F(KopaStoreTest, StandingsThroughTheDispatch) {
    const auto league = insert_league(alice, "Ligue");
    const auto beta = insert_club(league, alice, "Beta");
    const auto alpha = insert_club(league, bob, "alpha");
    const auto eclair = insert_club(league, carol, "Éclair");
    const auto zulu = insert_club(league, dave, "Zulu");
    // The forfeit counts like a played 3–0, so Zulu has 3 points, while the scheduled match adds
    // nothing. The 5–0 belongs to season 2 and must not reach the first table, where it would lift
    // Éclair from last place.
    insert_fixture(league, 1, 1, zulu, eclair, "forfeit", 3, 0);
    insert_fixture(league, 1, 1, beta, alpha, "played", 1, 1);
    insert_fixture(league, 1, 2, alpha, zulu, "scheduled", 0, 0);
    insert_fixture(league, 2, 1, eclair, zulu, "played", 5, 0);
    const auto table = as_ok(bob, "kopa_standings", {{"leagueId", league}});
    ASSERT_EQ(table.size(), 4u);
    std::vector<std::string> order;
    for (const auto& row : table) order.push_back(row["club_name"]);
    // alpha and Beta drew 1–1 with each other and are level on everything, so the name decides.
    // Case is ignored: by plain bytes the capital B would come first.
    EXPECT_EQ(order, (std::vector<std::string>{"Zulu", "alpha", "Beta", "Éclair"}));
    EXPECT_EQ(table[1]["is_me"], true);
    EXPECT_EQ(table[0]["is_me"], false);
    EXPECT_EQ(table[0]["points"], 3);
    EXPECT_EQ(table[3]["rank"], 4);
    EXPECT_EQ(keys(table[0]),
              (std::vector<std::string>{"rank", "club_id", "club_name", "is_me", "played", "wins", "draws", "losses",
                                        "goals_for", "goals_against", "goal_diff", "points"}));
    const auto second = as_ok(bob, "kopa_standings", {{"leagueId", league}, {"seasonNo", 2}});
    EXPECT_EQ(second[0]["club_name"], "Éclair");
    // A season without fixtures still lists every club, all at 0 points, and so in order of name;
    // alpha leads although Beta was inserted first.
    const auto unplayed = as_ok(bob, "kopa_standings", {{"leagueId", league}, {"seasonNo", 9}});
    EXPECT_EQ(unplayed[0]["club_name"], "alpha");
    EXPECT_EQ(unplayed[0]["points"], 0);
    EXPECT_EQ(as_ok(bob, "kopa_standings", {{"leagueId", league}, {"seasonNo", nullptr}}), table);
    EXPECT_EQ(err_as(bob, "kopa_standings", {{"leagueId", league + 1000}}), "Ligue introuvable");
    // As with the fixture list, a given season number spares the look at the league, so an unknown
    // league has an empty table instead of an error.
    EXPECT_EQ(as_ok(bob, "kopa_standings", {{"leagueId", league + 1000}, {"seasonNo", 1}}), json::array());
    // The league exists and the arguments are in order, so it is the unknown token that is
    // refused.
    EXPECT_EQ(err("kopa_standings", {{"token", "nope"}, {"leagueId", league}}), "Session expirée, reconnecte-toi");
}

}  // namespace
}  // namespace qzn::test
