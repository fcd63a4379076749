/*
 * Turns the game's records into JSON values or text and reads stored rows and snapshots back. The
 * writers and the snapshot reader lean on the field lists of `rush_fields.hpp`, so a new field
 * needs no change here. `read_input_rows` works on database rows instead and replaces what it
 * cannot read with defaults.
 */
#include "games/rush_records.hpp"

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

#include "core/records.hpp"
#include "games/rush_fields.hpp"

namespace qzn::rush {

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
    // The figure grows with both lists: 12 players and 20 fragments give 512 + 1920 + 800 = 3232.
    return record_compact_text(state, 512 + 160 * state.players.size() + 40 * state.fragments.size());
}
std::string record_text(const GameLobby& lobby) {
    return record_compact_text(lobby, 160 + 96 * lobby.members.size());
}

std::string rush_lobby_json(GameLobby lobby) {
    // The local frees the lobby on return, while a parameter may live on until the caller's whole
    // expression ends.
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
    // The full time is shown even when `finished` is true; the lists stay empty from construction.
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
                // Checked before the cast, which would turn 4294967297 into seat 1 and steer
                // another player; out of range, the seat stays -1.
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
        // An unreadable row is kept with its defaults, so the result matches the rows in number
        // and order.
        out.push_back(std::move(input));
    }
    return out;
}

}  // namespace qzn::rush
