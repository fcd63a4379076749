#pragma once
// Playing a board game: the state view every client polls and the dice turn
// of the seated player whose turn it is; the turn that ends the last round
// closes the room and pays the first two of the ranking in its transaction.
#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "games/common.hpp"
#include "games/kermesse_store.hpp"

namespace qzn::kermesse {

StateView kermesse_state(Ctx& ctx, const Caller& me, const RoomIdArgs& r);
StateView kermesse_roll(Ctx& ctx, const Caller& me, const RoomIdArgs& r);

}  // namespace qzn::kermesse
