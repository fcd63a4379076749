#include "games/bombix_records.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#include <fmt/format.h>

namespace qzn::bombix {

namespace {

std::string compact(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// ---- the strict reader ----
//
// The text is parsed once with duplicate keys refused (the parse also refuses
// anything but white space after the document); the tree is then walked
// record by record, every value checked against its field's JSON type.

// A failed read carries its message up as this exception; it never leaves
// read_game_state.
struct ReadFault {
    std::string message;
};

[[noreturn]] void refuse(std::string message) {
    throw ReadFault{std::move(message)};
}

std::string_view type_name(const json& value) {
    if (value.is_number_float()) return "floating point number";
    if (value.is_number()) return "integer";
    return value.type_name();
}

template <typename Int>
Int read_int(const json& value, std::string_view key, std::string_view width) {
    bool fits = false;
    if (value.is_number_unsigned()) {
        fits = value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max());
    } else if (value.is_number_integer()) {
        auto number = value.get<std::int64_t>();
        fits = number >= std::numeric_limits<Int>::min() && number <= std::numeric_limits<Int>::max();
    } else {
        refuse(fmt::format("invalid type: {} for `{}`, expected {}", type_name(value), key, width));
    }
    if (!fits) refuse(fmt::format("invalid value: {} for `{}`, expected {}", value.dump(), key, width));
    return static_cast<Int>(value.get<std::int64_t>());
}

std::int32_t read_i32(const json& value, std::string_view key) {
    return read_int<std::int32_t>(value, key, "i32");
}

bool read_bool(const json& value, std::string_view key) {
    if (!value.is_boolean())
        refuse(fmt::format("invalid type: {} for `{}`, expected a boolean", type_name(value), key));
    return value.get<bool>();
}

std::string read_text(const json& value, std::string_view key) {
    if (!value.is_string()) refuse(fmt::format("invalid type: {} for `{}`, expected a string", type_name(value), key));
    return value.get<std::string>();
}

std::optional<std::string> read_optional_text(const json& value, std::string_view key) {
    if (value.is_null()) return std::nullopt;
    return read_text(value, key);
}

// A record's fields: their keys in field order, and which of them read as
// absent when their key is missing.
template <std::size_t N>
struct Shape {
    std::string_view form;  // "RoomDTO", named by the refusals
    std::array<std::string_view, N> keys;
    std::uint32_t optional = 0;  // bit i for field i
};

// Reads a record given as an object (any key order, unknown keys skipped,
// required keys present) or as an array of every value in field order;
// `read_field(i, value, key)` stores field i.
template <std::size_t N, typename ReadField>
void read_record(const json& value, const Shape<N>& shape, ReadField&& read_field) {
    if (value.is_array()) {
        if (value.size() != N) {
            refuse(fmt::format("invalid length {}, expected struct {} with {} elements", value.size(), shape.form, N));
        }
        for (std::size_t i = 0; i < N; ++i) read_field(i, value[i], shape.keys[i]);
        return;
    }
    if (!value.is_object()) refuse(fmt::format("invalid type: {}, expected struct {}", type_name(value), shape.form));
    std::uint32_t seen = 0;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string& key = it.key();
        for (std::size_t i = 0; i < N; ++i) {
            if (shape.keys[i] != key) continue;
            seen |= 1u << i;
            read_field(i, it.value(), shape.keys[i]);
            break;
        }
    }
    for (std::size_t i = 0; i < N; ++i) {
        bool required = (shape.optional & (1u << i)) == 0;
        if (required && (seen & (1u << i)) == 0) {
            refuse(fmt::format("missing field `{}` in struct {}", shape.keys[i], shape.form));
        }
    }
}

template <typename T, typename ReadOne>
std::vector<T> read_list(const json& value, std::string_view key, ReadOne&& read_one) {
    if (!value.is_array()) refuse(fmt::format("invalid type: {} for `{}`, expected a sequence", type_name(value), key));
    std::vector<T> out;
    out.reserve(value.size());
    for (const auto& item : value) out.push_back(read_one(item));
    return out;
}

constexpr Shape<7> kRoomShape{"RoomDTO", {"id", "code", "host_user", "status", "biome", "is_host", "member_count"}};
constexpr Shape<14> kPlayerShape{"PlayerDTO",
                                 {"seat", "user_id", "pseudo", "avatar_url", "x", "y", "alive", "hidden", "range",
                                  "max_bombs", "speed", "can_kick", "pierce", "shield"},
                                 1u << 3};
constexpr Shape<2> kCellShape{"CellDTO", {"x", "y"}};
constexpr Shape<3> kPowerUpShape{"PowerUpDTO", {"x", "y", "kind"}};
constexpr Shape<11> kStateShape{"GameStateDTO",
                                {"room", "width", "height", "grid", "players", "bombs", "explosions", "powerups",
                                 "my_seat", "finished", "winner_seat"},
                                1u << 10};

RoomDTO read_room(const json& value) {
    RoomDTO r;
    read_record(value, kRoomShape, [&](std::size_t i, const json& v, std::string_view key) {
        switch (i) {
            case 0: r.id = read_int<std::int64_t>(v, key, "i64"); break;
            case 1: r.code = read_text(v, key); break;
            case 2: r.host_user = read_i32(v, key); break;
            case 3: r.status = read_text(v, key); break;
            case 4: r.biome = read_text(v, key); break;
            case 5: r.is_host = read_bool(v, key); break;
            default: r.member_count = read_i32(v, key); break;
        }
    });
    return r;
}

PlayerDTO read_player(const json& value) {
    PlayerDTO p;
    read_record(value, kPlayerShape, [&](std::size_t i, const json& v, std::string_view key) {
        switch (i) {
            case 0: p.seat = read_i32(v, key); break;
            case 1: p.user_id = read_i32(v, key); break;
            case 2: p.pseudo = read_text(v, key); break;
            case 3: p.avatar_url = read_optional_text(v, key); break;
            case 4: p.x = read_i32(v, key); break;
            case 5: p.y = read_i32(v, key); break;
            case 6: p.alive = read_bool(v, key); break;
            case 7: p.hidden = read_bool(v, key); break;
            case 8: p.range = read_i32(v, key); break;
            case 9: p.max_bombs = read_i32(v, key); break;
            case 10: p.speed = read_i32(v, key); break;
            case 11: p.can_kick = read_bool(v, key); break;
            case 12: p.pierce = read_bool(v, key); break;
            default: p.shield = read_bool(v, key); break;
        }
    });
    return p;
}

CellDTO read_cell(const json& value) {
    CellDTO c;
    read_record(value, kCellShape,
                [&](std::size_t i, const json& v, std::string_view key) { (i == 0 ? c.x : c.y) = read_i32(v, key); });
    return c;
}

PowerUpDTO read_powerup(const json& value) {
    PowerUpDTO p;
    read_record(value, kPowerUpShape, [&](std::size_t i, const json& v, std::string_view key) {
        switch (i) {
            case 0: p.x = read_i32(v, key); break;
            case 1: p.y = read_i32(v, key); break;
            default: p.kind = read_text(v, key); break;
        }
    });
    return p;
}

GameStateDTO read_state(const json& value) {
    GameStateDTO s;
    read_record(value, kStateShape, [&](std::size_t i, const json& v, std::string_view key) {
        switch (i) {
            case 0: s.room = read_room(v); break;
            case 1: s.width = read_i32(v, key); break;
            case 2: s.height = read_i32(v, key); break;
            case 3:
                s.grid = read_list<std::string>(v, key, [&](const json& row) { return read_text(row, key); });
                break;
            case 4: s.players = read_list<PlayerDTO>(v, key, read_player); break;
            case 5: s.bombs = read_list<CellDTO>(v, key, read_cell); break;
            case 6: s.explosions = read_list<CellDTO>(v, key, read_cell); break;
            case 7: s.powerups = read_list<PowerUpDTO>(v, key, read_powerup); break;
            case 8: s.my_seat = read_i32(v, key); break;
            case 9: s.finished = read_bool(v, key); break;
            default: s.winner_seat = v.is_null() ? std::nullopt : std::optional(read_i32(v, key)); break;
        }
    });
    return s;
}

// ---- the writers ----
//
// Each record names its fields once, in order (`visit`); the JSON value
// writer and the text writer walk the same lists. The snapshot text is
// written straight into one string: the host writes it at every poll, and
// building the JSON value first costs ten times more. Both give the same
// bytes (record_text(x) == record_json(x).dump() with invalid UTF-8 replaced).

template <typename V>
void visit(V& v, const RoomDTO& r) {
    v.field("id", r.id);
    v.field("code", r.code);
    v.field("host_user", r.host_user);
    v.field("status", r.status);
    v.field("biome", r.biome);
    v.field("is_host", r.is_host);
    v.field("member_count", r.member_count);
}

template <typename V>
void visit(V& v, const PlayerDTO& p) {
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

template <typename V>
void visit(V& v, const PowerUpDTO& u) {
    v.field("x", u.x);
    v.field("y", u.y);
    v.field("kind", u.kind);
}

template <typename V>
void visit(V& v, const CellDTO& c) {
    v.field("x", c.x);
    v.field("y", c.y);
}

template <typename V>
void visit(V& v, const GameStateDTO& s) {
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

template <typename V>
void visit(V& v, const LobbyMember& m) {
    v.field("user_id", m.user_id);
    v.field("pseudo", m.pseudo);
    v.field("avatar_url", m.avatar_url);
    v.field("is_host", m.is_host);
    v.field("seat", m.seat);
}

template <typename V>
void visit(V& v, const GameLobby& lobby) {
    v.field("room", lobby.room);
    v.field("members", lobby.members);
}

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

GameStateRead read_game_state(std::string_view text) {
    GameStateRead out;
    ParsedJson parsed = parse_json_unique_keys(text);
    if (parsed.fault == JsonFault::Malformed) {
        out.error = parsed.error;
        return out;
    }
    if (parsed.fault == JsonFault::TooDeep) {
        out.error = too_deep_text();
        return out;
    }
    try {
        out.state = read_state(parsed.value);
    } catch (const ReadFault& fault) {
        out.error = fault.message;
    }
    return out;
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
