#include "games/bombix_records.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include <fmt/format.h>

#include "games/bombix_fields.hpp"
#include "games/record_text.hpp"

namespace qzn::bombix {

namespace {

// ---- the writers (the reader is in bombix_snapshot_reader.cpp) ----
//
// Each record names its fields once, in order (`visit`, bombix_fields.hpp);
// the JSON value writer and the text writer walk the same lists. The snapshot text is
// written straight into one string: the host writes it at every poll, and
// building the JSON value first costs ten times more. Both give the same
// bytes (record_text(x) == record_json(x).dump() with invalid UTF-8 replaced).

// Builds the ordered JSON value of a record.
class ValueWriter {
public:
    explicit ValueWriter(json& object) : object_(object) {}

    template <typename T>
    void field(std::string_view name, const T& value) {
        object_[std::string(name)] = of(value);
    }

    static json of(std::int64_t value) { return value; }
    static json of(std::int32_t value) { return value; }
    static json of(bool value) { return value; }
    static json of(const std::string& value) { return value; }
    template <typename T>
    static json of(const std::optional<T>& value) {
        return value ? json(*value) : json(nullptr);
    }
    template <typename T>
    static json of(const std::vector<T>& items) {
        json list = json::array();
        for (const auto& item : items) list.push_back(of(item));
        return list;
    }
    template <typename T>
    static json of(const T& record) {
        json object = json::object();
        ValueWriter writer(object);
        visit(writer, record);
        return object;
    }

private:
    json& object_;
};

// Writes the compact text of a record into one string.
using TextWriter = RecordTextWriter;

template <typename T>
std::string text_of(const T& record) {
    TextWriter w;
    w.out.reserve(256);
    w.write(record);
    return std::move(w.out);
}

}  // namespace

json record_json(const RoomDTO& room) {
    return ValueWriter::of(room);
}
json record_json(const PlayerDTO& player) {
    return ValueWriter::of(player);
}
json record_json(const PowerUpDTO& powerup) {
    return ValueWriter::of(powerup);
}
json record_json(const CellDTO& cell) {
    return ValueWriter::of(cell);
}
json record_json(const GameStateDTO& state) {
    return ValueWriter::of(state);
}
json record_json(const LobbyMember& member) {
    return ValueWriter::of(member);
}
json record_json(const GameLobby& lobby) {
    return ValueWriter::of(lobby);
}

std::string record_text(const RoomDTO& room) {
    return text_of(room);
}
std::string record_text(const GameStateDTO& state) {
    return text_of(state);
}
std::string record_text(const GameLobby& lobby) {
    return text_of(lobby);
}

void bombix_mark_hidden(GameStateDTO& state, std::int32_t viewer_seat) {
    for (auto& p : state.players) {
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

std::vector<CellDTO> bombix_closing_order() {
    std::vector<CellDTO> order;
    order.reserve(static_cast<std::size_t>((kWidth - 2) * (kHeight - 2)));
    std::int32_t n = 1;
    std::int32_t r = kWidth - 2;
    std::int32_t b = kHeight - 2;
    while (r >= n && b >= n) {
        for (std::int32_t x = n; x <= r; ++x) order.push_back({x, n});
        for (std::int32_t y = n + 1; y <= b; ++y) order.push_back({r, y});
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
    return index < kNames.size() ? kNames[index] : "bomb";
}

}  // namespace qzn::bombix
