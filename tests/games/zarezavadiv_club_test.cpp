// A club's owner at work: finances and stadium, name, formation, ticket
// price, footballers' names and wages, through the dispatch.
#include <gtest/gtest.h>

#include <string>

#include "games/zarezavadiv_wages.hpp"
#include "zarezavadiv_support.hpp"

namespace qzn::test {
namespace {

// Alice and Bob each own a club with one footballer in the same league, so a test can aim a
// command at an own club, a foreign one or, by adding to an id, a missing one. Each budget of
// 600,000,000 cents covers the first stadium upgrade, which costs 500,000,000.
class KopaClubTest : public ZarezavadivTest {
protected:
    void SetUp() override {
        ZarezavadivTest::SetUp();
        league = insert_league(alice, "Ligue des potes");
        mine = insert_club(league, alice, "Qu3nzo FC", 600'000'000);
        theirs = insert_club(league, bob, "Bob United", 600'000'000);
        striker = insert_player(mine, "Zed", "ATT", 16, 8'000'000, 70);
        their_keeper = insert_player(theirs, "Bert", "GK", 60, 30'000'000, 70);
    }

    // Reads the stored row past the dispatch, as one JSON value, so a whole club can be compared
    // before and after a call. The id must exist, since the result of query_one is used unchecked.
    json club_row(std::int64_t club_id) {
        return conn
            ->query_one(
                "SELECT name, formation, ticket_price_cents, stadium_level, budget_cents FROM "
                "kopa_clubs WHERE id = ?",
                club_id)
            ->to_json();
    }
    json player_row(std::int64_t player_id) {
        return conn->query_one("SELECT name, wage_cents, morale FROM kopa_players WHERE id = ?", player_id)->to_json();
    }
    // Writes level and budget directly, so no ledger row appears and later ledger counts reflect
    // the commands alone.
    void set_stadium(std::int64_t club_id, std::int32_t level, std::int64_t budget) {
        conn->exec("UPDATE kopa_clubs SET stadium_level = ?, budget_cents = ? WHERE id = ?", level, budget, club_id);
    }

    std::int64_t league = 0;
    std::int64_t mine = 0;
    std::int64_t theirs = 0;
    std::int64_t striker = 0;
    std::int64_t their_keeper = 0;
};

std::string repeat(const std::string& unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

TEST(KopaMorale, FollowsTheWageAgainstTheRating) {
    struct Case {
        std::int32_t rating;
        std::int64_t wage;
        std::int32_t morale;
    };
    // The values fit 10 + 40 x wage / (rating x 500,000), rounded and capped at 100. For rating 16
    // the reference wage is 8,000,000, so 8,500,000 gives 52.5, rounded to 53, and 7,500,000 gives
    // 47.5, rounded to 48. Ratings 0 and -4 behave like rating 1, where 500,000 gives 50; that
    // also keeps the divisor above zero.
    const Case cases[] = {
        {50, 0, 10},         {50, 25'000'000, 50},     {50, 50'000'000, 90},        {50, 56'250'000, 100},
        {16, 8'500'000, 53}, {16, 7'500'000, 48},      {72, 30'000'000, 43},        {0, 500'000, 50},
        {16, 0, 10},         {16, 1'000'000'000, 100}, {1, 1'000'000'000'000, 100}, {-4, 500'000, 50},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zarezavadiv::morale_for_wage(c.wage, c.rating), c.morale) << c.rating << " / " << c.wage;
    }
}

// Checks the order of refusals as well as their texts: a bad value is reported before ownership is
// looked at, and a club that does not exist gets a different answer from one owned by somebody
// else.
TEST_F(KopaClubTest, SettingsRefuseBadInputAndWriteNothing) {
    struct Case {
        const char* command;
        json extra;
        std::string error;
    };
    // One letter over the limit of 64. In UTF-8 each é takes two bytes, so this is 130 bytes long.
    const std::string too_long = repeat("é", 65);
    const Case cases[] = {
        {"kopa_rename_club", {{"clubId", mine}, {"name", " \t "}}, "Le nom du club ne peut pas être vide."},
        {"kopa_rename_club", {{"clubId", mine}, {"name", too_long}}, "Nom de club trop long (64 max)."},
        {"kopa_set_formation", {{"clubId", mine}, {"formation", "433"}}, "Formation inconnue."},
        {"kopa_set_formation", {{"clubId", mine}, {"formation", "4 - 3 - 3"}}, "Formation inconnue."},
        {"kopa_set_formation", {{"clubId", mine}, {"formation", "4-3-2-1"}}, "Formation inconnue."},
        {"kopa_set_ticket_price", {{"clubId", mine}, {"priceCents", -1}}, "Prix du billet invalide (max 200 €)."},
        {"kopa_set_ticket_price", {{"clubId", mine}, {"priceCents", 20001}}, "Prix du billet invalide (max 200 €)."},
        // On another owner's club the input is judged first.
        {"kopa_rename_club", {{"clubId", theirs}, {"name", ""}}, "Le nom du club ne peut pas être vide."},
        {"kopa_set_formation", {{"clubId", theirs}, {"formation", "433"}}, "Formation inconnue."},
        {"kopa_set_ticket_price", {{"clubId", theirs}, {"priceCents", 20001}}, "Prix du billet invalide (max 200 €)."},
        {"kopa_rename_club", {{"clubId", theirs}, {"name", "Volé"}}, "Ce club ne t'appartient pas."},
        {"kopa_set_formation", {{"clubId", theirs}, {"formation", "4-3-3"}}, "Ce club ne t'appartient pas."},
        {"kopa_set_ticket_price", {{"clubId", theirs}, {"priceCents", 100}}, "Ce club ne t'appartient pas."},
        {"kopa_rename_club", {{"clubId", theirs + 100}, {"name", "Fantôme"}}, "Club introuvable"},
        {"kopa_upgrade_stadium", {{"clubId", theirs}}, "Ce club ne t'appartient pas."},
        {"kopa_upgrade_stadium", {{"clubId", theirs + 100}}, "Club introuvable"},
        {"kopa_finances", {{"leagueId", league + 100}}, "Tu n'as pas de club dans cette ligue."},
    };
    // Both clubs are captured before the loop, because a refused command must leave the caller's
    // club and the foreign one unchanged, and no ledger row behind.
    const auto mine_before = club_row(mine);
    const auto theirs_before = club_row(theirs);
    for (const auto& c : cases) {
        auto r = as(alice, c.command, c.extra);
        EXPECT_FALSE(r.ok) << c.command << " " << c.extra.dump();
        EXPECT_EQ(r.error(), c.error) << c.command << " " << c.extra.dump();
    }
    EXPECT_EQ(club_row(mine), mine_before);
    EXPECT_EQ(club_row(theirs), theirs_before);
    EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_ledger"), 0);
    // The price is invalid here too, yet the session error comes back: the token is checked before
    // the input.
    EXPECT_EQ(call("kopa_set_ticket_price", {{"token", "nope"}, {"clubId", mine}, {"priceCents", -1}}).error(),
              "Session expirée, reconnecte-toi");
}

TEST_F(KopaClubTest, SettingsStoreTrimmedValuesAndAnswerTheClub) {
    const std::string longest = repeat("é", 64);
    // With its three spaces the name has 67 characters and still passes, so trimming comes before
    // the length check. The 64 letters fill 128 bytes, which shows that the limit counts
    // characters, not bytes.
    auto renamed = as_ok(alice, "kopa_rename_club", {{"clubId", mine}, {"name", "  " + longest + " "}});
    EXPECT_EQ(renamed["name"], longest);
    EXPECT_EQ(renamed["is_me"], true);
    EXPECT_EQ(renamed["id"], mine);

    // Outer spaces are trimmed, whereas the inner ones in "4 - 3 - 3" are refused by the previous
    // test.
    auto formed = as_ok(alice, "kopa_set_formation", {{"clubId", mine}, {"formation", " 4-3-3 "}});
    EXPECT_EQ(formed["formation"], "4-3-3");
    for (const char* formation : {"4-4-2", "3-5-2", "5-3-2", "4-5-1", "3-4-3", "4-2-3-1"}) {
        EXPECT_EQ(as_ok(alice, "kopa_set_formation", {{"clubId", mine}, {"formation", formation}})["formation"],
                  formation);
    }

    // Both ends of the price range are accepted: 0 for free entry and 20000 cents for 200 €. The
    // next cent up, 20001, is refused.
    for (std::int64_t price : {0, 20000}) {
        auto finances = as_ok(alice, "kopa_set_ticket_price", {{"clubId", mine}, {"priceCents", price}});
        EXPECT_EQ(finances["club"]["ticket_price_cents"], price);
        EXPECT_EQ(finances["capacity"], 8000);
    }
    // The row holds the last value of each loop, hence 4-2-3-1 and 20000.
    const auto stored = club_row(mine);
    EXPECT_EQ(stored["name"], longest);
    EXPECT_EQ(stored["formation"], "4-2-3-1");
    EXPECT_EQ(stored["ticket_price_cents"], 20000);
}

TEST_F(KopaClubTest, FinancesShowTheOwnClub) {
    auto finances = as_ok(alice, "kopa_finances", {{"leagueId", league}});
    EXPECT_EQ(finances["club"]["id"], mine);
    EXPECT_EQ(finances["club"]["manager"], "alice");
    EXPECT_EQ(finances["capacity"], 8000);
    EXPECT_EQ(finances["max_level"], 5);
    EXPECT_EQ(finances["next_upgrade_cost_cents"], 500'000'000);
    EXPECT_EQ(finances["ledger"], json::array());
    // Carol owns no club in this league and gets the same answer as a caller who names a league
    // that does not exist.
    EXPECT_EQ(as(carol, "kopa_finances", {{"leagueId", league}}).error(), "Tu n'as pas de club dans cette ligue.");
}

TEST_F(KopaClubTest, StadiumUpgradesPayOnceEachLevel) {
    // The step from level 4 to 5 costs exactly this budget, so a balance that lands on 0 must
    // still be accepted. At level 5 there is no next step, and its cost is reported as null
    // instead of a number.
    set_stadium(mine, 4, 2'000'000'000);
    auto finances = as_ok(alice, "kopa_upgrade_stadium", {{"clubId", mine}});
    EXPECT_EQ(finances["club"]["stadium_level"], 5);
    EXPECT_EQ(finances["club"]["budget_cents"], 0);
    EXPECT_EQ(finances["capacity"], 32000);
    EXPECT_TRUE(finances["next_upgrade_cost_cents"].is_null());
    ASSERT_EQ(finances["ledger"].size(), 1u);
    EXPECT_EQ(finances["ledger"][0]["reason"], "stadium");
    EXPECT_EQ(finances["ledger"][0]["delta_cents"], -2'000'000'000);
    EXPECT_EQ(finances["ledger"][0]["balance_after"], 0);

    // There is money to spare here, so the level alone causes the refusal.
    set_stadium(mine, 5, 9'000'000'000);
    EXPECT_EQ(as(alice, "kopa_upgrade_stadium", {{"clubId", mine}}).error(), "Stade déjà au niveau maximum.");
    // One cent short of the 500,000,000 that the first upgrade costs.
    set_stadium(mine, 1, 499'999'999);
    EXPECT_EQ(as(alice, "kopa_upgrade_stadium", {{"clubId", mine}}).error(),
              "Budget insuffisant pour agrandir le stade.");
    EXPECT_EQ(club_row(mine)["stadium_level"], 1);
    EXPECT_EQ(club_row(mine)["budget_cents"], 499'999'999);
    // The single row is from the successful upgrade at the top; neither refusal added one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_ledger"), 1);
}

TEST_F(KopaClubTest, TwoUpgradesWithTheBudgetForOneBuyOneLevel) {
    // One race may happen to run its two calls one after the other, so it is repeated. Level,
    // budget and ledger are reset each round to keep the expected counts the same.
    for (int round = 0; round < 5; ++round) {
        set_stadium(mine, 1, 500'000'000);
        conn->exec("DELETE FROM kopa_ledger");
        auto results = race({{"kopa_upgrade_stadium", args(alice, {{"clubId", mine}})},
                             {"kopa_upgrade_stadium", args(alice, {{"clubId", mine}})}});
        const int passed = (results[0].ok ? 1 : 0) + (results[1].ok ? 1 : 0);
        EXPECT_EQ(passed, 1);
        // The losing call must see the budget already spent and fail with the ordinary refusal,
        // not with a database error.
        for (const auto& r : results) {
            if (!r.ok) {
                EXPECT_EQ(r.error(), "Budget insuffisant pour agrandir le stade.");
            }
        }
        EXPECT_EQ(club_row(mine)["stadium_level"], 2);
        EXPECT_EQ(club_row(mine)["budget_cents"], 0);
        // Exactly one ledger row means the upgrade was charged once; a balance of 0 matches the
        // budget left on the club.
        EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_ledger WHERE club_id = ? AND balance_after = 0", mine), 1);
    }
}

TEST_F(KopaClubTest, RacingUpgradesNeverPassTheLastLevel) {
    // This budget would pay the last step of 2,000,000,000 four times over, so only the level cap
    // can stop the second call. One payment leaves 7,000,000,000.
    set_stadium(mine, 4, 9'000'000'000);
    auto results = race({{"kopa_upgrade_stadium", args(alice, {{"clubId", mine}})},
                         {"kopa_upgrade_stadium", args(alice, {{"clubId", mine}})}});
    EXPECT_NE(results[0].ok, results[1].ok);
    EXPECT_EQ(club_row(mine)["stadium_level"], 5);
    EXPECT_EQ(club_row(mine)["budget_cents"], 7'000'000'000);
}

TEST_F(KopaClubTest, PlayerRenaming) {
    struct Case {
        json extra;
        std::string error;
    };
    // The name is judged before the footballer is looked up: an empty name is reported even for a
    // missing id or for Bob's keeper. Only a valid name reaches the not-found and ownership
    // answers.
    const Case cases[] = {
        {{{"playerId", striker}, {"name", " \t"}}, "Le nom du joueur ne peut pas être vide."},
        {{{"playerId", striker}, {"name", repeat("é", 65)}}, "Nom de joueur trop long (64 max)."},
        {{{"playerId", striker + 1000}, {"name", ""}}, "Le nom du joueur ne peut pas être vide."},
        {{{"playerId", their_keeper}, {"name", "   "}}, "Le nom du joueur ne peut pas être vide."},
        {{{"playerId", striker + 1000}, {"name", "Personne"}}, "Joueur introuvable"},
        {{{"playerId", their_keeper}, {"name", "Volé"}}, "Ce club ne t'appartient pas."},
    };
    for (const auto& c : cases) EXPECT_EQ(as(alice, "kopa_rename_player", c.extra).error(), c.error) << c.extra;
    EXPECT_EQ(player_row(striker)["name"], "Zed");
    EXPECT_EQ(player_row(their_keeper)["name"], "Bert");

    // As with club names, 64 two-byte letters fit, and the surrounding spaces are removed before
    // the length is measured.
    const std::string longest = repeat("à", 64);
    auto player = as_ok(alice, "kopa_rename_player", {{"playerId", striker}, {"name", " " + longest + "  "}});
    EXPECT_EQ(player["name"], longest);
    EXPECT_EQ(player["id"], striker);
    EXPECT_EQ(player["club_id"], mine);
    EXPECT_EQ(player["position"], "ATT");
    EXPECT_EQ(player_row(striker)["name"], longest);
}

TEST_F(KopaClubTest, WagesSetMorale) {
    struct Case {
        json extra;
        std::string error;
    };
    // A wage may run from 0 to 1,000,000,000 cents inclusive. A value outside that range is
    // refused first, whoever owns the footballer and even if there is none.
    const Case cases[] = {
        {{{"playerId", striker}, {"wageCents", -1}}, "Salaire invalide."},
        {{{"playerId", striker}, {"wageCents", 1'000'000'001}}, "Salaire invalide."},
        {{{"playerId", their_keeper}, {"wageCents", -1}}, "Salaire invalide."},
        {{{"playerId", striker + 1000}, {"wageCents", 1'000'000'001}}, "Salaire invalide."},
        {{{"playerId", striker + 1000}, {"wageCents", 100}}, "Joueur introuvable"},
        {{{"playerId", their_keeper}, {"wageCents", 100}}, "Ce club ne t'appartient pas."},
    };
    for (const auto& c : cases) EXPECT_EQ(as(alice, "kopa_set_player_wage", c.extra).error(), c.error) << c.extra;
    EXPECT_EQ(player_row(striker)["wage_cents"], 8'000'000);
    EXPECT_EQ(player_row(their_keeper)["wage_cents"], 30'000'000);

    // Morale for Zed's rating of 16. The first wage returns at the end, after morale has been at
    // 100, and must give 53 again: the result depends on wage and rating, not on the morale
    // before.
    const std::pair<std::int64_t, std::int32_t> wages[] = {
        {8'500'000, 53}, {7'500'000, 48}, {0, 10}, {1'000'000'000, 100}, {8'500'000, 53}};
    for (const auto& [wage, morale] : wages) {
        auto player = as_ok(alice, "kopa_set_player_wage", {{"playerId", striker}, {"wageCents", wage}});
        EXPECT_EQ(player["wage_cents"], wage);
        EXPECT_EQ(player["morale"], morale);
        EXPECT_EQ(player["rating"], 16);
        EXPECT_EQ(player["name"], "Zed");
        // The answer could be right without being saved, so the stored morale is compared as well.
        EXPECT_EQ(player_row(striker)["morale"], morale);
    }
}

}  // namespace
}  // namespace qzn::test
