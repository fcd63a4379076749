#pragma once
// The transfer market of a league: owners list footballers of their club
// with an asking price, the other owners make offers, and the seller accepts
// one (the player and the fee move, with a ledger row on each side) or
// rejects it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/args.hpp"
#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/json.hpp"
#include "games/zarezavadiv_store.hpp"

namespace qzn::zarezavadiv {

// The limit of asking prices and offered fees, ten million euros.
inline constexpr std::int64_t kMaxTransferCents = 1'000'000'000;

struct MarketListingDTO {
    PlayerDTO player;
    std::int64_t club_id = 0;
    std::string club_name;
    std::string manager;
    std::optional<std::string> avatar_url;
    bool already_offered = false;
};

struct IncomingOfferDTO {
    std::int64_t transfer_id = 0;
    std::int64_t player_id = 0;
    std::string player_name;
    std::string position = "MID";
    std::int32_t rating = 50;
    std::int64_t fee_cents = 0;
    std::int64_t buyer_club_id = 0;
    std::string buyer_club_name;
    std::string buyer_manager;
};

struct TransferMarketDTO {
    std::int64_t my_club_id = 0;
    std::int64_t budget_cents = 0;
    std::vector<MarketListingDTO> listings;
    std::vector<PlayerDTO> my_squad;
    std::vector<IncomingOfferDTO> incoming_offers;
};

json to_json(const MarketListingDTO& listing);
json to_json(const IncomingOfferDTO& offer);
json to_json(const TransferMarketDTO& market);

// The caller's club in a league.
struct MyClub {
    std::int64_t id = 0;
    std::int64_t budget_cents = 0;
};
// "SELECT my club: {e}", "Tu n'as pas de club dans cette ligue.".
MyClub require_my_club(db::Connection& conn, std::int64_t league_id, std::int32_t user_id);

// The caller's view of a league's market: own club and budget, the other
// owners' listed players, the own squad and the open offers received.
TransferMarketDTO load_transfer_market(db::Connection& conn, std::int64_t league_id, std::int32_t user_id);

json kopa_transfer_market(Ctx& ctx, const Args& a);
json kopa_list_player(Ctx& ctx, const Args& a);
json kopa_make_offer(Ctx& ctx, const Args& a);
json kopa_respond_offer(Ctx& ctx, const Args& a);

}  // namespace qzn::zarezavadiv
