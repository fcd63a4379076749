#pragma once
// The bomb maze's room commands: create (a fresh code, the caller as host),
// join by code or at random (under the room's row lock, nine players at
// most), the lobby, the host's biome and leaving (the host's leave ends the
// room and its match). Listed by the module's descriptor (bombix_match).
#include "core/args.hpp"
#include "core/ctx.hpp"
#include "core/json.hpp"

namespace qzn::bombix {

json bombix_create(Ctx& ctx, const Args& a);
json bombix_join(Ctx& ctx, const Args& a);
json bombix_join_random(Ctx& ctx, const Args& a);
json bombix_lobby(Ctx& ctx, const Args& a);
json bombix_set_map(Ctx& ctx, const Args& a);
json bombix_leave(Ctx& ctx, const Args& a);

}  // namespace qzn::bombix
