#pragma once
// The kart race's room commands: create (a fresh code, the caller as host),
// join by code or at random (under the room's row lock, sixteen drivers at
// most), the lobby and leaving (the host's leave ends the room and its
// race). Listed by the module's descriptor (nitro_match).
#include "core/args.hpp"
#include "core/ctx.hpp"
#include "core/json.hpp"

namespace qzn::nitro {

json nitro_create(Ctx& ctx, const Args& a);
json nitro_join(Ctx& ctx, const Args& a);
json nitro_join_random(Ctx& ctx, const Args& a);
json nitro_lobby(Ctx& ctx, const Args& a);
json nitro_leave(Ctx& ctx, const Args& a);

}  // namespace qzn::nitro
