#pragma once
// Playing a board game: the state view every client polls and the dice turn
// of the seated player whose turn it is; the turn that ends the last round
// closes the room and pays the first two of the ranking in its transaction.
#include "core/args.hpp"
#include "core/ctx.hpp"
#include "core/json.hpp"

namespace qzn::kermesse {

json kermesse_state(Ctx& ctx, const Args& a);
json kermesse_roll(Ctx& ctx, const Args& a);

}  // namespace qzn::kermesse
