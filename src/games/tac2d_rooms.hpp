#pragma once
// Getting into a shooter room and its lobby: creating a room with a fresh
// code, joining by code or at random, the member list, switching team and
// leaving (the host's leave closes the room for everybody).
#include <cstdint>
#include <optional>
#include <string>

#include "core/binding.hpp"
#include "core/module.hpp"
#include "games/tac2d_store.hpp"

namespace qzn::tac2d {

// The team a joiner gets with `t` players on T and `c` on CT: the smaller
// side, T on a tie; nothing when that side already holds `team_size`.
std::optional<std::string> place_joiner(std::int32_t team_size, std::int32_t t, std::int32_t c);

// The room's sizes, the defaults (2 a side, 8 rounds) when not given.
struct Tac2dCreateArgs {
    SessionToken token;
    std::optional<std::int32_t> team_size;
    std::optional<std::int32_t> target_rounds;
};
constexpr std::string_view record_name(const Tac2dCreateArgs*) {
    return "Tac2dCreateArgs";
}
template <typename V, typename R>
requires same_record<R, Tac2dCreateArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("teamSize", r.team_size);
    v.field("targetRounds", r.target_rounds);
}

struct Tac2dJoinArgs {
    SessionToken token;
    std::string code;
};
constexpr std::string_view record_name(const Tac2dJoinArgs*) {
    return "Tac2dJoinArgs";
}
template <typename V, typename R>
requires same_record<R, Tac2dJoinArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("code", r.code);
}

// The room is read before the token.
struct Tac2dLobbyArgs {
    std::int64_t room_id = 0;
    SessionToken token;
};
constexpr std::string_view record_name(const Tac2dLobbyArgs*) {
    return "Tac2dLobbyArgs";
}
template <typename V, typename R>
requires same_record<R, Tac2dLobbyArgs>
void visit(V& v, R& r) {
    v.field("roomId", r.room_id);
    v.field("token", r.token);
}

struct Tac2dTeamArgs {
    SessionToken token;
    std::int64_t room_id = 0;
    std::string team;
};
constexpr std::string_view record_name(const Tac2dTeamArgs*) {
    return "Tac2dTeamArgs";
}
template <typename V, typename R>
requires same_record<R, Tac2dTeamArgs>
void visit(V& v, R& r) {
    v.field("token", r.token);
    v.field("roomId", r.room_id);
    v.field("team", r.team);
}

// The room commands.
RoomDTO tac2d_create(Ctx& ctx, const Caller& me, const Tac2dCreateArgs& r);
RoomDTO tac2d_join(Ctx& ctx, const Caller& me, const Tac2dJoinArgs& r);
RoomDTO tac2d_join_random(Ctx& ctx, const Caller& me, const NoArgs& r);
GameLobby tac2d_lobby(Ctx& ctx, const Caller& me, const Tac2dLobbyArgs& r);
GameLobby tac2d_set_team(Ctx& ctx, const Caller& me, const Tac2dTeamArgs& r);
Nothing tac2d_leave(Ctx& ctx, const Caller& me, const Tac2dRoomArgs& r);

}  // namespace qzn::tac2d
