/*
 * Gives each record a `visit` that hands its keys and members to a visitor, which decides whether
 * they are written or filled. Since writer and reader share one list, a key added here changes
 * both at once, and a snapshot stored without it no longer passes the strict reader. The order
 * matters too: it is the key order of the JSON and the value order of the reader's array form. The
 * name functions supply each record's two names.
 */
#pragma once
// The fields of the energy race's records, each named once in order: the JSON
// writers walk them on const records, the strict reader (core/records.hpp)
// on the record it fills, the command bindings on the replies.
#include <concepts>
#include <string_view>
#include <type_traits>

#include "games/rush_records.hpp"

namespace qzn::rush {

// `R` is deduced as const for a writer and as non-const for the reader; the constraint strips the
// const, so one body serves both and no other record type matches.
template <typename V, typename R>
requires std::same_as<std::remove_const_t<R>, RoomDTO>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("code", r.code);
    v.field("host_user", r.host_user);
    v.field("status", r.status);
    v.field("mode", r.mode);
    v.field("is_host", r.is_host);
    v.field("member_count", r.member_count);
    v.field("max_players", r.max_players);
}

template <typename V, typename R>
requires std::same_as<std::remove_const_t<R>, RushPlayerDTO>
void visit(V& v, R& p) {
    v.field("seat", p.seat);
    v.field("user_id", p.user_id);
    v.field("pseudo", p.pseudo);
    v.field("avatar_url", p.avatar_url);
    v.field("x", p.x);
    v.field("y", p.y);
    v.field("connected", p.connected);
    v.field("score", p.score);
    v.field("carried", p.carried);
    // Depends on who is looking: a snapshot carries the value rendered for the host, and a
    // member's poll works it out again for his own seat.
    v.field("revealed", p.revealed);
}

template <typename V, typename R>
requires std::same_as<std::remove_const_t<R>, FragmentDTO>
void visit(V& v, R& f) {
    v.field("x", f.x);
    v.field("y", f.y);
    v.field("value", f.value);
    v.field("rare", f.rare);
}

template <typename V, typename R>
requires std::same_as<std::remove_const_t<R>, StationDTO>
void visit(V& v, R& s) {
    v.field("x", s.x);
    v.field("y", s.y);
    v.field("center", s.center);
}

template <typename V, typename R>
requires std::same_as<std::remove_const_t<R>, RushStateDTO>
void visit(V& v, R& s) {
    // A nested record is walked by its own `visit`, so a change to the room's fields shows up here
    // and in the lobby as well.
    v.field("room", s.room);
    v.field("width", s.width);
    v.field("height", s.height);
    // Belongs to one viewer, like `room`; a member's poll overwrites both after reading the
    // snapshot.
    v.field("my_seat", s.my_seat);
    v.field("phase", s.phase);
    v.field("elapsed_secs", s.elapsed_secs);
    v.field("remaining_secs", s.remaining_secs);
    v.field("reveal_active", s.reveal_active);
    v.field("players", s.players);
    v.field("fragments", s.fragments);
    v.field("stations", s.stations);
    v.field("finished", s.finished);
    v.field("winner_seat", s.winner_seat);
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

// The pointer only selects the overload by its type and is never read, so no record is needed to
// ask for a name. These bare names appear in the strict reader's messages.
constexpr std::string_view record_name(const RoomDTO*) {
    return "RoomDTO";
}
constexpr std::string_view record_name(const RushPlayerDTO*) {
    return "RushPlayerDTO";
}
constexpr std::string_view record_name(const FragmentDTO*) {
    return "FragmentDTO";
}
constexpr std::string_view record_name(const StationDTO*) {
    return "StationDTO";
}
constexpr std::string_view record_name(const RushStateDTO*) {
    return "RushStateDTO";
}
constexpr std::string_view record_name(const LobbyMember*) {
    return "LobbyMember";
}
constexpr std::string_view record_name(const GameLobby*) {
    return "GameLobby";
}
// Their names in the front end's generated records, beside the other games' own.
constexpr std::string_view typescript_name(const RoomDTO*) {
    // Carries the game's prefix, unlike `record_name`, because a bare name such as "GameLobby"
    // could clash with another game's record.
    return "RushRoom";
}
constexpr std::string_view typescript_name(const RushPlayerDTO*) {
    return "RushPlayer";
}
constexpr std::string_view typescript_name(const FragmentDTO*) {
    return "RushFragment";
}
constexpr std::string_view typescript_name(const StationDTO*) {
    return "RushStation";
}
constexpr std::string_view typescript_name(const RushStateDTO*) {
    return "RushState";
}
constexpr std::string_view typescript_name(const LobbyMember*) {
    return "RushLobbyMember";
}
constexpr std::string_view typescript_name(const GameLobby*) {
    return "RushLobby";
}

}  // namespace qzn::rush
