/*
 * Runs the transfer market between the clubs of a league: listing players, making offers and
 * answering them. An offer starts as 'offered' and ends as 'accepted' or 'rejected', and the
 * writes guard that status so an answered offer is not answered again. Transactions that touch a
 * player lock his row first, then his offers, then the clubs; that shared order keeps listing,
 * offering and accepting from blocking each other in a circle. Money moves only on acceptance,
 * through apply_club_ledger. Each command answers with the whole market reloaded for the caller.
 */
#include "games/zarezavadiv_market.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "core/db_steps.hpp"
#include "core/guards.hpp"
#include "games/common.hpp"
#include "games/zarezavadiv_ledger.hpp"
#include "games/zarezavadiv_club.hpp"

namespace qzn::zarezavadiv {

namespace {

constexpr std::string_view kSelectMarketClub =
    "SELECT id, budget_cents FROM kopa_clubs WHERE league_id = ? AND user_id = ? LIMIT 1";
constexpr std::string_view kSelectMyOffers =
    "SELECT player_id FROM kopa_transfers WHERE to_club_id = ? AND status = 'offered'";
// Players for sale in the league other than the caller's own, best rated first. The inner join
// leaves out players without a club.
constexpr std::string_view kSelectListings =
    "SELECT p.id, p.club_id, p.name, p.position, p.rating, p.age, p.wage_cents, p.morale, p.contract_seasons_left, "
    "p.for_sale, p.asking_price_cents, c.name AS club_name, c.user_id AS owner_id FROM kopa_players p JOIN kopa_clubs "
    "c ON c.id = p.club_id WHERE c.league_id = ? AND p.for_sale = 1 AND c.user_id <> ? ORDER BY p.rating DESC, p.id "
    "ASC";
constexpr std::string_view kSelectSquad =
    "SELECT id, club_id, name, position, rating, age, wage_cents, morale, contract_seasons_left, for_sale, "
    "asking_price_cents FROM kopa_players WHERE club_id = ? ORDER BY FIELD(position,'GK','DEF','MID','ATT'), rating "
    "DESC, id ASC";
// Open offers received by a club as the seller, highest fee first and the newest first among equal
// fees.
constexpr std::string_view kSelectIncoming =
    "SELECT t.id AS transfer_id, t.player_id, t.fee_cents, t.to_club_id, p.name AS player_name, p.position, p.rating, "
    "b.name AS buyer_club_name, b.user_id AS buyer_owner FROM kopa_transfers t JOIN kopa_players p ON p.id = "
    "t.player_id JOIN kopa_clubs b ON b.id = t.to_club_id WHERE t.from_club_id = ? AND t.status = 'offered' ORDER BY "
    "t.fee_cents DESC, t.id DESC";

constexpr std::string_view kUpdateListing = "UPDATE kopa_players SET for_sale = ?, asking_price_cents = ? WHERE id = ?";
// Closes every open offer on a player. Accepted and already rejected ones keep their status as
// history.
constexpr std::string_view kCancelOffers =
    "UPDATE kopa_transfers SET status = 'rejected' WHERE player_id = ? AND status = 'offered'";

// Offers for one player are written under his row lock: two offers of one
// club at once find each other's row instead of both inserting one.
constexpr std::string_view kLockOfferedPlayer =
    "SELECT club_id, for_sale FROM kopa_players WHERE id = ? LIMIT 1 FOR UPDATE";
// Looks for the buyer's own open offer, so that a club has one open offer per player; a rejected
// one does not count and a new offer may follow it.
constexpr std::string_view kSelectExistingOffer =
    "SELECT id FROM kopa_transfers WHERE player_id = ? AND to_club_id = ? AND status = 'offered' LIMIT 1";
constexpr std::string_view kUpdateOfferFee = "UPDATE kopa_transfers SET fee_cents = ? WHERE id = ?";
constexpr std::string_view kInsertOffer =
    "INSERT INTO kopa_transfers (league_id, player_id, from_club_id, to_club_id, fee_cents, status) VALUES (?, ?, ?, "
    "?, ?, 'offered')";

constexpr std::string_view kSelectTransfer =
    "SELECT league_id, player_id, from_club_id, to_club_id, fee_cents, status FROM kopa_transfers WHERE id = ? LIMIT 1";
// The status test belongs to the UPDATE itself, so the affected row count tells whether this call
// was the one that closed the offer.
constexpr std::string_view kRejectOffer =
    "UPDATE kopa_transfers SET status = 'rejected' WHERE id = ? AND status = 'offered'";
constexpr std::string_view kLockPlayer = "SELECT club_id FROM kopa_players WHERE id = ? LIMIT 1 FOR UPDATE";
constexpr std::string_view kLockTransfer =
    "SELECT from_club_id, to_club_id, fee_cents, status FROM kopa_transfers WHERE id = ? LIMIT 1 FOR UPDATE";
constexpr std::string_view kLockClub = "SELECT budget_cents FROM kopa_clubs WHERE id = ? LIMIT 1 FOR UPDATE";
// Clears the listing together with the move, so the buyer does not find the new player on sale at
// the seller's price.
constexpr std::string_view kMovePlayer =
    "UPDATE kopa_players SET club_id = ?, for_sale = 0, asking_price_cents = 0 WHERE id = ?";
constexpr std::string_view kAcceptOffer =
    "UPDATE kopa_transfers SET status = 'accepted' WHERE id = ? AND status = 'offered'";
// The id test spares the offer being accepted; the rest were addressed to a club that no longer
// has the player.
constexpr std::string_view kRejectOtherOffers =
    "UPDATE kopa_transfers SET status = 'rejected' WHERE player_id = ? AND status = 'offered' AND id <> ?";

constexpr const char* kOfferAnswered = "Cette offre a déjà été traitée.";

// The buying club's budget under its row lock ("lock buyer: {e}", also when
// the club has no row).
std::int64_t lock_club_budget(db::Connection& tx, std::int64_t club_id) {
    auto row = db_step("lock buyer", [&] { return tx.query_one(kLockClub, club_id); });
    if (!row) fail("lock buyer: {}", kClubNotFound);
    return i64_or(*row, "budget_cents", 0);
}

// A snapshot of an offer read without a lock. It serves to check who may answer, to find the
// player to lock and to know which market to reload; status and fee are read again before any
// money moves.
struct Offer {
    std::int64_t league_id = 0;
    std::int64_t player_id = 0;
    // The selling club, whose owner answers the offer.
    std::int64_t from_club_id = 0;
    // The club that made the offer and pays the fee.
    std::int64_t to_club_id = 0;
    std::int64_t fee_cents = 0;
    std::string status;
};

Offer read_offer(db::Connection& conn, std::int64_t transfer_id) {
    auto row = db_step("SELECT transfer", [&] { return conn.query_one(kSelectTransfer, transfer_id); });
    if (!row) fail("Offre introuvable");
    return Offer{i64_or(*row, "league_id", 0),  i64_or(*row, "player_id", 0), i64_or(*row, "from_club_id", 0),
                 i64_or(*row, "to_club_id", 0), i64_or(*row, "fee_cents", 0), str_or(*row, "status")};
}

// The transfer itself, in one transaction: the player, then the offer, then
// both clubs are locked and checked again; the fee moves with
// a ledger row on each side, the player changes club and leaves the list, the
// offer is accepted and the player's other open offers are rejected.
void complete_transfer(db::Connection& conn, std::int64_t transfer_id, std::int64_t player_id) {
    auto tx = db_step("begin tx", [&] { return db::Transaction(conn); });
    // The player id comes from the unlocked first read, which is what lets his row be locked
    // before the offer's. Locking the offer first would cross with kopa_list_player, which holds
    // the player while it closes his offers.
    auto player = db_step("lock player", [&] { return tx->query_one(kLockPlayer, player_id); });
    auto locked = db_step("lock offer", [&] { return tx->query_one(kLockTransfer, transfer_id); });
    // A refusal or an acceptance that went first leaves nothing to accept.
    if (!locked || str_or(*locked, "status") != "offered") fail(kOfferAnswered);
    const auto seller = i64_or(*locked, "from_club_id", 0);
    const auto buyer = i64_or(*locked, "to_club_id", 0);
    // The fee as it stands under the lock: a change by the buyer since the
    // first read is the fee that is charged and recorded.
    const auto fee = i64_or(*locked, "fee_cents", 0);
    // The seller named in the offer must still have the player; one who has since moved cannot be
    // sold by his former club.
    if (!player || i64_or(*player, "club_id", 0) != seller) fail("Ce joueur n'est plus disponible.");
    // Both clubs in ascending id, so two transfers between the same clubs in
    // opposite directions wait for each other instead of deadlocking.
    lock_clubs(*tx, {seller, buyer});
    // Must come after lock_clubs, which already holds this row. Taken earlier with seller 3 and
    // buyer 7, it would lock 7 before 3 and break the ascending order.
    const auto buyer_budget = lock_club_budget(*tx, buyer);
    // The budget was only compared when the offer was made, not set aside, so it may have been
    // spent since. A fee equal to the whole budget is allowed.
    if (buyer_budget < fee) fail("L'acheteur n'a plus le budget nécessaire.");
    // The reasons follow the money and not the player: for a fee of 500000 the seller gets +500000
    // as "transfer_in" and the buyer -500000 as "transfer_out", so the two changes cancel out.
    apply_club_ledger(*tx, seller, fee, "transfer_in");
    apply_club_ledger(*tx, buyer, -fee, "transfer_out");
    db_step("move player", [&] { tx->exec(kMovePlayer, buyer, player_id); });
    db_step("accept offer", [&] { tx->exec(kAcceptOffer, transfer_id); });
    db_step("reject other offers", [&] { tx->exec(kRejectOtherOffers, player_id, transfer_id); });
    // Before this point a failure leaves the transaction uncommitted, so money, player and offers
    // change together or not at all.
    db_step("commit tx", [&] { tx.commit(); });
}

}  // namespace

MyClub require_my_club(db::Connection& conn, std::int64_t league_id, std::int32_t user_id) {
    auto row = db_step("SELECT my club", [&] { return conn.query_one(kSelectMarketClub, league_id, user_id); });
    if (!row) fail("Tu n'as pas de club dans cette ligue.");
    // The budget is read without a lock, so it suits display and a first check, while a payment
    // has to read it again under the row lock.
    return MyClub{i64_or(*row, "id", 0), i64_or(*row, "budget_cents", 0)};
}

TransferMarketDTO load_transfer_market(db::Connection& conn, std::int64_t league_id, std::int32_t user_id) {
    // Fails for a caller without a club in the league, so the market is visible to its members
    // only.
    const auto mine = require_my_club(conn, league_id, user_id);
    TransferMarketDTO market;
    market.my_club_id = mine.id;
    market.budget_cents = mine.budget_cents;

    // The caller's open offers are gathered once as a set of player ids, so each listing below can
    // be marked without a query of its own.
    std::unordered_set<std::int64_t> offered;
    auto my_offers = db_step("SELECT my offers", [&] { return conn.query(kSelectMyOffers, mine.id); });
    for (const auto& row : my_offers) offered.insert(i64_or(row, "player_id", 0));

    auto listings = db_step("SELECT market listings", [&] { return conn.query(kSelectListings, league_id, user_id); });
    for (const auto& row : listings) {
        MarketListingDTO listing;
        listing.club_id = i64_or(row, "club_id", 0);
        auto card = load_player_card(conn, i32_or(row, "owner_id", 0));
        listing.player = player_from_row(row);
        // Has to follow the line that fills listing.player, whose id it looks up.
        listing.already_offered = offered.count(listing.player.id) > 0;
        listing.club_name = str_or(row, "club_name");
        listing.manager = std::move(card.pseudo);
        listing.avatar_url = std::move(card.avatar_url);
        market.listings.push_back(std::move(listing));
    }

    auto squad = db_step("SELECT my squad", [&] { return conn.query(kSelectSquad, mine.id); });
    for (const auto& row : squad) market.my_squad.push_back(player_from_row(row));

    auto incoming = db_step("SELECT incoming offers", [&] { return conn.query(kSelectIncoming, mine.id); });
    for (const auto& row : incoming) {
        IncomingOfferDTO offer;
        // The buyer's card is loaded for the manager name alone; the club name already comes with
        // the row.
        offer.buyer_manager = load_player_card(conn, i32_or(row, "buyer_owner", 0)).pseudo;
        offer.transfer_id = i64_or(row, "transfer_id", 0);
        offer.player_id = i64_or(row, "player_id", 0);
        offer.player_name = str_or(row, "player_name");
        offer.position = str_or(row, "position", "MID");
        offer.rating = i32_or(row, "rating", 50);
        offer.fee_cents = i64_or(row, "fee_cents", 0);
        offer.buyer_club_id = i64_or(row, "to_club_id", 0);
        offer.buyer_club_name = str_or(row, "buyer_club_name");
        market.incoming_offers.push_back(std::move(offer));
    }
    return market;
}

TransferMarketDTO kopa_transfer_market(Ctx& ctx, const Caller& me, const KopaLeagueArgs& r) {
    ensure_kopa_tables(ctx);
    auto conn = ctx.db().acquire();
    return load_transfer_market(*conn, r.league_id, me.user_id);
}

TransferMarketDTO kopa_list_player(Ctx& ctx, const Caller& me, const ListPlayerArgs& r) {
    const auto player_id = r.player_id;
    const auto asking_cents = r.asking_price_cents;
    const auto for_sale = r.for_sale;
    const auto user_id = me.user_id;
    // Checked even when the player is being taken off the market, so an out-of-range price is
    // refused although it would not be stored.
    if (asking_cents < 0 || asking_cents > kMaxTransferCents) fail("Prix de vente invalide.");
    ensure_kopa_tables(ctx);
    auto conn = ctx.db().acquire();
    // This first, unlocked reading of the club is what ownership is checked against; it is
    // compared again once the player's row is locked.
    const auto club_id = player_club(*conn, player_id);
    const auto owner = require_club_owner(*conn, club_id, user_id);
    {
        // Taking a player off the market and closing his open offers stand
        // together: no offer stays open on a player nobody may buy.
        auto tx = db_step("begin tx", [&] { return db::Transaction(*conn); });
        // A transfer that moved the player since the ownership check leaves
        // him to his new club.
        auto locked = db_step("SELECT player club", [&] { return tx->query_one(kLockPlayer, player_id); });
        if (!locked) fail("Joueur introuvable");
        if (i64_or(*locked, "club_id", 0) != club_id) fail(kNotYourClub);
        db_step("UPDATE listing", [&] {
            // A player not for sale always gets an asking price of 0, whatever was sent, the same
            // state a completed transfer leaves him in.
            tx->exec(kUpdateListing, for_sale ? 1 : 0, for_sale ? asking_cents : std::int64_t{0}, player_id);
        });
        // Changing the price of a player who stays listed leaves his open offers standing.
        if (!for_sale) db_step("cancel offers", [&] { tx->exec(kCancelOffers, player_id); });
        db_step("commit tx", [&] { tx.commit(); });
    }
    // The league comes from the ownership check, since the request names only the player.
    return load_transfer_market(*conn, owner.league_id, user_id);
}

TransferMarketDTO kopa_make_offer(Ctx& ctx, const Caller& me, const OfferArgs& r) {
    const auto player_id = r.player_id;
    const auto fee_cents = r.fee_cents;
    const auto user_id = me.user_id;
    // The range is the one asking prices have, both ends included, so an offer of 0 is valid. The
    // fee is not compared with the asking price.
    if (fee_cents < 0 || fee_cents > kMaxTransferCents) fail("Montant de l'offre invalide.");
    ensure_kopa_tables(ctx);
    auto conn = ctx.db().acquire();
    // Filled in from the seller's club inside the transaction and kept out here for the reload
    // after it.
    std::int64_t league_id = 0;
    {
        auto tx = db_step("begin tx", [&] { return db::Transaction(*conn); });
        auto player = db_step("SELECT player", [&] { return tx->query_one(kLockOfferedPlayer, player_id); });
        if (!player) fail("Joueur introuvable");
        // Read under the player's lock, so the seller cannot take him off the market between this
        // check and the insert.
        if (!bool_or(*player, "for_sale", false)) fail("Ce joueur n'est pas en vente.");
        const auto seller = i64_or(*player, "club_id", 0);
        const auto owner = load_club_owner(*tx, seller);
        if (owner.user_id == user_id) fail("Tu ne peux pas acheter ton propre joueur.");
        league_id = owner.league_id;
        // The buyer's club is looked up in the seller's league, which confines transfers to clubs
        // of one league.
        const auto buyer = require_my_club(*tx, league_id, user_id);
        // Offers do not reserve money: a club with 1000 may have two offers of 800 open at once.
        // The second to be accepted then fails the budget check in complete_transfer unless money
        // has come in meanwhile.
        if (buyer.budget_cents < fee_cents) fail("Budget insuffisant pour cette offre.");
        auto existing =
            db_step("SELECT existing offer", [&] { return tx->query_one(kSelectExistingOffer, player_id, buyer.id); });
        if (existing) {
            const auto offer_id = i64_or(*existing, "id", 0);
            // A repeated offer replaces the fee, up or down, and keeps its transfer id.
            db_step("UPDATE offer", [&] { tx->exec(kUpdateOfferFee, fee_cents, offer_id); });
        } else {
            db_step("INSERT offer", [&] { tx->exec(kInsertOffer, league_id, player_id, seller, buyer.id, fee_cents); });
        }
        db_step("commit tx", [&] { tx.commit(); });
    }
    return load_transfer_market(*conn, league_id, user_id);
}

TransferMarketDTO kopa_respond_offer(Ctx& ctx, const Caller& me, const RespondOfferArgs& r) {
    const auto transfer_id = r.transfer_id;
    const auto accept = r.accept;
    const auto user_id = me.user_id;
    ensure_kopa_tables(ctx);
    auto conn = ctx.db().acquire();
    const auto offer = read_offer(*conn, transfer_id);
    // The right to answer belongs to the owner of the selling club; the buyer cannot accept or
    // reject his own offer.
    require_club_owner(*conn, offer.from_club_id, user_id);
    // An early answer from the unlocked read. Two replies can both get past it, so each branch
    // below tests the status again.
    if (offer.status != "offered") fail(kOfferAnswered);
    if (accept) {
        // The fee read above is deliberately not passed on; the transfer takes the one it finds
        // under its own lock.
        complete_transfer(*conn, transfer_id, offer.player_id);
    } else {
        // Only an offer still open is refused: an acceptance that committed
        // first keeps its "accepted".
        const auto changed =
            db_step("reject offer", [&] { return conn->exec(kRejectOffer, transfer_id).affected_rows; });
        if (changed == 0) fail(kOfferAnswered);
    }
    // Reached by both answers, so the seller sees the updated squad, budget and remaining offers.
    return load_transfer_market(*conn, offer.league_id, user_id);
}

}  // namespace qzn::zarezavadiv
