#pragma once
// The transfer market of a league: owners list footballers of their club
// with an asking price, the other owners make offers, and the seller accepts
// one (the player and the fee move, with a ledger row on each side) or
// rejects it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/db.hpp"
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

constexpr std::string_view record_name(const MarketListingDTO*) {
    return "KopaMarketListingDTO";
}
template <typename V, typename R>
requires same_record<R, MarketListingDTO>
void visit(V& v, R& r) {
    v.field("player", r.player);
    v.field("club_id", r.club_id);
    v.field("club_name", r.club_name);
    v.field("manager", r.manager);
    v.field("avatar_url", r.avatar_url);
    v.field("already_offered", r.already_offered);
}
constexpr std::string_view record_name(const IncomingOfferDTO*) {
    return "KopaIncomingOfferDTO";
}
template <typename V, typename R>
requires same_record<R, IncomingOfferDTO>
void visit(V& v, R& r) {
    v.field("transfer_id", r.transfer_id);
    v.field("player_id", r.player_id);
    v.field("player_name", r.player_name);
    v.field("position", r.position);
    v.field("rating", r.rating);
    v.field("fee_cents", r.fee_cents);
    v.field("buyer_club_id", r.buyer_club_id);
    v.field("buyer_club_name", r.buyer_club_name);
    v.field("buyer_manager", r.buyer_manager);
}
constexpr std::string_view record_name(const TransferMarketDTO*) {
    return "KopaTransferMarketDTO";
}
template <typename V, typename R>
requires same_record<R, TransferMarketDTO>
void visit(V& v, R& r) {
    v.field("my_club_id", r.my_club_id);
    v.field("budget_cents", r.budget_cents);
    v.field("listings", r.listings);
    v.field("my_squad", r.my_squad);
    v.field("incoming_offers", r.incoming_offers);
}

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

struct ListPlayerArgs {
    SessionToken token;
    std::int64_t player_id = 0;
    std::int64_t asking_price_cents = 0;
    bool for_sale = false;
};
constexpr std::string_view record_name(const ListPlayerArgs*) {
    return "KopaListPlayerArgs";
}
template <typename V, typename R>
requires same_record<R, ListPlayerArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("playerId", r.player_id);
    v.field("askingPriceCents", r.asking_price_cents);
    v.field("forSale", r.for_sale);
}

struct OfferArgs {
    SessionToken token;
    std::int64_t player_id = 0;
    std::int64_t fee_cents = 0;
};
constexpr std::string_view record_name(const OfferArgs*) {
    return "KopaOfferArgs";
}
template <typename V, typename R>
requires same_record<R, OfferArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("playerId", r.player_id);
    v.field("feeCents", r.fee_cents);
}

struct RespondOfferArgs {
    SessionToken token;
    std::int64_t transfer_id = 0;
    bool accept = false;
};
constexpr std::string_view record_name(const RespondOfferArgs*) {
    return "KopaRespondOfferArgs";
}
template <typename V, typename R>
requires same_record<R, RespondOfferArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("transferId", r.transfer_id);
    v.field("accept", r.accept);
}

TransferMarketDTO kopa_transfer_market(Ctx& ctx, const Caller& me, const KopaLeagueArgs& r);
TransferMarketDTO kopa_list_player(Ctx& ctx, const Caller& me, const ListPlayerArgs& r);
TransferMarketDTO kopa_make_offer(Ctx& ctx, const Caller& me, const OfferArgs& r);
TransferMarketDTO kopa_respond_offer(Ctx& ctx, const Caller& me, const RespondOfferArgs& r);

}  // namespace qzn::zarezavadiv
