// The strict snapshot reader: the parser's events fill the GameStateDTO
// directly, without building a JSON value first. Every value is checked
// against the field it lands in as it arrives: a record is an object (keys
// in any order, unknown keys skipped with their whole value, no key twice,
// every required key) or an array of every field's value in order; integers
// must be whole numbers of the field's width; nothing but white space may
// follow the record (the parser's strict mode refuses the rest).
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/json.hpp"
#include "games/bombix_records.hpp"

namespace qzn::bombix {

namespace {

// What a value is read into.
enum class Kind {
    I32,
    I64,
    Bool,
    Text,
    OptText,
    OptI32,
    Rows,      // list of text
    Players,   // list of PlayerDTO
    Cells,     // list of CellDTO
    PowerUps,  // list of PowerUpDTO
    Room,
    Player,
    Cell,
    PowerUp,
    State,
    Skip,  // the value of a key that is no field
};

bool is_record(Kind k) {
    return k == Kind::Room || k == Kind::Player || k == Kind::Cell || k == Kind::PowerUp || k == Kind::State;
}
bool is_list(Kind k) {
    return k == Kind::Rows || k == Kind::Players || k == Kind::Cells || k == Kind::PowerUps;
}

// Where the next value goes: its kind, its storage and the key it came under.
struct Slot {
    Kind kind = Kind::Skip;
    void* target = nullptr;
    std::string_view key;
};

struct FieldSpec {
    std::string_view key;
    Kind kind;
};

constexpr std::array<FieldSpec, 7> kRoomFields{{{"id", Kind::I64},
                                                {"code", Kind::Text},
                                                {"host_user", Kind::I32},
                                                {"status", Kind::Text},
                                                {"biome", Kind::Text},
                                                {"is_host", Kind::Bool},
                                                {"member_count", Kind::I32}}};
constexpr std::array<FieldSpec, 14> kPlayerFields{{{"seat", Kind::I32},
                                                   {"user_id", Kind::I32},
                                                   {"pseudo", Kind::Text},
                                                   {"avatar_url", Kind::OptText},
                                                   {"x", Kind::I32},
                                                   {"y", Kind::I32},
                                                   {"alive", Kind::Bool},
                                                   {"hidden", Kind::Bool},
                                                   {"range", Kind::I32},
                                                   {"max_bombs", Kind::I32},
                                                   {"speed", Kind::I32},
                                                   {"can_kick", Kind::Bool},
                                                   {"pierce", Kind::Bool},
                                                   {"shield", Kind::Bool}}};
constexpr std::array<FieldSpec, 2> kCellFields{{{"x", Kind::I32}, {"y", Kind::I32}}};
constexpr std::array<FieldSpec, 3> kPowerUpFields{{{"x", Kind::I32}, {"y", Kind::I32}, {"kind", Kind::Text}}};
constexpr std::array<FieldSpec, 11> kStateFields{{{"room", Kind::Room},
                                                  {"width", Kind::I32},
                                                  {"height", Kind::I32},
                                                  {"grid", Kind::Rows},
                                                  {"players", Kind::Players},
                                                  {"bombs", Kind::Cells},
                                                  {"explosions", Kind::Cells},
                                                  {"powerups", Kind::PowerUps},
                                                  {"my_seat", Kind::I32},
                                                  {"finished", Kind::Bool},
                                                  {"winner_seat", Kind::OptI32}}};

struct RecordSpec {
    std::string_view form;
    const FieldSpec* fields;
    std::size_t count;
};

RecordSpec spec_of(Kind record) {
    switch (record) {
        case Kind::Room: return {"RoomDTO", kRoomFields.data(), kRoomFields.size()};
        case Kind::Player: return {"PlayerDTO", kPlayerFields.data(), kPlayerFields.size()};
        case Kind::Cell: return {"CellDTO", kCellFields.data(), kCellFields.size()};
        case Kind::PowerUp: return {"PowerUpDTO", kPowerUpFields.data(), kPowerUpFields.size()};
        default: return {"GameStateDTO", kStateFields.data(), kStateFields.size()};
    }
}

// The storage of field `i` of a record; the kinds of the tables above match
// these members one for one.
void* field_target(Kind record, void* target, std::size_t i) {
    switch (record) {
        case Kind::Room: {
            auto& r = *static_cast<RoomDTO*>(target);
            void* fields[] = {&r.id, &r.code, &r.host_user, &r.status, &r.biome, &r.is_host, &r.member_count};
            return fields[i];
        }
        case Kind::Player: {
            auto& p = *static_cast<PlayerDTO*>(target);
            void* fields[] = {&p.seat,   &p.user_id, &p.pseudo,    &p.avatar_url, &p.x,        &p.y,      &p.alive,
                              &p.hidden, &p.range,   &p.max_bombs, &p.speed,      &p.can_kick, &p.pierce, &p.shield};
            return fields[i];
        }
        case Kind::Cell: {
            auto& c = *static_cast<CellDTO*>(target);
            void* fields[] = {&c.x, &c.y};
            return fields[i];
        }
        case Kind::PowerUp: {
            auto& u = *static_cast<PowerUpDTO*>(target);
            void* fields[] = {&u.x, &u.y, &u.kind};
            return fields[i];
        }
        default: {
            auto& s = *static_cast<GameStateDTO*>(target);
            void* fields[] = {&s.room,       &s.width,    &s.height,  &s.grid,     &s.players,    &s.bombs,
                              &s.explosions, &s.powerups, &s.my_seat, &s.finished, &s.winner_seat};
            return fields[i];
        }
    }
}

std::string_view expected_name(Kind k) {
    switch (k) {
        case Kind::I32:
        case Kind::OptI32: return "i32";
        case Kind::I64: return "i64";
        case Kind::Bool: return "a boolean";
        case Kind::Text:
        case Kind::OptText: return "a string";
        default: return "a sequence";
    }
}

class SnapshotHandler final : public nlohmann::json_sax<json> {
public:
    explicit SnapshotHandler(GameStateDTO& state) : root_{Kind::State, &state, {}} {}

    std::string error;

    bool null() override {
        Slot s = next_slot();
        if (!error.empty()) return false;
        switch (s.kind) {
            case Kind::Skip: return true;
            case Kind::OptText: static_cast<std::optional<std::string>*>(s.target)->reset(); return true;
            case Kind::OptI32: static_cast<std::optional<std::int32_t>*>(s.target)->reset(); return true;
            default: return wrong_type(s, "null");
        }
    }

    bool boolean(bool value) override {
        Slot s = next_slot();
        if (!error.empty()) return false;
        if (s.kind == Kind::Skip) return true;
        if (s.kind != Kind::Bool) return wrong_type(s, "boolean");
        *static_cast<bool*>(s.target) = value;
        return true;
    }

    bool number_integer(number_integer_t value) override {
        Slot s = next_slot();
        if (!error.empty()) return false;
        return whole(s, value, fmt::format("{}", value));
    }

    bool number_unsigned(number_unsigned_t value) override {
        Slot s = next_slot();
        if (!error.empty()) return false;
        if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return whole(s, static_cast<std::int64_t>(value), fmt::format("{}", value));
        }
        if (s.kind == Kind::Skip) return true;
        if (s.kind == Kind::I32 || s.kind == Kind::I64 || s.kind == Kind::OptI32) {
            return out_of_range(s, fmt::format("{}", value));
        }
        return wrong_type(s, "integer");
    }

    bool number_float(number_float_t, const string_t&) override {
        Slot s = next_slot();
        if (!error.empty()) return false;
        if (s.kind == Kind::Skip) return true;
        return wrong_type(s, "floating point number");
    }

    bool string(string_t& value) override {
        Slot s = next_slot();
        if (!error.empty()) return false;
        switch (s.kind) {
            case Kind::Skip: return true;
            case Kind::Text: *static_cast<std::string*>(s.target) = std::move(value); return true;
            case Kind::OptText: *static_cast<std::optional<std::string>*>(s.target) = std::move(value); return true;
            default: return wrong_type(s, "string");
        }
    }

    bool binary(binary_t&) override { return refuse("binary values are not JSON text"); }

    bool start_object(std::size_t) override {
        Slot s = next_slot();
        if (!error.empty() || !room_to_open()) return false;
        if (s.kind == Kind::Skip) {
            frames_.push_back(Frame{Mode::SkipObject, Kind::Skip, nullptr});
            return true;
        }
        if (!is_record(s.kind)) {
            bool go_on = wrong_type(s, "map");
            if (go_on) frames_.push_back(Frame{Mode::SkipObject, Kind::Skip, nullptr});
            return go_on;
        }
        frames_.push_back(Frame{Mode::Object, s.kind, s.target});
        return true;
    }

    bool start_array(std::size_t) override {
        Slot s = next_slot();
        if (!error.empty() || !room_to_open()) return false;
        if (s.kind == Kind::Skip) {
            frames_.push_back(Frame{Mode::SkipArray, Kind::Skip, nullptr});
        } else if (is_record(s.kind)) {
            frames_.push_back(Frame{Mode::Array, s.kind, s.target});
        } else if (is_list(s.kind)) {
            frames_.push_back(Frame{Mode::List, s.kind, s.target});
        } else {
            bool go_on = wrong_type(s, "sequence");
            if (go_on) frames_.push_back(Frame{Mode::SkipArray, Kind::Skip, nullptr});
            return go_on;
        }
        return true;
    }

    bool key(string_t& name) override {
        Frame& f = frames_.back();
        if (f.mode == Mode::Object) {
            RecordSpec spec = spec_of(f.kind);
            for (std::size_t i = 0; i < spec.count; ++i) {
                if (spec.fields[i].key != name) continue;
                if (f.seen & (1u << i)) return refuse(fmt::format("duplicate field `{}`", name));
                f.seen |= 1u << i;
                f.pending = Slot{spec.fields[i].kind, field_target(f.kind, f.target, i), spec.fields[i].key};
                return true;
            }
        }
        for (const auto& other : f.other_keys) {
            if (other == name) return refuse(fmt::format("duplicate field `{}`", name));
        }
        f.other_keys.push_back(name);
        f.pending = Slot{};
        return true;
    }

    bool end_object() override {
        const Frame& f = frames_.back();
        if (f.mode == Mode::Object) {
            RecordSpec spec = spec_of(f.kind);
            for (std::size_t i = 0; i < spec.count; ++i) {
                bool optional = spec.fields[i].kind == Kind::OptText || spec.fields[i].kind == Kind::OptI32;
                if (!optional && (f.seen & (1u << i)) == 0) {
                    return refuse(fmt::format("missing field `{}` in struct {}", spec.fields[i].key, spec.form));
                }
            }
        }
        frames_.pop_back();
        return true;
    }

    bool end_array() override {
        const Frame& f = frames_.back();
        if (f.mode == Mode::Array) {
            RecordSpec spec = spec_of(f.kind);
            if (f.index != spec.count) return wrong_length(f.index, spec);
            if (!f.deferred.empty()) return refuse(f.deferred);
        }
        frames_.pop_back();
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& fault) override {
        if (error.empty()) error = fault.what();
        return false;
    }

private:
    enum class Mode { Object, Array, List, SkipObject, SkipArray };

    struct Frame {
        Mode mode;
        Kind kind;  // the record or list being read
        void* target;
        std::size_t index = 0;                // Array: values read so far
        std::uint32_t seen = 0;               // Object: fields given so far
        Slot pending;                         // Object: where the value of the last key goes
        std::vector<std::string> other_keys;  // keys that are no field, refused when repeated
        // Array: the first value of the wrong type. A short array shifts its
        // values, so the wrong count is named first, once the array ends.
        std::string deferred;
    };

    // Where the value that starts now goes.
    Slot next_slot() {
        from_array_ = false;
        if (frames_.empty()) return root_;
        Frame& f = frames_.back();
        switch (f.mode) {
            case Mode::Object:
            case Mode::SkipObject: return f.pending;
            case Mode::SkipArray: return Slot{};
            case Mode::Array: {
                RecordSpec spec = spec_of(f.kind);
                if (f.index >= spec.count) {
                    wrong_length(f.index + 1, spec);
                    return Slot{};
                }
                std::size_t i = f.index++;
                if (!f.deferred.empty()) return Slot{};
                from_array_ = true;
                return Slot{spec.fields[i].kind, field_target(f.kind, f.target, i), spec.fields[i].key};
            }
            case Mode::List: break;
        }
        switch (f.kind) {
            case Kind::Rows: {
                auto& rows = *static_cast<std::vector<std::string>*>(f.target);
                return Slot{Kind::Text, &rows.emplace_back(), "grid"};
            }
            case Kind::Players:
                return Slot{Kind::Player, &static_cast<std::vector<PlayerDTO>*>(f.target)->emplace_back(), "players"};
            case Kind::Cells:
                return Slot{Kind::Cell, &static_cast<std::vector<CellDTO>*>(f.target)->emplace_back(), "cells"};
            default:
                return Slot{Kind::PowerUp, &static_cast<std::vector<PowerUpDTO>*>(f.target)->emplace_back(),
                            "powerups"};
        }
    }

    bool whole(const Slot& s, std::int64_t value, const std::string& text) {
        switch (s.kind) {
            case Kind::Skip: return true;
            case Kind::I64: *static_cast<std::int64_t*>(s.target) = value; return true;
            case Kind::I32:
            case Kind::OptI32: {
                if (value < std::numeric_limits<std::int32_t>::min() ||
                    value > std::numeric_limits<std::int32_t>::max()) {
                    return out_of_range(s, text);
                }
                auto narrow = static_cast<std::int32_t>(value);
                if (s.kind == Kind::I32) {
                    *static_cast<std::int32_t*>(s.target) = narrow;
                } else {
                    *static_cast<std::optional<std::int32_t>*>(s.target) = narrow;
                }
                return true;
            }
            default: return wrong_type(s, "integer");
        }
    }

    bool room_to_open() {
        if (frames_.size() < kMaxJsonDepth) return true;
        return refuse(too_deep_text());
    }

    bool wrong_type(const Slot& s, std::string_view found) {
        if (is_record(s.kind)) {
            return mismatch(fmt::format("invalid type: {}, expected struct {}", found, spec_of(s.kind).form));
        }
        return mismatch(fmt::format("invalid type: {} for `{}`, expected {}", found, s.key, expected_name(s.kind)));
    }

    bool out_of_range(const Slot& s, const std::string& text) {
        return mismatch(fmt::format("invalid value: {} for `{}`, expected {}", text, s.key, expected_name(s.kind)));
    }

    // A value that does not fit its field: refused at once, or at the end of
    // the array form it came in (true: reading goes on, skipping the rest).
    bool mismatch(std::string message) {
        if (!from_array_) return refuse(std::move(message));
        Frame& f = frames_.back();
        if (f.deferred.empty()) f.deferred = std::move(message);
        return true;
    }

    bool wrong_length(std::size_t found, const RecordSpec& spec) {
        return refuse(
            fmt::format("invalid length {}, expected struct {} with {} elements", found, spec.form, spec.count));
    }

    bool refuse(std::string message) {
        if (error.empty()) error = std::move(message);
        return false;
    }

    Slot root_;
    std::vector<Frame> frames_;
    bool from_array_ = false;  // the last slot is a field of the array form on top
};

}  // namespace

GameStateRead read_game_state(std::string_view text) {
    GameStateRead out;
    GameStateDTO state;
    SnapshotHandler handler(state);
    bool read = json::sax_parse(text, &handler);
    if (read && handler.error.empty()) {
        out.state = std::move(state);
    } else {
        out.error = handler.error.empty() ? std::string("unreadable snapshot") : handler.error;
    }
    return out;
}

}  // namespace qzn::bombix
