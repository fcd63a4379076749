#pragma once
// The bomb maze's own room commands: the host's biome and leaving (the
// host's leave ends the room and its match, another player's leave fells his
// player). The creation, the joins (nine players at most) and the lobby are
// the room kit's, bound by the module's descriptor (bombix_match).
#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "games/bombix_fields.hpp"
#include "games/common.hpp"

namespace qzn::bombix {

struct SetMapArgs {
    SessionToken token;
    std::int64_t room_id = 0;
    std::string biome;
};
constexpr std::string_view record_name(const SetMapArgs*) {
    return "BombixSetMapArgs";
}
template <typename V, typename R>
requires same_record<R, SetMapArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("roomId", r.room_id);
    v.field("biome", r.biome);
}

RoomDTO bombix_set_map(Ctx& ctx, const Caller& me, const SetMapArgs& r);
Nothing bombix_leave(Ctx& ctx, const Caller& me, const RoomIdArgs& r);

}  // namespace qzn::bombix
