// The football leagues through the dispatch: creation, joins by code and at
// random, generated squads, the lobby and club view, and the season start.
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <string>
#include <vector>

#include "games/zarezavadiv_squads.hpp"
#include "games/zarezavadiv_store.hpp"
#include "support/lock_waits.hpp"
#include "zarezavadiv_support.hpp"

namespace {

using qzn::json;
using qzn::test::ZarezavadivTest;

namespace kopa = qzn::zarezavadiv;

// Every draw is the lowest value of its range.
class LowestDraws final : public kopa::KopaRandom {
public:
    // The bound can be ignored because 0 lies in every non-empty range. With this source a league
    // code comes out as six times the first letter, and a squad as eighteen copies of one
    // footballer that differ in position.
    std::uint64_t below(std::uint64_t) override { return 0; }
};

// Positions come from a fixed template, while name, rating, age and morale come from the random
// source, so zero draws expose the lower end of each range. The join by code further down checks
// both ends on a squad drawn without this stub.
TEST(KopaSquad, DrawsFollowTheTemplateAndTheSource) {
    LowestDraws lowest;
    const auto squad = kopa::draw_squad(lowest);
    ASSERT_EQ(squad.size(), 18u);
    for (const auto& player : squad) {
        EXPECT_EQ(player.name, "Kael Varga");
        EXPECT_EQ(player.rating, 45);
        EXPECT_EQ(player.age, 18);
        EXPECT_EQ(player.morale, 60);
        // The wage is not drawn but follows the rating at 500000 cents a point: 45 * 500000 =
        // 22500000.
        EXPECT_EQ(player.wage_cents, 22500000);
    }
    EXPECT_EQ(squad.front().position, "GK");
    // Index 2 is the first defender because two keepers fill 0 and 1. Six defenders take 2 to 7,
    // six midfielders 8 to 13 and four attackers 14 to 17, so a change to the template moves these
    // indexes.
    EXPECT_EQ(squad[2].position, "DEF");
    EXPECT_EQ(squad[8].position, "MID");
    EXPECT_EQ(squad.back().position, "ATT");
}

// The lowest draws for the first code, the next ones after it.
class FirstCodeThenTheNext final : public kopa::KopaRandom {
public:
    // Six is the length of a league code. The post-increment lets calls one to six see 0 to 5 and
    // return 0, and the seventh and later calls return 1, which spells AAAAAA and then BBBBBB.
    std::uint64_t below(std::uint64_t) override { return draws_++ < 6 ? 0 : 1; }

private:
    // Counts over the whole life of the object and is not reset, so a test has to install a new
    // object just before the creation whose first code matters.
    int draws_ = 0;
};

class KopaLeagueTest : public ZarezavadivTest {
protected:
    // Swaps the generator inside the state of the running backend, so it acts on commands sent
    // afterwards and stays until something else is assigned. Call it before the creation it is
    // meant for.
    void use_lowest_draws() {
        backend_->runtime.states.find<kopa::KopaRandomSource>()->random = std::make_shared<LowestDraws>();
    }
    json create(std::int32_t host, const std::string& name = "Ligue des potes", json extra = json::object()) {
        // The name is written last and replaces a "name" key already in `extra`, which is there
        // for optional keys such as maxClubs.
        extra["name"] = name;
        return as_ok(host, "kopa_create_league", std::move(extra));
    }
    json join(std::int32_t id, const std::string& code, const std::string& club) {
        return as_ok(id, "kopa_join_league", {{"code", code}, {"clubName", club}});
    }
    // A league of `host` joined by `members` in order; its id.
    std::int64_t league_of(std::int32_t host, const std::vector<std::int32_t>& members) {
        // Creating a league gives the host no club, so a host who should play has to appear in
        // `members` as well: league_of(alice, {alice, bob}) has two clubs, league_of(alice, {bob})
        // would have one.
        auto league = create(host);
        for (std::size_t i = 0; i < members.size(); ++i)
            join(members[i], league["code"].get<std::string>(), "Club " + std::to_string(i + 1));
        return league["id"].get<std::int64_t>();
    }
    // Reads the stored rows instead of the club_count of an answer, so a club left behind by a
    // refused join would show up here.
    std::int64_t clubs_of(std::int64_t league_id) {
        return count("SELECT COUNT(*) FROM kopa_clubs WHERE league_id = ?", league_id);
    }
};

TEST_F(KopaLeagueTest, CreateAnswersTheOpenLeague) {
    auto league = create(alice, "  Ligue des potes  ");
    const auto code = league["code"].get<std::string>();
    ASSERT_EQ(code.size(), 6u);
    // The allowed characters leave out I, L, O, 0 and 1; npos means that no character of the code
    // falls outside this set.
    EXPECT_EQ(code.find_first_not_of("ABCDEFGHJKMNPQRSTUVWXYZ23456789"), std::string::npos);
    // Comparing the dumps pins the order of the keys and the number types as well as the values:
    // 20.0 in place of 20 would fail. Id and code vary, so they are taken from the answer itself.
    EXPECT_EQ(league.dump(), json({{"id", league["id"]},
                                   {"code", code},
                                   {"host_user", alice},
                                   {"name", "Ligue des potes"},
                                   {"status", "open"},
                                   {"season_no", 1},
                                   {"max_clubs", 20},
                                   {"is_host", true},
                                   {"club_count", 0}})
                                 .dump());
    // The host holds no club yet and has to join with the code like everybody else.
    EXPECT_EQ(clubs_of(league["id"].get<std::int64_t>()), 0);
}

TEST_F(KopaLeagueTest, CreateChecksNameAndClampsCapacity) {
    // In UTF-8 these 64 letters take 128 bytes. Their acceptance below shows that the limit counts
    // characters, and one more plain "e" makes 65 and is refused.
    std::string accented64;
    for (int i = 0; i < 64; ++i) accented64 += "é";
    struct Case {
        const char* label;
        std::string name;
        json max_clubs;  // null: key left out
        // A null error marks a case that must succeed; `stored` is compared in those cases alone.
        // Capacities are pulled into 2 to 20 without an error, so -5 becomes 2, 8 stays 8 and 50
        // becomes 20.
        const char* error;
        int stored;
    } cases[] = {
        {"blank", "   ", nullptr, "Donne un nom à la ligue.", 0},
        {"65 letters", accented64 + "e", nullptr, "Nom de ligue trop long (64 max).", 0},
        {"64 accented letters", accented64, nullptr, nullptr, 20},
        {"capacity 1", "L", 1, nullptr, 2},
        {"capacity -5", "L", -5, nullptr, 2},
        {"capacity 8", "L", 8, nullptr, 8},
        {"capacity 50", "L", 50, nullptr, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Taken anew for each case, since the accepted cases before it have added leagues of their
        // own.
        const auto before = count("SELECT COUNT(*) FROM kopa_leagues");
        json extra = {{"name", c.name}};
        if (!c.max_clubs.is_null()) extra["maxClubs"] = c.max_clubs;
        auto result = as(alice, "kopa_create_league", extra);
        if (c.error) {
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.error(), c.error);
            EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_leagues"), before);
        } else {
            // ASSERT rather than EXPECT, because the next line reads a value that exists for a
            // successful answer.
            ASSERT_TRUE(result.ok) << result.error();
            EXPECT_EQ(result.value["max_clubs"], c.stored);
        }
    }
    // An explicit null counts as a missing key and gives the default of 20, not an error and not
    // the lower limit of 2.
    auto nulled = as(alice, "kopa_create_league", {{"name", "L"}, {"maxClubs", nullptr}});
    ASSERT_TRUE(nulled.ok) << nulled.error();
    EXPECT_EQ(nulled.value["max_clubs"], 20);
    // The name is blank too, yet the session error comes back: the token is checked before the
    // input.
    auto expired = call("kopa_create_league", {{"token", "nope"}, {"name", "  "}});
    EXPECT_EQ(expired.error(), "Session expirée, reconnecte-toi");
}

TEST_F(KopaLeagueTest, JoinByCodeAnswersTheNewClubWithItsSquad) {
    auto league = create(alice);
    const auto code = league["code"].get<std::string>();
    std::string lower = code;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char may hold. Digits in the code pass through unchanged.
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // Surrounding spaces and lower case in the code must still find the league, and the club name
    // is stored trimmed.
    auto club = join(bob, "  " + lower + " ", "  Qu3nzo FC ");
    const auto club_id = club["id"].get<std::int64_t>();
    EXPECT_EQ(club.dump(), json({{"id", club_id},
                                 {"league_id", league["id"]},
                                 {"user_id", bob},
                                 {"manager", "bob"},
                                 {"avatar_url", nullptr},
                                 {"name", "Qu3nzo FC"},
                                 {"stadium_level", 1},
                                 {"budget_cents", 1000000000},
                                 {"ticket_price_cents", 1500},
                                 {"fan_happiness", 60},
                                 {"board_confidence", 60},
                                 {"formation", "4-4-2"},
                                 {"is_me", true}})
                               .dump());
    // The squad: 2 GK, 6 DEF, 6 MID, 4 ATT in ascending id, wages by rating.
    auto rows = conn->query(
        "SELECT position, rating, age, morale, wage_cents, contract_seasons_left, for_sale, asking_price_cents, name "
        "FROM kopa_players WHERE club_id = ? ORDER BY id",
        club_id);
    // Stops here on a wrong count, since the position string and the checks of each row below
    // presume a full squad.
    ASSERT_EQ(rows.size(), 18u);
    std::string positions;
    for (const auto& row : rows) {
        // One letter is enough, as GK, DEF, MID and ATT all begin differently.
        positions += row.str(0).substr(0, 1);
        const auto rating = row.i32(1);
        EXPECT_GE(rating, 45);
        EXPECT_LE(rating, 72);
        EXPECT_GE(row.i32(2), 18);
        EXPECT_LE(row.i32(2), 33);
        EXPECT_GE(row.i32(3), 60);
        EXPECT_LE(row.i32(3), 85);
        // The wage is tied to the rating of the same row, so it runs from 22500000 at 45 to
        // 36000000 at 72.
        EXPECT_EQ(row.i64(4), rating * 500000LL);
        EXPECT_EQ(row.i32(5), 3);
        EXPECT_EQ(row.i32(6), 0);
        EXPECT_EQ(row.i64(7), 0);
        // The names are drawn at random here, so the check settles for a space between two parts.
        EXPECT_NE(row.str(8).find(' '), std::string::npos);
    }
    // With the rows sorted by id, this string proves the order of insertion as well as the numbers
    // per position.
    EXPECT_EQ(positions, "GGDDDDDDMMMMMMAAAA");
}

// With every draw at zero each new attempt yields the same taken code, so the command has to stop
// after a bounded number of tries and report an error instead of looping.
TEST_F(KopaLeagueTest, CreateGivesUpWhenEveryCodeIsTaken) {
    use_lowest_draws();
    EXPECT_EQ(create(alice)["code"], "AAAAAA");
    const auto before = count("SELECT COUNT(*) FROM kopa_leagues");
    EXPECT_EQ(as(alice, "kopa_create_league", {{"name", "L"}}).error(),
              "Impossible de générer un code unique, réessaie");
    EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_leagues"), before);
}

// The check of a drawn code leaves finished leagues out, the unique key does
// not: a code that only a finished league holds is drawn again.
TEST_F(KopaLeagueTest, CreateDrawsAgainPastTheCodeOfAFinishedLeague) {
    // Three sources follow one another: zero draws give the first league AAAAAA, the counting
    // source then leads Bob from that code to the next one, and zero draws again leave Carol with
    // no way out.
    use_lowest_draws();
    const auto finished = create(alice);
    EXPECT_EQ(finished["code"], "AAAAAA");
    conn->exec("UPDATE kopa_leagues SET status = 'done' WHERE id = ?", finished["id"].get<std::int64_t>());
    // A new object starts its count at zero, so Bob's first code is AAAAAA again. The lookup lets
    // it through because that league is done, the insert hits the unique key, and the second code
    // is BBBBBB.
    backend_->runtime.states.find<kopa::KopaRandomSource>()->random = std::make_shared<FirstCodeThenTheNext>();
    EXPECT_EQ(create(bob)["code"], "BBBBBB");
    // Every draw on a finished league's code: the creation gives up as when
    // the codes are in play.
    use_lowest_draws();
    EXPECT_EQ(as(carol, "kopa_create_league", {{"name", "L"}}).error(),
              "Impossible de générer un code unique, réessaie");
    // The finished league and Bob's; Carol's failed attempts stored nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_leagues"), 2);
}

TEST_F(KopaLeagueTest, AJoinWhoseSquadFailsLeavesNoClub) {
    auto league = create(alice);
    // The trigger counts the players the club already has before each insert, so nine rows go in
    // and the tenth raises an error. The join therefore fails halfway through its squad, after the
    // club row and nine players were written.
    conn->exec_text(
        "CREATE TRIGGER kopa_tenth_player BEFORE INSERT ON kopa_players FOR EACH ROW BEGIN IF (SELECT COUNT(*) FROM "
        "kopa_players WHERE club_id = NEW.club_id) >= 9 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'full'; END "
        "IF; END");
    auto result = as(bob, "kopa_join_league", {{"code", league["code"]}, {"clubName", "B"}});
    // Has to go before the second join below, which would otherwise fail at its tenth player too.
    conn->exec_text("DROP TRIGGER kopa_tenth_player");
    // The text of the database error reaches the caller behind the name of the failed step.
    EXPECT_EQ(result.error(), "INSERT player: full");
    // Club and squad share one transaction: the nine players written before the error are gone
    // together with the club.
    EXPECT_EQ(clubs_of(league["id"].get<std::int64_t>()), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_players"), 0);
    // Nothing stands in the way of joining again.
    join(bob, league["code"].get<std::string>(), "B");
    EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_players"), 18);
}

TEST_F(KopaLeagueTest, JoinRefusals) {
    // Two places, one of them taken by Alice, so that the cases below meet a league with room and
    // a single further join fills it.
    auto league = create(alice, "L", {{"maxClubs", 2}});
    const auto code = league["code"].get<std::string>();
    const auto id = league["id"].get<std::int64_t>();
    join(alice, code, "A");
    std::string long_name(65, 'x');
    // Two cases also fix the order of the checks: with code and name both blank the code is
    // reported, and Alice, who has a club already, is told so although a place is free.
    struct Case {
        const char* label;
        std::int32_t who;
        std::string code;
        std::string club;
        const char* error;
    } cases[] = {
        {"blank code", bob, "   ", "B", "Code manquant"},
        {"blank code and name", bob, "   ", " ", "Code manquant"},
        {"blank name", bob, code, "  ", "Donne un nom à ton club."},
        {"65 characters", bob, code, long_name, "Nom de club trop long (64 max)."},
        {"not a code", bob, "  abc123 ", "B", "Aucune ligue avec ce code."},
        {"unknown code", bob, "ZZZZZZ", "B", "Aucune ligue avec ce code."},
        {"existing owner", alice, code, "A2", "Tu as déjà un club dans cette ligue."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto result = as(c.who, "kopa_join_league", {{"code", c.code}, {"clubName", c.club}});
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error(), c.error);
        // Alice's club is the one counted here; a refusal that still wrote a row would raise it to
        // 2.
        EXPECT_EQ(clubs_of(id), 1);
    }
    join(bob, code, "B");
    auto full = as(carol, "kopa_join_league", {{"code", code}, {"clubName", "C"}});
    EXPECT_EQ(full.error(), "Ligue complète (2 clubs max).");
    // An owner of a club in a full league hears about the club first.
    EXPECT_EQ(as(bob, "kopa_join_league", {{"code", code}, {"clubName", "B"}}).error(),
              "Tu as déjà un club dans cette ligue.");
    as_ok(alice, "kopa_start_season", {{"leagueId", id}});
    // This league keeps the default capacity of 20 and holds two clubs, so Carol's refusal can
    // come from the started season alone and not from a lack of room.
    auto other = create(alice, "Other");
    join(alice, other["code"].get<std::string>(), "A");
    as_ok(bob, "kopa_join_league", {{"code", other["code"]}, {"clubName", "B"}});
    as_ok(alice, "kopa_start_season", {{"leagueId", other["id"]}});
    EXPECT_EQ(as(carol, "kopa_join_league", {{"code", other["code"]}, {"clubName", "C"}}).error(),
              "Cette ligue a déjà démarré sa saison.");
    // A finished league's code names nothing.
    const auto done = insert_league(alice, "Done", "done");
    // The code is set by hand to one made of valid letters, so it passes the format check and the
    // refusal comes from the status of the league.
    conn->exec("UPDATE kopa_leagues SET code = 'DDDDDD' WHERE id = ?", done);
    EXPECT_EQ(as(carol, "kopa_join_league", {{"code", "dddddd"}, {"clubName", "C"}}).error(),
              "Aucune ligue avec ce code.");
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM kopa_players p JOIN kopa_clubs c ON c.id = p.club_id WHERE c.user_id = ?", carol),
        0);
}

TEST_F(KopaLeagueTest, JoinRandomPicksAnOpenLeagueWithRoom) {
    // No league exists yet. The blank name in the next call is still reported first, so the name
    // is checked before a league is looked for.
    EXPECT_EQ(as(bob, "kopa_join_random", {{"clubName", "B"}}).error(),
              "Aucune ligue ouverte à rejoindre pour le moment. Crée la tienne !");
    EXPECT_EQ(as(bob, "kopa_join_random", {{"clubName", " "}}).error(), "Donne un nom à ton club.");
    // Filled to its limit by the two joins below, which leaves "Open" as the one candidate and
    // makes the outcome of a random pick predictable.
    auto full = create(alice, "Full", {{"maxClubs", 2}});
    join(alice, full["code"].get<std::string>(), "A");
    join(carol, full["code"].get<std::string>(), "C");
    auto open = create(alice, "Open");
    auto club = as_ok(bob, "kopa_join_random", {{"clubName", "  B  "}});
    EXPECT_EQ(club["league_id"], open["id"]);
    EXPECT_EQ(club["name"], "B");
    EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_players WHERE club_id = ?", club["id"].get<std::int64_t>()), 18);
    // Bob already plays in the only league with room.
    EXPECT_EQ(as(bob, "kopa_join_random", {{"clubName", "B2"}}).error(),
              "Aucune ligue ouverte à rejoindre pour le moment. Crée la tienne !");
}

TEST_F(KopaLeagueTest, TwoJoinsForTheLastPlaceLetOneIn) {
    auto league = create(alice, "L", {{"maxClubs", 2}});
    const auto code = league["code"].get<std::string>();
    join(alice, code, "A");
    auto results = race({{"kopa_join_league", args(bob, {{"code", code}, {"clubName", "B"}})},
                         {"kopa_join_league", args(carol, {{"code", code}, {"clubName", "C"}})}});
    // Different flags mean exactly one success, whichever request wins the race.
    EXPECT_NE(results[0].ok, results[1].ok);
    const auto id = league["id"].get<std::int64_t>();
    EXPECT_EQ(clubs_of(id), 2);
    // Two clubs of 18 players make 36; a half-finished join of the loser would push the number
    // above that.
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM kopa_players p JOIN kopa_clubs c ON c.id = p.club_id WHERE c.league_id = ?", id),
        36);
}

// Two random joins of one user draw the same league before either holds it;
// the club another join of his made there meanwhile is told as his club,
// never in the server's words. Here that club stands uncommitted while one
// join waits to insert beside it and the other waits for the league.
TEST_F(KopaLeagueTest, RandomJoinsOfOneUserAtOnceLeaveHimOneClub) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const auto league = create(alice, "Ligue " + std::to_string(round))["id"].get<std::int64_t>();
        // A new user for each round, so that the club count at its end starts from zero.
        const auto player = user("joueur" + std::to_string(round));
        // The club is inserted on a separate connection and left uncommitted: the joins cannot see
        // it yet, but its unique key already blocks an insert for the same league and user.
        auto holder = database().connect();
        holder->exec_text("BEGIN");
        holder->exec("INSERT INTO kopa_clubs (league_id, user_id, name) VALUES (?, ?, 'Premier')", league, player);
        auto join_random = [&] { return as(player, "kopa_join_random", {{"clubName", "Second"}}); };
        auto one = std::async(std::launch::async, join_random);
        auto two = std::async(std::launch::async, join_random);
        // Both waits must be seen before the commit. An earlier commit could let a join find the
        // club at once, and the collision this test is about would not take place.
        EXPECT_TRUE(qzn::test::wait_for_lock_waits(*holder, "INSERT INTO kopa_clubs", 1));
        EXPECT_TRUE(qzn::test::wait_for_lock_waits(*holder, "SELECT status, max_clubs FROM kopa_leagues", 1));
        holder->exec_text("COMMIT");
        // get() waits for the thread and rethrows what it threw. Both joins lose, since the club
        // committed by the holder is the one that stays.
        for (auto* answer : {&one, &two}) EXPECT_EQ(answer->get().error(), "Tu as déjà un club dans cette ligue.");
        EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_clubs WHERE user_id = ?", player), 1);
        // The league is full for nobody else: close it for the next round.
        conn->exec("UPDATE kopa_leagues SET status = 'running' WHERE id = ?", league);
    }
}

TEST_F(KopaLeagueTest, LobbyListsClubsInJoinOrder) {
    auto league = create(alice);
    const auto id = league["id"].get<std::int64_t>();
    // Dave is neither host nor member and may still look at the lobby, which answers an empty
    // array rather than null.
    auto empty = as_ok(dave, "kopa_lobby", {{"leagueId", id}});
    EXPECT_EQ(empty["clubs"], json::array());
    EXPECT_EQ(empty["league"]["club_count"], 0);
    EXPECT_EQ(empty["league"]["is_host"], false);
    join(alice, league["code"].get<std::string>(), "Qu3nzo FC");
    join(bob, league["code"].get<std::string>(), "Bob FC");
    auto lobby = as_ok(bob, "kopa_lobby", {{"leagueId", id}});
    ASSERT_EQ(lobby["clubs"].size(), 2u);
    EXPECT_EQ(lobby["league"]["club_count"], 2);
    EXPECT_EQ(lobby["league"]["is_host"], false);
    EXPECT_EQ(lobby["clubs"][0]["name"], "Qu3nzo FC");
    EXPECT_EQ(lobby["clubs"][0]["manager"], "alice");
    EXPECT_EQ(lobby["clubs"][0]["league_id"], id);
    // is_me and is_host depend on who asks: Bob sees Alice's club as foreign and his own as his.
    EXPECT_EQ(lobby["clubs"][0]["is_me"], false);
    EXPECT_EQ(lobby["clubs"][1]["is_me"], true);
    EXPECT_EQ(as(bob, "kopa_lobby", {{"leagueId", id + 1000}}).error(), "Ligue introuvable");
}

TEST_F(KopaLeagueTest, MyClubShowsSquadWagesRatingAndNextFixture) {
    // The insert helpers write rows directly, so the clubs start without the generated squad and
    // the empty view can be checked first.
    const auto league = insert_league(alice, "L", "running");
    const auto mine = insert_club(league, bob, "Bob FC", 5);
    const auto other = insert_club(league, carol, "Carol FC");
    EXPECT_EQ(as(dave, "kopa_my_club", {{"leagueId", league}}).error(), "Tu n'as pas de club dans cette ligue.");
    auto empty = as_ok(bob, "kopa_my_club", {{"leagueId", league}});
    EXPECT_EQ(empty["players"], json::array());
    // No players must give 0 here and not a division by zero.
    EXPECT_EQ(empty["squad_rating"], 0);
    EXPECT_EQ(empty["wage_total_cents"], 0);
    EXPECT_TRUE(empty["next_fixture"].is_null());
    // Inserted as attacker, keeper, midfielder, so an answer sorted by id would fail the order
    // expected below, which goes by position.
    const auto att = insert_player(mine, "Att", "ATT", 71, 300);
    const auto gk = insert_player(mine, "Gk", "GK", 70, 200);
    const auto mid = insert_player(mine, "Mid", "MID", 70, 100);
    // Round 4 is stored before round 3, and round 1 is already played. The next fixture therefore
    // has to be picked by lowest round among the scheduled ones, not by id.
    insert_fixture(league, 1, 4, other, mine);
    const auto round3 = insert_fixture(league, 1, 3, other, mine);
    insert_fixture(league, 1, 1, mine, other, "played");
    auto view = as_ok(bob, "kopa_my_club", {{"leagueId", league}});
    EXPECT_EQ(view["club"]["budget_cents"], 5);
    EXPECT_EQ(view["club"]["is_me"], true);
    std::vector<std::int64_t> order;
    for (const auto& p : view["players"]) order.push_back(p["id"].get<std::int64_t>());
    EXPECT_EQ(order, (std::vector<std::int64_t>{gk, mid, att}));
    EXPECT_EQ(view["wage_total_cents"], 600);
    EXPECT_EQ(view["squad_rating"], 70);  // 211 / 3
    EXPECT_EQ(view["next_fixture"].dump(), json({{"id", round3},
                                                 {"round_no", 3},
                                                 {"home_club_id", other},
                                                 {"away_club_id", mine},
                                                 {"home_name", "Carol FC"},
                                                 {"away_name", "Bob FC"},
                                                 {"is_home", false},
                                                 {"status", "scheduled"}})
                                               .dump());
}

TEST_F(KopaLeagueTest, StartDrawsTheDoubleRoundRobin) {
    struct Case {
        std::vector<std::int32_t> members;
        // Each pair meets twice, so n clubs play n * (n - 1) fixtures. An even n needs 2 * (n - 1)
        // rounds; with an odd n one club rests each round, which takes 2 * n: three clubs play 6
        // fixtures over 6 rounds.
        int fixtures;
        int rounds;
    } cases[] = {{{alice, bob, carol, dave}, 12, 6}, {{alice, bob, carol}, 6, 6}, {{alice, bob}, 2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.members.size());
        const auto id = league_of(alice, c.members);
        auto start = as_ok(alice, "kopa_start_season", {{"leagueId", id}});
        EXPECT_EQ(start["fixtures_made"], c.fixtures);
        EXPECT_EQ(start["rounds"], c.rounds);
        EXPECT_EQ(start["league"]["status"], "running");
        EXPECT_EQ(start["league"]["is_host"], true);
        // The conditions on id 0 keep out a row that would stand for a resting club, so the count
        // holds real pairings alone.
        EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_fixtures WHERE league_id = ? AND season_no = 1 AND status = "
                        "'scheduled' AND home_club_id <> 0 AND away_club_id <> 0",
                        id),
                  c.fixtures);
        EXPECT_EQ(count("SELECT COUNT(DISTINCT round_no) FROM kopa_fixtures WHERE league_id = ?", id), c.rounds);
    }
}

TEST_F(KopaLeagueTest, StartRefusals) {
    const auto one = league_of(alice, {alice});
    // The league also has too few clubs, yet Bob hears about the host: that check comes first. The
    // last refusal shows the same order against a season already under way.
    EXPECT_EQ(as(bob, "kopa_start_season", {{"leagueId", one}}).error(),
              "Seul l'hôte de la ligue peut démarrer la saison.");
    EXPECT_EQ(as(alice, "kopa_start_season", {{"leagueId", one}}).error(), "Il faut au moins 2 clubs pour démarrer.");
    EXPECT_EQ(as(alice, "kopa_start_season", {{"leagueId", one + 1000}}).error(), "Ligue introuvable");
    const auto two = league_of(alice, {alice, bob});
    as_ok(alice, "kopa_start_season", {{"leagueId", two}});
    EXPECT_EQ(as(alice, "kopa_start_season", {{"leagueId", two}}).error(), "La saison a déjà démarré.");
    EXPECT_EQ(as(bob, "kopa_start_season", {{"leagueId", two}}).error(),
              "Seul l'hôte de la ligue peut démarrer la saison.");
    // Two clubs play 2 * 1 = 2 fixtures, so neither the refused starts nor the second start of the
    // same league added any.
    EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_fixtures WHERE league_id IN (?, ?)", one, two), 2);
}

TEST_F(KopaLeagueTest, TwoStartsDrawOneSchedule) {
    const auto id = league_of(alice, {alice, bob, carol, dave});
    auto results = race({{"kopa_start_season", args(alice, {{"leagueId", id}})},
                         {"kopa_start_season", args(alice, {{"leagueId", id}})}});
    EXPECT_NE(results[0].ok, results[1].ok);
    const auto& refused = results[0].ok ? results[1] : results[0];
    EXPECT_EQ(refused.error(), "La saison a déjà démarré.");
    // Four clubs give 4 * 3 = 12 fixtures; a second schedule would make it 24.
    EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_fixtures WHERE league_id = ?", id), 12);
}

TEST_F(KopaLeagueTest, AClubJoiningDuringTheStartGetsItsFixturesOrIsRefused) {
    auto league = create(alice);
    const auto id = league["id"].get<std::int64_t>();
    for (auto [who, name] : {std::pair{alice, "A"}, std::pair{bob, "B"}, std::pair{carol, "C"}})
        join(who, league["code"].get<std::string>(), name);
    auto results = race({{"kopa_start_season", args(alice, {{"leagueId", id}})},
                         {"kopa_join_league", args(dave, {{"code", league["code"]}, {"clubName", "D"}})}});
    // The start has to succeed in either order, as three clubs are already enough. Just the join
    // may be refused.
    ASSERT_TRUE(results[0].ok) << results[0].error();
    if (results[1].ok) {
        // The join came first, so Dave's club is in the draw: 4 * 3 = 12. In the other order the
        // three earlier clubs give 3 * 2 = 6.
        EXPECT_EQ(results[0].value["fixtures_made"], 12);
    } else {
        EXPECT_EQ(results[1].error(), "Cette ligue a déjà démarré sa saison.");
        EXPECT_EQ(results[0].value["fixtures_made"], 6);
    }
    // Checks the stored rows in both outcomes: a club that slipped in after the draw would raise
    // `clubs` without adding its fixtures.
    const auto clubs = clubs_of(id);
    EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_fixtures WHERE league_id = ?", id), clubs * (clubs - 1));
}

}  // namespace
