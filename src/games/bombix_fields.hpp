/*
 * Overload resolution on the record's type picks both of its names and the walk over its members.
 * The name functions leave their pointer unnamed and never read through it, so a null pointer of
 * the right type is enough to ask for a name. Each visit passes the visitor a key and the member
 * itself, so one body serves reading from a const record and assigning into a mutable one. A
 * nested record, such as the room of a game state, goes over as a single field, and descending
 * into it is left to the visitor.
 */
#pragma once
// The fields of the bomb maze's records, each named once in order: the JSON
// writers walk them on const records, the strict reader (core/records.hpp)
// on the record it fills. `v.field(key, member)` is called for every field in
// order; `record_name` names a record in the reader's messages.
#include <concepts>
#include <string_view>
#include <type_traits>

#include "games/bombix_records.hpp"

namespace qzn::bombix {

constexpr std::string_view record_name(const RoomDTO*) {
    return "RoomDTO";
}
constexpr std::string_view record_name(const PlayerDTO*) {
    return "PlayerDTO";
}
constexpr std::string_view record_name(const PowerUpDTO*) {
    return "PowerUpDTO";
}
constexpr std::string_view record_name(const CellDTO*) {
    return "CellDTO";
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

// Their names in the front end's generated records, beside the other games' own.
constexpr std::string_view typescript_name(const RoomDTO*) {
    // These can't be derived from record_name by adding a prefix: GameStateDTO becomes
    // BombixState, while LobbyMember becomes BombixLobbyMember. A new record needs both names
    // spelled out.
    return "BombixRoom";
}
constexpr std::string_view typescript_name(const PlayerDTO*) {
    return "BombixPlayer";
}
constexpr std::string_view typescript_name(const PowerUpDTO*) {
    return "BombixPowerUp";
}
constexpr std::string_view typescript_name(const CellDTO*) {
    return "BombixCell";
}
constexpr std::string_view typescript_name(const GameStateDTO*) {
    return "BombixState";
}
constexpr std::string_view typescript_name(const LobbyMember*) {
    return "BombixLobbyMember";
}
constexpr std::string_view typescript_name(const GameLobby*) {
    return "BombixLobby";
}

// R deduces to RoomDTO or const RoomDTO, and remove_const_t lets both match. The constraint is
// also what tells the visit templates apart, since their signatures are otherwise identical.
template <typename V, typename R>
requires std::same_as<std::remove_const_t<R>, RoomDTO>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("code", r.code);
    v.field("host_user", r.host_user);
    v.field("status", r.status);
    v.field("biome", r.biome);
    v.field("is_host", r.is_host);
    v.field("member_count", r.member_count);
}

// The string is the key the visitor sees, so renaming a member leaves the key alone, while editing
// the string changes it for writers and reader together.
template <typename V, typename R>
requires std::same_as<std::remove_const_t<R>, PlayerDTO>
void visit(V& v, R& p) {
    v.field("seat", p.seat);
    v.field("user_id", p.user_id);
    v.field("pseudo", p.pseudo);
    v.field("avatar_url", p.avatar_url);
    v.field("x", p.x);
    v.field("y", p.y);
    v.field("alive", p.alive);
    v.field("hidden", p.hidden);
    v.field("range", p.range);
    v.field("max_bombs", p.max_bombs);
    v.field("speed", p.speed);
    v.field("can_kick", p.can_kick);
    v.field("pierce", p.pierce);
    v.field("shield", p.shield);
}

template <typename V, typename R>
requires std::same_as<std::remove_const_t<R>, PowerUpDTO>
void visit(V& v, R& u) {
    v.field("x", u.x);
    v.field("y", u.y);
    v.field("kind", u.kind);
}

// The match is on the exact type, so a PowerUpDTO, which also has x and y, still goes to its own
// overload and keeps its kind.
template <typename V, typename R>
requires std::same_as<std::remove_const_t<R>, CellDTO>
void visit(V& v, R& c) {
    v.field("x", c.x);
    v.field("y", c.y);
}

template <typename V, typename R>
requires std::same_as<std::remove_const_t<R>, GameStateDTO>
void visit(V& v, R& s) {
    v.field("room", s.room);
    v.field("width", s.width);
    v.field("height", s.height);
    v.field("grid", s.grid);
    v.field("players", s.players);
    v.field("bombs", s.bombs);
    v.field("explosions", s.explosions);
    v.field("powerups", s.powerups);
    v.field("my_seat", s.my_seat);
    v.field("finished", s.finished);
    v.field("winner_seat", s.winner_seat);
}

// Shares several keys with PlayerDTO but in another order, with seat last instead of first.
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

}  // namespace qzn::bombix
