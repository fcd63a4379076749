// The transfer market through the dispatch: listings, offers and answers,
// the money and the footballer moving together, and the races on one offer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zarezavadiv_support.hpp"

namespace qzn::test {
namespace {

class KopaMarketTest : public ZarezavadivTest {
protected:
    void SetUp() override {
        // Runs first because the users and the connection the inserts below rely on belong to the
        // base fixture.
        ZarezavadivTest::SetUp();
        league = insert_league(alice, "Ligue des potes");
        // Budgets are in cents. The seller starts at 100 million and both buyers at 300 million,
        // the figures from which the sums further down are worked out.
        seller = insert_club(league, alice, "Qu3nzo FC", 100'000'000);
        buyer = insert_club(league, bob, "Bob United", 300'000'000);
        third = insert_club(league, carol, "Carol City", 300'000'000);
        // None of the four players is for sale yet; a test lists the ones it needs. The star comes
        // before the keeper so that id order differs from the order by position.
        star = insert_player(seller, "Zed", "ATT", 80);
        keeper = insert_player(seller, "Gus", "GK", 60);
        defender = insert_player(seller, "Dan", "DEF", 60);
        their_player = insert_player(buyer, "Bert", "MID", 70);
    }

    // Answers the caller's market after the change, so a test can read the effect without a second
    // call. With for_sale false the player is taken off the market.
    json list(std::int32_t who, std::int64_t player, std::int64_t price, bool for_sale = true) {
        return as_ok(who, "kopa_list_player",
                     {{"playerId", player}, {"askingPriceCents", price}, {"forSale", for_sale}});
    }
    // Answers the buyer's market after the offer. A second call for the same player changes the
    // fee of the open offer instead of adding one.
    json offer(std::int32_t who, std::int64_t player, std::int64_t fee) {
        return as_ok(who, "kopa_make_offer", {{"playerId", player}, {"feeCents", fee}});
    }
    std::int64_t offer_id(std::int64_t player, std::int64_t club) {
        // Takes the newest row because closed offers of the same club for the same player stay in
        // the table. At least one offer must exist, since the row is read straight away.
        return conn
            ->query_one(
                "SELECT id FROM kopa_transfers WHERE player_id = ? AND to_club_id = ? ORDER BY id DESC "
                "LIMIT 1",
                player, club)
            ->i64(0);
    }
    std::string status_of(std::int64_t transfer) {
        return conn->query_one("SELECT status FROM kopa_transfers WHERE id = ?", transfer)->str(0);
    }
    // `count` serves as a reader for any single integer, not just for COUNT(*).
    std::int64_t budget(std::int64_t club) { return count("SELECT budget_cents FROM kopa_clubs WHERE id = ?", club); }
    std::int64_t club_of(std::int64_t player) { return count("SELECT club_id FROM kopa_players WHERE id = ?", player); }

    std::int64_t league = 0;
    std::int64_t seller = 0;
    std::int64_t buyer = 0;
    std::int64_t third = 0;
    std::int64_t star = 0;
    std::int64_t keeper = 0;
    std::int64_t defender = 0;
    std::int64_t their_player = 0;
};

TEST_F(KopaMarketTest, TheMarketShowsOthersListingsTheSquadAndOffers) {
    list(alice, star, 50'000'000);
    list(bob, their_player, 10'000'000);
    auto market = as_ok(alice, "kopa_transfer_market", {{"leagueId", league}});
    EXPECT_EQ(market["my_club_id"], seller);
    EXPECT_EQ(market["budget_cents"], 100'000'000);
    // Two players are for sale, but Alice's own is left out of her listings and appears in her
    // squad instead.
    ASSERT_EQ(market["listings"].size(), 1u);
    EXPECT_EQ(market["listings"][0]["player"]["id"], their_player);
    EXPECT_EQ(market["listings"][0]["club_name"], "Bob United");
    EXPECT_EQ(market["listings"][0]["manager"], "bob");
    EXPECT_TRUE(market["listings"][0]["avatar_url"].is_null());
    EXPECT_EQ(market["listings"][0]["already_offered"], false);
    // Keeper, defender, then attacker; the own listed player stays in the squad.
    ASSERT_EQ(market["my_squad"].size(), 3u);
    // The order is by position: the star has the lowest id and the highest rating and still comes
    // last.
    EXPECT_EQ(market["my_squad"][0]["id"], keeper);
    EXPECT_EQ(market["my_squad"][1]["id"], defender);
    EXPECT_EQ(market["my_squad"][2]["id"], star);
    EXPECT_EQ(market["my_squad"][2]["for_sale"], true);
    EXPECT_EQ(market["my_squad"][2]["asking_price_cents"], 50'000'000);

    // The offer lies 10 million under the asking price and is accepted, so that price is no
    // minimum.
    auto bobs = offer(bob, star, 40'000'000);
    // The flag belongs to the club that asks: Bob has an open offer on the player, so his own view
    // marks the listing.
    EXPECT_EQ(bobs["listings"][0]["already_offered"], true);
    offer(carol, star, 40'000'000);
    auto seen = as_ok(alice, "kopa_transfer_market", {{"leagueId", league}});
    ASSERT_EQ(seen["incoming_offers"].size(), 2u);
    // Equal fees: the newest first.
    EXPECT_EQ(seen["incoming_offers"][0]["buyer_club_id"], third);
    EXPECT_EQ(seen["incoming_offers"][0]["buyer_manager"], "carol");
    EXPECT_EQ(seen["incoming_offers"][1]["buyer_club_name"], "Bob United");
    EXPECT_EQ(seen["incoming_offers"][1]["player_name"], "Zed");
    EXPECT_EQ(seen["incoming_offers"][1]["fee_cents"], 40'000'000);

    // Collects the keys in the order in which the answer holds them, so the comparisons below fail
    // on a missing, an added or a moved key.
    const auto keys = [](const json& object) {
        std::vector<std::string> out;
        for (const auto& item : object.items()) out.push_back(item.key());
        return out;
    };
    using Keys = std::vector<std::string>;
    EXPECT_EQ(keys(seen), (Keys{"my_club_id", "budget_cents", "listings", "my_squad", "incoming_offers"}));
    EXPECT_EQ(keys(bobs["listings"][0]),
              (Keys{"player", "club_id", "club_name", "manager", "avatar_url", "already_offered"}));
    EXPECT_EQ(keys(seen["incoming_offers"][0]),
              (Keys{"transfer_id", "player_id", "player_name", "position", "rating", "fee_cents", "buyer_club_id",
                    "buyer_club_name", "buyer_manager"}));
    EXPECT_EQ(keys(seen["my_squad"][0]), (Keys{"id", "club_id", "name", "position", "rating", "age", "wage_cents",
                                               "morale", "contract_seasons_left", "for_sale", "asking_price_cents"}));

    EXPECT_EQ(as(dave, "kopa_transfer_market", {{"leagueId", league}}).error(),
              "Tu n'as pas de club dans cette ligue.");
}

TEST_F(KopaMarketTest, BadInputIsRefusedAndWritesNothing) {
    // This price of 50 million is compared again at the end, where it shows that the refused price
    // changes left the listing as it was.
    list(alice, star, 50'000'000);
    // A club in another league does not buy here.
    insert_club(insert_league(dave, "Ailleurs"), dave, "Dave Town", 900'000'000);
    struct Case {
        std::int32_t who;
        const char* command;
        json extra;
        std::string error;
    };
    // Several inputs break two rules and so fix the order of the checks: a negative price for a
    // foreign player reports the price, and Alice's offer for her own unlisted keeper reports that
    // he is not for sale. The figures sit one past a limit: 1'000'000'001 is over the highest
    // amount, 300'000'001 is one cent over Bob's budget.
    const Case cases[] = {
        {alice,
         "kopa_list_player",
         {{"playerId", star}, {"askingPriceCents", 1'000'000'001}, {"forSale", true}},
         "Prix de vente invalide."},
        {alice,
         "kopa_list_player",
         {{"playerId", star}, {"askingPriceCents", 1'000'000'001}, {"forSale", false}},
         "Prix de vente invalide."},
        {alice,
         "kopa_list_player",
         {{"playerId", star}, {"askingPriceCents", -1}, {"forSale", false}},
         "Prix de vente invalide."},
        {alice,
         "kopa_list_player",
         {{"playerId", their_player}, {"askingPriceCents", -1}, {"forSale", true}},
         "Prix de vente invalide."},
        {alice,
         "kopa_list_player",
         {{"playerId", their_player}, {"askingPriceCents", 5}, {"forSale", true}},
         "Ce club ne t'appartient pas."},
        {alice,
         "kopa_list_player",
         {{"playerId", star + 1000}, {"askingPriceCents", 5}, {"forSale", true}},
         "Joueur introuvable"},
        {bob, "kopa_make_offer", {{"playerId", star}, {"feeCents", -1}}, "Montant de l'offre invalide."},
        {bob, "kopa_make_offer", {{"playerId", star}, {"feeCents", 1'000'000'001}}, "Montant de l'offre invalide."},
        {bob,
         "kopa_make_offer",
         {{"playerId", star}, {"feeCents", 300'000'001}},
         "Budget insuffisant pour cette offre."},
        {bob, "kopa_make_offer", {{"playerId", keeper}, {"feeCents", 1}}, "Ce joueur n'est pas en vente."},
        {alice, "kopa_make_offer", {{"playerId", star}, {"feeCents", 1}}, "Tu ne peux pas acheter ton propre joueur."},
        {dave, "kopa_make_offer", {{"playerId", star}, {"feeCents", 1}}, "Tu n'as pas de club dans cette ligue."},
        {alice, "kopa_make_offer", {{"playerId", keeper}, {"feeCents", 1}}, "Ce joueur n'est pas en vente."},
        {bob, "kopa_make_offer", {{"playerId", star + 1000}, {"feeCents", 1}}, "Joueur introuvable"},
        {alice, "kopa_respond_offer", {{"transferId", 987654}, {"accept", true}}, "Offre introuvable"},
        {alice, "kopa_respond_offer", {{"transferId", 987654}, {"accept", false}}, "Offre introuvable"},
    };
    for (const auto& c : cases) {
        auto r = as(c.who, c.command, c.extra);
        // Command and input are printed with a failure, as the loop would not tell which case
        // broke.
        EXPECT_FALSE(r.ok) << c.command << " " << c.extra;
        EXPECT_EQ(r.error(), c.error) << c.command << " " << c.extra;
    }
    // No refused offer left a row; the two checks after it cover the refused listings.
    EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_transfers"), 0);
    EXPECT_EQ(count("SELECT asking_price_cents FROM kopa_players WHERE id = ?", star), 50'000'000);
    EXPECT_EQ(count("SELECT for_sale FROM kopa_players WHERE id = ?", their_player), 0);
}

TEST_F(KopaMarketTest, OffersCountTheirLimitsAndChangeTheirFee) {
    list(alice, star, 50'000'000);
    // A fee of 0 is valid, and the larger offer that follows replaces it in the same row, which is
    // why the count below stays at 1.
    offer(bob, star, 0);
    offer(bob, star, 300'000'000);  // the whole budget
    EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_transfers WHERE player_id = ?", star), 1);
    EXPECT_EQ(count("SELECT fee_cents FROM kopa_transfers WHERE player_id = ?", star), 300'000'000);
    // Lifts the budget above the highest fee, so that the offer of exactly 1'000'000'000 tests the
    // fee limit and not the money.
    conn->exec("UPDATE kopa_clubs SET budget_cents = 2000000000 WHERE id = ?", buyer);
    offer(bob, star, 1'000'000'000);
    EXPECT_EQ(count("SELECT fee_cents FROM kopa_transfers WHERE player_id = ?", star), 1'000'000'000);

    // A price change keeps the offer; taking the player off rejects it.
    list(alice, star, 70'000'000);
    EXPECT_EQ(status_of(offer_id(star, buyer)), "offered");
    // The price sent along is ignored when the player is taken off: the stored price drops to 0
    // and the open offer is rejected in the same call.
    auto market = list(alice, star, 70'000'000, false);
    EXPECT_EQ(market["incoming_offers"], json::array());
    EXPECT_EQ(status_of(offer_id(star, buyer)), "rejected");
    EXPECT_EQ(count("SELECT asking_price_cents FROM kopa_players WHERE id = ?", star), 0);
    list(alice, star, 70'000'000);
    // Listing the player again does not revive the rejected offer; Bob would have to make a new
    // one.
    EXPECT_EQ(status_of(offer_id(star, buyer)), "rejected");
}

TEST_F(KopaMarketTest, TwoOffersAtOnceKeepOneOpenOffer) {
    list(alice, star, 50'000'000);
    auto results = race({{"kopa_make_offer", args(bob, {{"playerId", star}, {"feeCents", 10}})},
                         {"kopa_make_offer", args(bob, {{"playerId", star}, {"feeCents", 20}})}});
    // Neither request may fail. The later one finds the open offer and changes its fee, and as
    // either can be the later, the final fee is left unchecked.
    EXPECT_TRUE(results[0].ok) << results[0].error();
    EXPECT_TRUE(results[1].ok) << results[1].error();
    EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_transfers WHERE player_id = ? AND status = 'offered'", star), 1);
}

TEST_F(KopaMarketTest, AcceptingMovesThePlayerAndTheFee) {
    list(alice, star, 50'000'000);
    // A second player with an offer from the same buyer shows how far the acceptance reaches: it
    // closes the other offers for the star but not the one for the defender.
    list(alice, defender, 5'000'000);
    offer(bob, star, 60'000'000);
    offer(carol, star, 70'000'000);
    offer(bob, defender, 1'000'000);
    const auto bobs = offer_id(star, buyer);
    const auto carols = offer_id(star, third);
    const auto other = offer_id(defender, buyer);

    // Bob made this offer and cannot accept it himself; the answer belongs to the owner of the
    // selling club. The offer stays open for Alice's call below.
    EXPECT_EQ(as(bob, "kopa_respond_offer", {{"transferId", bobs}, {"accept", true}}).error(),
              "Ce club ne t'appartient pas.");
    auto market = as_ok(alice, "kopa_respond_offer", {{"transferId", bobs}, {"accept", true}});
    // 100 million plus the fee of 60 million. The squad drops from three to two, and of the three
    // incoming offers just the one for the defender remains.
    EXPECT_EQ(market["budget_cents"], 160'000'000);
    ASSERT_EQ(market["my_squad"].size(), 2u);
    ASSERT_EQ(market["incoming_offers"].size(), 1u);
    EXPECT_EQ(market["incoming_offers"][0]["transfer_id"], other);

    EXPECT_EQ(club_of(star), buyer);
    // Neither column is negative, so a sum of 0 means both are 0: the player arrives unlisted and
    // without a price.
    EXPECT_EQ(count("SELECT for_sale + asking_price_cents FROM kopa_players WHERE id = ?", star), 0);
    EXPECT_EQ(budget(buyer), 240'000'000);
    EXPECT_EQ(status_of(bobs), "accepted");
    // Carol bid more, but the seller chose Bob. Her offer has to close, as the player no longer
    // belongs to the selling club.
    EXPECT_EQ(status_of(carols), "rejected");
    EXPECT_EQ(status_of(other), "offered");
    // One row per club, with the sign seen from that club: the seller gains 60 million, the buyer
    // loses it. balance_after has to match the budget after the move.
    auto in = conn->query_one("SELECT delta_cents, reason, balance_after FROM kopa_ledger WHERE club_id = ?", seller);
    EXPECT_EQ(in->to_json(),
              (json{{"delta_cents", 60'000'000}, {"reason", "transfer_in"}, {"balance_after", 160'000'000}}));
    auto out = conn->query_one("SELECT delta_cents, reason, balance_after FROM kopa_ledger WHERE club_id = ?", buyer);
    EXPECT_EQ(out->to_json(),
              (json{{"delta_cents", -60'000'000}, {"reason", "transfer_out"}, {"balance_after", 240'000'000}}));

    // A closed offer takes no second answer, whether it was accepted or, like Carol's, rejected
    // along with the sale.
    EXPECT_EQ(as(alice, "kopa_respond_offer", {{"transferId", bobs}, {"accept", true}}).error(),
              "Cette offre a déjà été traitée.");
    EXPECT_EQ(as(alice, "kopa_respond_offer", {{"transferId", carols}, {"accept", false}}).error(),
              "Cette offre a déjà été traitée.");
    // Still the two rows of the one sale; a repeated acceptance that paid again would add two
    // more.
    EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_ledger"), 2);
}

TEST_F(KopaMarketTest, RejectingClosesOnlyThatOffer) {
    list(alice, star, 50'000'000);
    offer(bob, star, 60'000'000);
    offer(carol, star, 70'000'000);
    // A rejection touches the status of this one offer. Carol's stays open, and neither money nor
    // player moves.
    as_ok(alice, "kopa_respond_offer", {{"transferId", offer_id(star, buyer)}, {"accept", false}});
    EXPECT_EQ(status_of(offer_id(star, buyer)), "rejected");
    EXPECT_EQ(status_of(offer_id(star, third)), "offered");
    EXPECT_EQ(budget(seller), 100'000'000);
    EXPECT_EQ(club_of(star), seller);
}

TEST_F(KopaMarketTest, AFreeTransferStillWritesBothLedgerRows) {
    // A price of 0 still counts as a listing: being for sale is a flag of its own and is not read
    // from the price.
    list(alice, keeper, 0);
    offer(bob, keeper, 0);
    as_ok(alice, "kopa_respond_offer", {{"transferId", offer_id(keeper, buyer)}, {"accept", true}});
    EXPECT_EQ(club_of(keeper), buyer);
    // The zero amounts are booked like others, one row for each club, so every accepted sale here
    // can be found in the ledger from both sides.
    EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_ledger WHERE delta_cents = 0"), 2);
    EXPECT_EQ(budget(seller), 100'000'000);
    EXPECT_EQ(budget(buyer), 300'000'000);
    // The seller no longer owns him.
    EXPECT_EQ(as(alice, "kopa_list_player", {{"playerId", keeper}, {"askingPriceCents", 5}, {"forSale", true}}).error(),
              "Ce club ne t'appartient pas.");
}

TEST_F(KopaMarketTest, AcceptanceChecksAgainUnderLock) {
    list(alice, star, 50'000'000);
    // Takes the whole budget, which is allowed at this moment. Making an offer sets no money
    // aside, so the acceptance has to look at the budget again.
    offer(bob, star, 300'000'000);
    const auto transfer = offer_id(star, buyer);
    // The buyer spent the money meanwhile: one cent short.
    conn->exec("UPDATE kopa_clubs SET budget_cents = 299999999 WHERE id = ?", buyer);
    EXPECT_EQ(as(alice, "kopa_respond_offer", {{"transferId", transfer}, {"accept", true}}).error(),
              "L'acheteur n'a plus le budget nécessaire.");
    EXPECT_EQ(club_of(star), seller);
    // The offer stays open after the refusal, so the seller can accept it once the buyer has the
    // money, as happens below.
    EXPECT_EQ(status_of(transfer), "offered");
    // Exactly the fee is enough and leaves nothing.
    conn->exec("UPDATE kopa_clubs SET budget_cents = 300000000 WHERE id = ?", buyer);
    as_ok(alice, "kopa_respond_offer", {{"transferId", transfer}, {"accept", true}});
    EXPECT_EQ(budget(buyer), 0);

    // A player who left the selling club is no longer for this offer.
    list(bob, star, 1);
    // Bob now owns the star and sells him on for one cent, which Carol can afford.
    offer(carol, star, 1);
    const auto late = offer_id(star, third);
    // Moves the player behind the back of the open offer, which still names Bob's club as the
    // seller. Bob may answer it, but the player is no longer his to hand over.
    conn->exec("UPDATE kopa_players SET club_id = ? WHERE id = ?", third, star);
    EXPECT_EQ(as(bob, "kopa_respond_offer", {{"transferId", late}, {"accept", true}}).error(),
              "Ce joueur n'est plus disponible.");
    EXPECT_EQ(status_of(late), "offered");
    // Both rows come from the sale to Bob; the two refused acceptances wrote none.
    EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_ledger"), 2);
}

TEST_F(KopaMarketTest, AnAcceptanceRacingARefusalLeavesOneAnswer) {
    // Repeated because the winner of a race can differ from round to round. The player, both
    // budgets and the ledger are put back first, so each round can count from known figures.
    for (int round = 0; round < 6; ++round) {
        conn->exec("UPDATE kopa_players SET club_id = ?, for_sale = 1, asking_price_cents = 5 WHERE id = ?", seller,
                   star);
        conn->exec("UPDATE kopa_clubs SET budget_cents = 300000000 WHERE id = ?", buyer);
        conn->exec("UPDATE kopa_clubs SET budget_cents = 100000000 WHERE id = ?", seller);
        conn->exec("DELETE FROM kopa_ledger");
        offer(bob, star, 1'000'000);
        // Earlier rounds leave closed offers for the same player and club, so this has to be the
        // newest one.
        const auto transfer = offer_id(star, buyer);
        auto results = race({{"kopa_respond_offer", args(alice, {{"transferId", transfer}, {"accept", true}})},
                             {"kopa_respond_offer", args(alice, {{"transferId", transfer}, {"accept", false}})}});
        // Stops the test unless exactly one answer went through, since the branches below presume
        // one winner.
        ASSERT_NE(results[0].ok, results[1].ok) << results[0].error() << " / " << results[1].error();
        const auto& refused = results[0].ok ? results[1] : results[0];
        EXPECT_EQ(refused.error(), "Cette offre a déjà été traitée.");
        // The results stand in the order of the requests, so index 0 is the acceptance. If it won,
        // 300 million less 1 million leaves 299 million and two ledger rows; otherwise nothing has
        // moved.
        if (results[0].ok) {
            EXPECT_EQ(status_of(transfer), "accepted");
            EXPECT_EQ(club_of(star), buyer);
            EXPECT_EQ(budget(buyer), 299'000'000);
            EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_ledger"), 2);
        } else {
            EXPECT_EQ(status_of(transfer), "rejected");
            EXPECT_EQ(club_of(star), seller);
            EXPECT_EQ(budget(buyer), 300'000'000);
            EXPECT_EQ(count("SELECT COUNT(*) FROM kopa_ledger"), 0);
        }
    }
}

}  // namespace
}  // namespace qzn::test

namespace qzn::test {
namespace {

// Adds no rows of its own, unlike the fixture above: league, clubs and squads come from the
// commands themselves, so the market runs on generated players.
class KopaTradeTest : public ZarezavadivTest {};

TEST_F(KopaTradeTest, AListedPlayerChangesSquadsBetweenTwoJoinedClubs) {
    auto league = as_ok(alice, "kopa_create_league", {{"name", "Ligue des potes"}, {"maxClubs", 20}});
    const auto league_id = league["id"].get<std::int64_t>();
    const auto mine = as_ok(alice, "kopa_join_league", {{"code", league["code"]}, {"clubName", "Qu3nzo FC"}});
    const auto theirs = as_ok(bob, "kopa_join_league", {{"code", league["code"]}, {"clubName", "Bob United"}});

    auto bobs = as_ok(bob, "kopa_transfer_market", {{"leagueId", league_id}});
    ASSERT_EQ(bobs["my_squad"].size(), 18u);
    // The last of 18 players. The entry is copied before the sale, so wage and rating can be
    // compared with what arrives in the other squad.
    const auto sold = bobs["my_squad"][17];
    const auto player_id = sold["id"].get<std::int64_t>();
    as_ok(bob, "kopa_list_player", {{"playerId", player_id}, {"askingPriceCents", 1'000'000}, {"forSale", true}});

    auto alices = as_ok(alice, "kopa_transfer_market", {{"leagueId", league_id}});
    ASSERT_EQ(alices["listings"].size(), 1u);
    EXPECT_EQ(alices["listings"][0]["manager"], "bob");
    // Keeps the fee within what Alice can pay. A new club has 1000000000 cents, so the fee is the
    // full 1'000'000. The template argument is needed because the two values differ in type.
    const auto fee = std::min<std::int64_t>(alices["budget_cents"].get<std::int64_t>(), 1'000'000);
    as_ok(alice, "kopa_make_offer", {{"playerId", player_id}, {"feeCents", fee}});

    auto offers = as_ok(bob, "kopa_transfer_market", {{"leagueId", league_id}})["incoming_offers"];
    // Guards the access to the first offer below.
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0]["buyer_club_id"], mine["id"]);
    auto after = as_ok(bob, "kopa_respond_offer", {{"transferId", offers[0]["transfer_id"]}, {"accept", true}});
    EXPECT_EQ(after["my_squad"].size(), 17u);
    // The sums start from the budgets in the join answers, so they hold for other starting amounts
    // too.
    EXPECT_EQ(after["budget_cents"], theirs["budget_cents"].get<std::int64_t>() + fee);

    auto bought = as_ok(alice, "kopa_transfer_market", {{"leagueId", league_id}});
    // The squads go from 18 and 18 to 17 and 19; a squad may grow past the size it was generated
    // with.
    EXPECT_EQ(bought["my_squad"].size(), 19u);
    EXPECT_EQ(bought["budget_cents"], mine["budget_cents"].get<std::int64_t>() - fee);
    EXPECT_EQ(bought["listings"], json::array());
    // Stays null if the player is not found, and the comparisons below then fail, as a null value
    // equals none of the expected ones.
    json moved;
    for (const auto& player : bought["my_squad"]) {
        if (player["id"] == player_id) moved = player;
    }
    EXPECT_EQ(moved["club_id"], mine["id"]);
    EXPECT_EQ(moved["for_sale"], false);
    // Changing clubs leaves wage and rating alone; just the owner and the sale flag are different.
    EXPECT_EQ(moved["wage_cents"], sold["wage_cents"]);
    EXPECT_EQ(moved["rating"], sold["rating"]);
}

}  // namespace
}  // namespace qzn::test
