#pragma once
// What an owner does with a club: its finances and stadium, its name,
// formation and ticket price, and the names of its footballers.
#include <cstdint>

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/db.hpp"
#include "games/zarezavadiv_store.hpp"

namespace qzn::zarezavadiv {

// The highest ticket price, 200 euros.
inline constexpr std::int64_t kMaxTicketPriceCents = 20'000;

// A player's row read back by id after a change of it ("SELECT player: {e}",
// also when the row has gone).
PlayerDTO read_back_player(db::Connection& conn, std::int64_t player_id);

// The club a player belongs to ("SELECT player club: {e}", "Joueur
// introuvable").
std::int64_t player_club(db::Connection& conn, std::int64_t player_id);

struct ClubNameArgs {
    SessionToken token;
    std::int64_t club_id = 0;
    std::string name;
};
constexpr std::string_view record_name(const ClubNameArgs*) {
    return "KopaClubNameArgs";
}
template <typename V, typename R>
requires same_record<R, ClubNameArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("clubId", r.club_id);
    v.field("name", r.name);
}

struct FormationArgs {
    SessionToken token;
    std::int64_t club_id = 0;
    std::string formation;
};
constexpr std::string_view record_name(const FormationArgs*) {
    return "KopaFormationArgs";
}
template <typename V, typename R>
requires same_record<R, FormationArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("clubId", r.club_id);
    v.field("formation", r.formation);
}

struct TicketPriceArgs {
    SessionToken token;
    std::int64_t club_id = 0;
    std::int64_t price_cents = 0;
};
constexpr std::string_view record_name(const TicketPriceArgs*) {
    return "KopaTicketPriceArgs";
}
template <typename V, typename R>
requires same_record<R, TicketPriceArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("clubId", r.club_id);
    v.field("priceCents", r.price_cents);
}

struct PlayerNameArgs {
    SessionToken token;
    std::int64_t player_id = 0;
    std::string name;
};
constexpr std::string_view record_name(const PlayerNameArgs*) {
    return "KopaPlayerNameArgs";
}
template <typename V, typename R>
requires same_record<R, PlayerNameArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("playerId", r.player_id);
    v.field("name", r.name);
}

FinancesDTO kopa_finances(Ctx& ctx, const Caller& me, const KopaLeagueArgs& r);
FinancesDTO kopa_upgrade_stadium(Ctx& ctx, const Caller& me, const KopaClubArgs& r);
ClubDTO kopa_rename_club(Ctx& ctx, const Caller& me, const ClubNameArgs& r);
ClubDTO kopa_set_formation(Ctx& ctx, const Caller& me, const FormationArgs& r);
FinancesDTO kopa_set_ticket_price(Ctx& ctx, const Caller& me, const TicketPriceArgs& r);
PlayerDTO kopa_rename_player(Ctx& ctx, const Caller& me, const PlayerNameArgs& r);

}  // namespace qzn::zarezavadiv
