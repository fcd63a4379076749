#include "games/bombix_records.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include <fmt/format.h>

#include "games/bombix_fields.hpp"

namespace qzn::bombix {

namespace {

std::string compact(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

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
class TextWriter {
public:
    std::string out;

    template <typename T>
    void field(std::string_view name, const T& value) {
        comma();
        out.push_back('"');
        out.append(name);
        out.append("\":");
        first_ = true;  // the value follows without a comma
        write(value);
    }

    void write(std::int64_t value) {
        comma();
        fmt::format_int digits(value);
        out.append(digits.data(), digits.size());
    }
    void write(std::int32_t value) { write(static_cast<std::int64_t>(value)); }
    void write(bool value) {
        comma();
        out.append(value ? "true" : "false");
    }
    void write(const std::string& value) {
        comma();
        bool plain = std::all_of(value.begin(), value.end(), [](char c) {
            auto byte = static_cast<unsigned char>(c);
            return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
        });
        if (plain) {
            out.push_back('"');
            out.append(value);
            out.push_back('"');
        } else {
            out.append(compact(json(value)));  // escapes, and replaces invalid UTF-8
        }
    }
    template <typename T>
    void write(const std::optional<T>& value) {
        if (value) {
            write(*value);
        } else {
            comma();
            out.append("null");
        }
    }
    template <typename T>
    void write(const std::vector<T>& items) {
        open('[');
        for (const auto& item : items) write(item);
        out.push_back(']');
        first_ = false;
    }
    template <typename T>
    void write(const T& record) {
        open('{');
        visit(*this, record);
        out.push_back('}');
        first_ = false;
    }

private:
    void open(char bracket) {
        comma();
        out.push_back(bracket);
        first_ = true;
    }
    void comma() {
        if (!first_) out.push_back(',');
        first_ = false;
    }
    bool first_ = true;
};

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
