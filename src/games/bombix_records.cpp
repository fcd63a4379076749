/*
 * Turns the game's records into JSON and back through the shared record functions, and holds the
 * few rules that need only a record or the arena's size. A stored state returns through
 * `read_game_state`, after which `bombix_mark_hidden` adapts it to the player who asked.
 */
#include "games/bombix_records.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "games/bombix_fields.hpp"
#include "core/records.hpp"

namespace qzn::bombix {

json record_json(const RoomDTO& room) {
    return record_value(room);
}
json record_json(const PlayerDTO& player) {
    return record_value(player);
}
json record_json(const PowerUpDTO& powerup) {
    return record_value(powerup);
}
json record_json(const CellDTO& cell) {
    return record_value(cell);
}
json record_json(const GameStateDTO& state) {
    return record_value(state);
}
json record_json(const LobbyMember& member) {
    return record_value(member);
}
json record_json(const GameLobby& lobby) {
    return record_value(lobby);
}

std::string record_text(const RoomDTO& room) {
    return record_compact_text(room);
}
std::string record_text(const GameStateDTO& state) {
    return record_compact_text(state);
}
std::string record_text(const GameLobby& lobby) {
    return record_compact_text(lobby);
}

void bombix_mark_hidden(GameStateDTO& state, std::int32_t viewer_seat) {
    for (auto& p : state.players) {
        // The state may come from stored text, so the bounds are those of the rows themselves, not
        // `width` and `height`. Negative values are refused before the casts, which would turn
        // them into huge indexes.
        bool on_cover = p.y >= 0 && static_cast<std::size_t>(p.y) < state.grid.size() && p.x >= 0 &&
                        static_cast<std::size_t>(p.x) < state.grid[static_cast<std::size_t>(p.y)].size() &&
                        state.grid[static_cast<std::size_t>(p.y)][static_cast<std::size_t>(p.x)] == '*';
        p.hidden = on_cover && p.seat != viewer_seat;
    }
}

GameStateDTO bombix_empty_state(const RoomDTO& room, std::int32_t my_seat) {
    GameStateDTO s;
    s.room = room;
    s.width = kWidth;
    s.height = kHeight;
    s.my_seat = my_seat;
    s.finished = room.status == "done";
    return s;
}

// The first ring spans x 1 to 13 and y 1 to 11 and gives 13 + 10 + 12 + 9 = 44 cells; each pass
// then shrinks all four sides by one.
std::vector<CellDTO> bombix_closing_order() {
    std::vector<CellDTO> order;
    order.reserve(static_cast<std::size_t>((kWidth - 2) * (kHeight - 2)));
    std::int32_t n = 1;
    std::int32_t r = kWidth - 2;
    std::int32_t b = kHeight - 2;
    while (r >= n && b >= n) {
        for (std::int32_t x = n; x <= r; ++x) order.push_back({x, n});
        for (std::int32_t y = n + 1; y <= b; ++y) order.push_back({r, y});
        // The last ring is the single row y = 6, x 6 to 8. Without this test its cells 7 and 6
        // would be listed twice.
        if (b > n) {
            for (std::int32_t x = r - 1; x >= n; --x) order.push_back({x, b});
        }
        if (r > n) {
            for (std::int32_t y = b - 1; y >= n + 1; --y) order.push_back({n, y});
        }
        --r;
        --b;
        ++n;
    }
    return order;
}

std::string_view powerup_kind_name(PowerUpKind kind) {
    static constexpr std::array<std::string_view, 6> kNames{"bomb", "fire", "speed", "kick", "shield", "pierce"};
    auto index = static_cast<std::size_t>(kind);
    // A value outside the enum reads as "bomb" instead of indexing past the names.
    return index < kNames.size() ? kNames[index] : "bomb";
}

GameStateRead read_game_state(std::string_view text) {
    auto read = read_record<GameStateDTO>(text);
    return GameStateRead{std::move(read.record), std::move(read.error)};
}

}  // namespace qzn::bombix
