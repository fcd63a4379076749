#pragma once
// The energy race's room commands: create (a fresh code, the caller as host),
// join by code or at random (under the room's row lock, twelve players at
// most), the lobby and leaving (the host's leave ends the room and its
// match). Listed by the module's descriptor (rush_match).
#include "core/args.hpp"
#include "core/ctx.hpp"
#include "core/json.hpp"

namespace qzn::rush {

json rush_create(Ctx& ctx, const Args& a);
json rush_join(Ctx& ctx, const Args& a);
json rush_join_random(Ctx& ctx, const Args& a);
json rush_lobby(Ctx& ctx, const Args& a);
json rush_leave(Ctx& ctx, const Args& a);

}  // namespace qzn::rush
