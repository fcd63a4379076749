#pragma once
// What an owner does with a club: its finances and stadium, its name,
// formation and ticket price, and the names of its footballers.
#include <cstdint>

#include "core/args.hpp"
#include "core/ctx.hpp"
#include "core/db.hpp"
#include "core/json.hpp"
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

json kopa_finances(Ctx& ctx, const Args& a);
json kopa_upgrade_stadium(Ctx& ctx, const Args& a);
json kopa_rename_club(Ctx& ctx, const Args& a);
json kopa_set_formation(Ctx& ctx, const Args& a);
json kopa_set_ticket_price(Ctx& ctx, const Args& a);
json kopa_rename_player(Ctx& ctx, const Args& a);

}  // namespace qzn::zarezavadiv
