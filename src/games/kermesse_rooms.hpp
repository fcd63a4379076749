#pragma once
// Getting into a board-game room and out of it: creating a room with a fresh
// code, joining by code or at random, the lobby, the host's start (seats in
// join order and the first game document) and leaving (the host's leave
// closes the room for everybody).
#include "core/args.hpp"
#include "core/ctx.hpp"
#include "core/json.hpp"

namespace qzn::kermesse {

json kermesse_create(Ctx& ctx, const Args& a);
json kermesse_join(Ctx& ctx, const Args& a);
json kermesse_join_random(Ctx& ctx, const Args& a);
json kermesse_lobby(Ctx& ctx, const Args& a);
json kermesse_start(Ctx& ctx, const Args& a);
json kermesse_leave(Ctx& ctx, const Args& a);

}  // namespace qzn::kermesse
