#include "games/rush_records.hpp"

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

#include "core/records.hpp"

namespace qzn::rush {

// ---- the fields of every record, each named once in order ----
//
// The JSON writers walk them on const records, the strict reader on the
// record it fills: `v.field(key, member)` is called for every field in order.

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
    v.field("room", s.room);
    v.field("width", s.width);
    v.field("height", s.height);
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

json record_json(const RoomDTO& room) {
    return record_value(room);
}
json record_json(const RushPlayerDTO& player) {
    return record_value(player);
}
json record_json(const FragmentDTO& fragment) {
    return record_value(fragment);
}
json record_json(const StationDTO& station) {
    return record_value(station);
}
json record_json(const RushStateDTO& state) {
    return record_value(state);
}
json record_json(const LobbyMember& member) {
    return record_value(member);
}
json record_json(const GameLobby& lobby) {
    return record_value(lobby);
}

std::string record_text(const RoomDTO& room) {
    return record_compact_text(room, 160);
}
std::string record_text(const RushStateDTO& state) {
    return record_compact_text(state, 512 + 160 * state.players.size() + 40 * state.fragments.size());
}
std::string record_text(const GameLobby& lobby) {
    return record_compact_text(lobby, 160 + 96 * lobby.members.size());
}

std::string rush_lobby_json(GameLobby lobby) {
    GameLobby owned = std::move(lobby);
    return record_text(owned);
}

RushStateRead read_rush_state(std::string_view text) {
    auto read = read_record<RushStateDTO>(text);
    return RushStateRead{std::move(read.record), std::move(read.error)};
}

RushStateDTO rush_idle_state(RoomDTO room, std::int32_t my_seat, bool finished) {
    RushStateDTO s;
    s.room = std::move(room);
    s.width = kWidth;
    s.height = kHeight;
    s.my_seat = my_seat;
    s.phase = "collecte";
    s.elapsed_secs = 0;
    s.remaining_secs = kMatchSecs;
    s.reveal_active = false;
    s.finished = finished;
    s.winner_seat.reset();
    return s;
}

std::vector<InputRow> read_input_rows(const db::Rows& rows) {
    std::vector<InputRow> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        InputRow input;
        if (row.size() > 0) {
            const db::Value& seat = row.at(0);
            if (const auto* v = std::get_if<std::int64_t>(&seat)) {
                if (*v >= std::numeric_limits<std::int32_t>::min() && *v <= std::numeric_limits<std::int32_t>::max()) {
                    input.seat = static_cast<std::int32_t>(*v);
                }
            } else if (const auto* u = std::get_if<std::uint64_t>(&seat)) {
                if (*u <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
                    input.seat = static_cast<std::int32_t>(*u);
                }
            }
        }
        if (row.size() > 1) {
            if (const auto* text = std::get_if<std::string>(&row.at(1))) input.dir = *text;
        }
        out.push_back(std::move(input));
    }
    return out;
}

}  // namespace qzn::rush
