#include "games/bombix_records.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>

#include <fmt/format.h>

namespace qzn::bombix {

namespace {

json optional_text(const std::optional<std::string>& value) {
    return value ? json(*value) : json(nullptr);
}

template <typename T>
json list_json(const std::vector<T>& items) {
    json out = json::array();
    for (const auto& item : items) out.push_back(record_json(item));
    return out;
}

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

// One field of a record: its key, whether it may be left out (read as
// absent), and how its value is stored.
struct Field {
    std::string_view key;
    bool optional;
    std::function<void(const json&)> read;
};

// Reads a record given as an object (any key order, unknown keys skipped,
// required keys present) or as an array of every value in field order.
void read_record(const json& value, std::string_view form, const std::vector<Field>& fields) {
    if (value.is_array()) {
        if (value.size() != fields.size()) {
            refuse(fmt::format("invalid length {}, expected struct {} with {} elements", value.size(), form,
                               fields.size()));
        }
        for (std::size_t i = 0; i < fields.size(); ++i) fields[i].read(value[i]);
        return;
    }
    if (!value.is_object()) refuse(fmt::format("invalid type: {}, expected struct {}", type_name(value), form));
    std::vector<bool> seen(fields.size(), false);
    for (const auto& [key, member] : value.items()) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].key != key) continue;
            seen[i] = true;
            fields[i].read(member);
            break;
        }
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!seen[i] && !fields[i].optional)
            refuse(fmt::format("missing field `{}` in struct {}", fields[i].key, form));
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

RoomDTO read_room(const json& value) {
    RoomDTO r;
    read_record(value, "RoomDTO",
                {
                    {"id", false, [&](const json& v) { r.id = read_int<std::int64_t>(v, "id", "i64"); }},
                    {"code", false, [&](const json& v) { r.code = read_text(v, "code"); }},
                    {"host_user", false, [&](const json& v) { r.host_user = read_i32(v, "host_user"); }},
                    {"status", false, [&](const json& v) { r.status = read_text(v, "status"); }},
                    {"biome", false, [&](const json& v) { r.biome = read_text(v, "biome"); }},
                    {"is_host", false, [&](const json& v) { r.is_host = read_bool(v, "is_host"); }},
                    {"member_count", false, [&](const json& v) { r.member_count = read_i32(v, "member_count"); }},
                });
    return r;
}

PlayerDTO read_player(const json& value) {
    PlayerDTO p;
    read_record(value, "PlayerDTO",
                {
                    {"seat", false, [&](const json& v) { p.seat = read_i32(v, "seat"); }},
                    {"user_id", false, [&](const json& v) { p.user_id = read_i32(v, "user_id"); }},
                    {"pseudo", false, [&](const json& v) { p.pseudo = read_text(v, "pseudo"); }},
                    {"avatar_url", true, [&](const json& v) { p.avatar_url = read_optional_text(v, "avatar_url"); }},
                    {"x", false, [&](const json& v) { p.x = read_i32(v, "x"); }},
                    {"y", false, [&](const json& v) { p.y = read_i32(v, "y"); }},
                    {"alive", false, [&](const json& v) { p.alive = read_bool(v, "alive"); }},
                    {"hidden", false, [&](const json& v) { p.hidden = read_bool(v, "hidden"); }},
                    {"range", false, [&](const json& v) { p.range = read_i32(v, "range"); }},
                    {"max_bombs", false, [&](const json& v) { p.max_bombs = read_i32(v, "max_bombs"); }},
                    {"speed", false, [&](const json& v) { p.speed = read_i32(v, "speed"); }},
                    {"can_kick", false, [&](const json& v) { p.can_kick = read_bool(v, "can_kick"); }},
                    {"pierce", false, [&](const json& v) { p.pierce = read_bool(v, "pierce"); }},
                    {"shield", false, [&](const json& v) { p.shield = read_bool(v, "shield"); }},
                });
    return p;
}

CellDTO read_cell(const json& value) {
    CellDTO c;
    read_record(value, "CellDTO",
                {
                    {"x", false, [&](const json& v) { c.x = read_i32(v, "x"); }},
                    {"y", false, [&](const json& v) { c.y = read_i32(v, "y"); }},
                });
    return c;
}

PowerUpDTO read_powerup(const json& value) {
    PowerUpDTO p;
    read_record(value, "PowerUpDTO",
                {
                    {"x", false, [&](const json& v) { p.x = read_i32(v, "x"); }},
                    {"y", false, [&](const json& v) { p.y = read_i32(v, "y"); }},
                    {"kind", false, [&](const json& v) { p.kind = read_text(v, "kind"); }},
                });
    return p;
}

GameStateDTO read_state(const json& value) {
    GameStateDTO s;
    read_record(
        value, "GameStateDTO",
        {
            {"room", false, [&](const json& v) { s.room = read_room(v); }},
            {"width", false, [&](const json& v) { s.width = read_i32(v, "width"); }},
            {"height", false, [&](const json& v) { s.height = read_i32(v, "height"); }},
            {"grid", false,
             [&](const json& v) {
                 s.grid = read_list<std::string>(v, "grid", [](const json& row) { return read_text(row, "grid"); });
             }},
            {"players", false, [&](const json& v) { s.players = read_list<PlayerDTO>(v, "players", read_player); }},
            {"bombs", false, [&](const json& v) { s.bombs = read_list<CellDTO>(v, "bombs", read_cell); }},
            {"explosions", false,
             [&](const json& v) { s.explosions = read_list<CellDTO>(v, "explosions", read_cell); }},
            {"powerups", false,
             [&](const json& v) { s.powerups = read_list<PowerUpDTO>(v, "powerups", read_powerup); }},
            {"my_seat", false, [&](const json& v) { s.my_seat = read_i32(v, "my_seat"); }},
            {"finished", false, [&](const json& v) { s.finished = read_bool(v, "finished"); }},
            {"winner_seat", true,
             [&](const json& v) {
                 s.winner_seat = v.is_null() ? std::nullopt : std::optional(read_i32(v, "winner_seat"));
             }},
        });
    return s;
}

}  // namespace

json record_json(const RoomDTO& room) {
    return json{
        {"id", room.id},       {"code", room.code},       {"host_user", room.host_user},      {"status", room.status},
        {"biome", room.biome}, {"is_host", room.is_host}, {"member_count", room.member_count}};
}

json record_json(const PlayerDTO& p) {
    return json{{"seat", p.seat},     {"user_id", p.user_id},
                {"pseudo", p.pseudo}, {"avatar_url", optional_text(p.avatar_url)},
                {"x", p.x},           {"y", p.y},
                {"alive", p.alive},   {"hidden", p.hidden},
                {"range", p.range},   {"max_bombs", p.max_bombs},
                {"speed", p.speed},   {"can_kick", p.can_kick},
                {"pierce", p.pierce}, {"shield", p.shield}};
}

json record_json(const PowerUpDTO& powerup) {
    return json{{"x", powerup.x}, {"y", powerup.y}, {"kind", powerup.kind}};
}

json record_json(const CellDTO& cell) {
    return json{{"x", cell.x}, {"y", cell.y}};
}

json record_json(const GameStateDTO& s) {
    json grid = json::array();
    for (const auto& row : s.grid) grid.push_back(row);
    return json{{"room", record_json(s.room)},
                {"width", s.width},
                {"height", s.height},
                {"grid", std::move(grid)},
                {"players", list_json(s.players)},
                {"bombs", list_json(s.bombs)},
                {"explosions", list_json(s.explosions)},
                {"powerups", list_json(s.powerups)},
                {"my_seat", s.my_seat},
                {"finished", s.finished},
                {"winner_seat", s.winner_seat ? json(*s.winner_seat) : json(nullptr)}};
}

json record_json(const LobbyMember& m) {
    return json{{"user_id", m.user_id},
                {"pseudo", m.pseudo},
                {"avatar_url", optional_text(m.avatar_url)},
                {"is_host", m.is_host},
                {"seat", m.seat}};
}

json record_json(const GameLobby& lobby) {
    return json{{"room", record_json(lobby.room)}, {"members", list_json(lobby.members)}};
}

std::string record_text(const RoomDTO& room) {
    return compact(record_json(room));
}

std::string record_text(const GameStateDTO& state) {
    return compact(record_json(state));
}

std::string record_text(const GameLobby& lobby) {
    return compact(record_json(lobby));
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
