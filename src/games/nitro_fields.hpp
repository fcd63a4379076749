/*
 * Describes the records through free function overloads chosen at compile time by record type,
 * with no state of its own. A visitor receives a key and a reference to the member, so the same
 * list serves code that reads a record and code that fills one. The composite records hand over
 * their room, track, cars or members as whole values, leaving it to the visitor to descend into
 * them. Keys are spelled out as strings, so renaming a member leaves the exchanged format alone,
 * while changing a key alters it for every user of the list.
 */
#pragma once
// The fields of the kart race's records, each named once in order, for the
// JSON writers, the snapshot reader and the command bindings: `v.field(key,
// member)` is called for every field. `record_name` names a record in
// messages, `typescript_name` in the front end's generated records.
#include <concepts>
#include <string_view>
#include <type_traits>

#include "games/nitro_records.hpp"
#include "games/nitro_store.hpp"

namespace qzn::nitro {

// The pointer only selects the overload by type and is never read, so a null pointer cast to the
// record type is enough and no record has to exist.
constexpr std::string_view record_name(const RoomDTO*) {
    return "RoomDTO";
}
constexpr std::string_view record_name(const CheckpointDTO*) {
    return "CheckpointDTO";
}
constexpr std::string_view record_name(const TrackDTO*) {
    return "TrackDTO";
}
constexpr std::string_view record_name(const CarDTO*) {
    return "CarDTO";
}
constexpr std::string_view record_name(const GameStateDTO*) {
    return "GameStateDTO";
}
constexpr std::string_view record_name(const LobbyMember*) {
    return "LobbyMember";
}
constexpr std::string_view record_name(const GameLobby*) {
    return "GameLobby";
}

// These names do not follow mechanically from the C++ ones: GameStateDTO becomes NitroState, not
// NitroGameState.
constexpr std::string_view typescript_name(const RoomDTO*) {
    return "NitroRoom";
}
constexpr std::string_view typescript_name(const CheckpointDTO*) {
    return "NitroCheckpoint";
}
constexpr std::string_view typescript_name(const TrackDTO*) {
    return "NitroTrack";
}
constexpr std::string_view typescript_name(const CarDTO*) {
    return "NitroCar";
}
constexpr std::string_view typescript_name(const GameStateDTO*) {
    return "NitroState";
}
constexpr std::string_view typescript_name(const LobbyMember*) {
    return "NitroLobbyMember";
}
constexpr std::string_view typescript_name(const GameLobby*) {
    return "NitroLobby";
}

// Removing const lets one overload take both a const and a mutable record. The constraint also
// keeps the visit templates apart, since their signatures are otherwise identical.
template <typename V, typename R>
requires std::same_as<std::remove_const_t<R>, RoomDTO>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("code", r.code);
    v.field("host_user", r.host_user);
    v.field("status", r.status);
    v.field("is_host", r.is_host);
    v.field("member_count", r.member_count);
}

template <typename V, typename R>
requires std::same_as<std::remove_const_t<R>, CheckpointDTO>
void visit(V& v, R& c) {
    v.field("x", c.x);
    v.field("y", c.y);
}

template <typename V, typename R>
requires std::same_as<std::remove_const_t<R>, TrackDTO>
void visit(V& v, R& t) {
    v.field("width", t.width);
    v.field("height", t.height);
    v.field("radius", t.radius);
    v.field("road_half", t.road_half);
    v.field("margin", t.margin);
    v.field("laps", t.laps);
    v.field("start_x", t.start_x);
    v.field("start_y", t.start_y);
    v.field("checkpoints", t.checkpoints);
}

template <typename V, typename R>
requires std::same_as<std::remove_const_t<R>, CarDTO>
void visit(V& v, R& c) {
    v.field("seat", c.seat);
    v.field("user_id", c.user_id);
    v.field("pseudo", c.pseudo);
    v.field("avatar_url", c.avatar_url);
    v.field("x", c.x);
    v.field("y", c.y);
    v.field("angle", c.angle);
    v.field("speed", c.speed);
    v.field("lap", c.lap);
    v.field("next_cp", c.next_cp);
    v.field("finished", c.finished);
    v.field("rank", c.rank);
}

// `finished` here belongs to the state as a whole; each car carries its own field of that name.
template <typename V, typename R>
requires std::same_as<std::remove_const_t<R>, GameStateDTO>
void visit(V& v, R& s) {
    v.field("room", s.room);
    v.field("track", s.track);
    v.field("cars", s.cars);
    v.field("my_seat", s.my_seat);
    v.field("countdown", s.countdown);
    v.field("finished", s.finished);
}

template <typename V, typename R>
requires std::same_as<std::remove_const_t<R>, LobbyMember>
void visit(V& v, R& m) {
    v.field("user_id", m.user_id);
    v.field("pseudo", m.pseudo);
    v.field("avatar_url", m.avatar_url);
    v.field("is_host", m.is_host);
    v.field("seat", m.seat);
}

template <typename V, typename R>
requires std::same_as<std::remove_const_t<R>, GameLobby>
void visit(V& v, R& lobby) {
    v.field("room", lobby.room);
    v.field("members", lobby.members);
}

}  // namespace qzn::nitro
