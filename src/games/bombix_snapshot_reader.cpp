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
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/json.hpp"
#include "games/bombix_fields.hpp"
#include "games/bombix_records.hpp"

namespace qzn::bombix {

namespace {

// What a value is read into.
enum class Kind {
    I32,
    I64,
    Bool,
    Text,
    // The two optional kinds accept null, and the object form may leave their keys out. The array
    // form has no keys, so their place there still needs a value, null included.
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
    // A default slot is a skip with no storage, so every handler must rule out Skip before it
    // touches `target`.
    Kind kind = Kind::Skip;
    // Untyped on purpose: `kind` alone says what to cast it back to, so the two must be set
    // together, as `Fields::field` and `next_slot` do.
    void* target = nullptr;
    std::string_view key;
};

// Maps a member's C++ type to its kind at compile time, so a record's `visit` needs to name only
// the key and the member. A type without a line here falls through to Skip, which `Fields::field`
// turns into a build error.
template <typename T>
constexpr Kind kind_of() {
    if constexpr (std::is_same_v<T, std::int32_t>) return Kind::I32;
    if constexpr (std::is_same_v<T, std::int64_t>) return Kind::I64;
    if constexpr (std::is_same_v<T, bool>) return Kind::Bool;
    if constexpr (std::is_same_v<T, std::string>) return Kind::Text;
    if constexpr (std::is_same_v<T, std::optional<std::string>>) return Kind::OptText;
    if constexpr (std::is_same_v<T, std::optional<std::int32_t>>) return Kind::OptI32;
    if constexpr (std::is_same_v<T, std::vector<std::string>>) return Kind::Rows;
    if constexpr (std::is_same_v<T, std::vector<PlayerDTO>>) return Kind::Players;
    if constexpr (std::is_same_v<T, std::vector<CellDTO>>) return Kind::Cells;
    if constexpr (std::is_same_v<T, std::vector<PowerUpDTO>>) return Kind::PowerUps;
    if constexpr (std::is_same_v<T, RoomDTO>) return Kind::Room;
    if constexpr (std::is_same_v<T, PlayerDTO>) return Kind::Player;
    if constexpr (std::is_same_v<T, CellDTO>) return Kind::Cell;
    if constexpr (std::is_same_v<T, PowerUpDTO>) return Kind::PowerUp;
    return Kind::Skip;
}

// The fields of one record being filled, in order, from its `visit`.
struct Fields {
    // Must be at least as long as the widest record's field list. `Frame::seen` keeps one bit per
    // slot in 32 bits, which is the next ceiling.
    std::array<Slot, 14> slots{};
    std::size_t count = 0;

    template <typename T>
    void field(std::string_view key, T& member) {
        // Without this check a member of a new type would compile, and its values would be dropped
        // in silence as Skip.
        static_assert(kind_of<T>() != Kind::Skip, "a field type the reader does not know");
        slots[count++] = Slot{kind_of<T>(), &member, key};
    }
};

// Binds the slots to the members of one live record: they hold addresses inside `target`, so that
// record must stay where it is until its frame is popped.
Fields fields_of(Kind record, void* target) {
    Fields f;
    switch (record) {
        case Kind::Room: visit(f, *static_cast<RoomDTO*>(target)); break;
        case Kind::Player: visit(f, *static_cast<PlayerDTO*>(target)); break;
        case Kind::Cell: visit(f, *static_cast<CellDTO*>(target)); break;
        case Kind::PowerUp: visit(f, *static_cast<PowerUpDTO*>(target)); break;
        default: visit(f, *static_cast<GameStateDTO*>(target)); break;
    }
    return f;
}

std::string_view form_of(Kind record) {
    switch (record) {
        case Kind::Room: return "RoomDTO";
        case Kind::Player: return "PlayerDTO";
        case Kind::Cell: return "CellDTO";
        case Kind::PowerUp: return "PowerUpDTO";
        default: return "GameStateDTO";
    }
}

// Words the expectation for scalars and lists. Records do not come through here, since
// `wrong_type` names their struct itself, so the default case means a list.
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

// Receives the parser's events and keeps a stack with one frame per open object or array. Each
// value event asks `next_slot` for its destination, then stores, skips or refuses; an opening
// event also pushes a frame, and its closing event checks completeness and pops it. Returning
// false from an event stops the parse.
class SnapshotHandler final : public nlohmann::json_sax<json> {
public:
    explicit SnapshotHandler(GameStateDTO& state) : root_{Kind::State, &state, {}} {}

    // Holds the first refusal only; empty means that nothing has been refused so far.
    std::string error;

    bool null() override {
        // Call `next_slot` exactly once per value: it advances the array index or appends a list
        // element. It can also refuse by itself when an array form has too many values, hence the
        // check of `error` before the slot is used.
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

    // The parser reports whole numbers without a minus sign here and negative ones to
    // `number_integer`. Up to 9223372036854775807 both share `whole`; from 9223372036854775808 on
    // the value fits no integer field, so it is out of range for one, the wrong type for any other
    // field, and harmless under an unknown key.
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

    // Anything written with a fraction or exponent lands here, so 3.0 is refused for an integer
    // field although its value is whole. So is an integer too large for 64 bits, which the parser
    // hands over as a float.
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
            // When the mismatch is only deferred, the parser still delivers the object's content.
            // This skipping frame absorbs it, so that the matching `end_object` pops this frame
            // and not the array around it.
            if (go_on) frames_.push_back(Frame{Mode::SkipObject, Kind::Skip, nullptr});
            return go_on;
        }
        // The record fills in place through `s.target`, so nothing has to be copied to its parent
        // when the object closes.
        frames_.push_back(Frame{Mode::Object, s.kind, s.target, fields_of(s.kind, s.target)});
        return true;
    }

    bool start_array(std::size_t) override {
        Slot s = next_slot();
        if (!error.empty() || !room_to_open()) return false;
        if (s.kind == Kind::Skip) {
            frames_.push_back(Frame{Mode::SkipArray, Kind::Skip, nullptr});
        } else if (is_record(s.kind)) {
            frames_.push_back(Frame{Mode::Array, s.kind, s.target, fields_of(s.kind, s.target)});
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
            for (std::size_t i = 0; i < f.fields.count; ++i) {
                // Fields are matched by name, so their order in the text is free; slot `i` owns
                // bit `i` of `seen`. A second "grid" key would find its bit set and be refused
                // instead of overwriting or extending the first.
                if (f.fields.slots[i].key != name) continue;
                if (f.seen & (1u << i)) return refuse(fmt::format("duplicate field `{}`", name));
                f.seen |= 1u << i;
                f.pending = f.fields.slots[i];
                return true;
            }
        }
        // Reached for unknown keys of a record and for every key inside a skipped object, so
        // duplicates are refused there too.
        for (const auto& other : f.other_keys) {
            if (other == name) return refuse(fmt::format("duplicate field `{}`", name));
        }
        f.other_keys.push_back(name);
        // Clears what the previous key left behind; otherwise the unknown key's value would be
        // written into the last known field.
        f.pending = Slot{};
        return true;
    }

    bool end_object() override {
        const Frame& f = frames_.back();
        if (f.mode == Mode::Object) {
            for (std::size_t i = 0; i < f.fields.count; ++i) {
                const Slot& field = f.fields.slots[i];
                bool optional = field.kind == Kind::OptText || field.kind == Kind::OptI32;
                // An absent optional field simply keeps the value the record was constructed with.
                // Skipped objects have no required keys and go straight to the pop.
                if (!optional && (f.seen & (1u << i)) == 0) {
                    return refuse(fmt::format("missing field `{}` in struct {}", field.key, form_of(f.kind)));
                }
            }
        }
        frames_.pop_back();
        return true;
    }

    bool end_array() override {
        const Frame& f = frames_.back();
        if (f.mode == Mode::Array) {
            // The count is tested before the deferred mismatch. For fields (integer, text,
            // integer), the array ["a", 5] defers a type error on "a" but is reported as having
            // length 2, which is the real cause.
            if (f.index != f.fields.count) return wrong_length(f.index, f);
            if (!f.deferred.empty()) return refuse(f.deferred);
        }
        frames_.pop_back();
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& fault) override {
        // Malformed text, and anything but white space after the record, arrives here from the
        // parser.
        if (error.empty()) error = fault.what();
        return false;
    }

private:
    enum class Mode { Object, Array, List, SkipObject, SkipArray };

    struct Frame {
        Mode mode;
        Kind kind;  // the record or list being read
        void* target;
        Fields fields{};                      // Object and Array: the record's fields
        std::size_t index = 0;                // Array: values read so far
        std::uint32_t seen = 0;               // Object: fields given so far
        // Set by `key` and read by the value event that follows it. In a skipped object it is
        // always an empty slot, so everything below is skipped as well.
        Slot pending;                         // Object: where the value of the last key goes
        std::vector<std::string> other_keys;  // keys that are no field, refused when repeated
        // Array: the first value of the wrong type. A short array shifts its
        // values, so the wrong count is named first, once the array ends.
        std::string deferred;
    };

    // Where the value that starts now goes.
    Slot next_slot() {
        // Cleared for every value, so that only a direct field of an array form can defer its
        // mismatch; list elements and object fields are refused at once.
        from_array_ = false;
        // No open frame means that this is the outermost value, the game state itself.
        if (frames_.empty()) return root_;
        Frame& f = frames_.back();
        switch (f.mode) {
            case Mode::Object:
            case Mode::SkipObject: return f.pending;
            case Mode::SkipArray: return Slot{};
            case Mode::Array: {
                // Refused at the first surplus value, without waiting for the end: with 3 fields,
                // the fourth value reports length 4 however many more follow.
                if (f.index >= f.fields.count) {
                    wrong_length(f.index + 1, f);
                    return Slot{};
                }
                std::size_t i = f.index++;
                // After a first mismatch the remaining values are only counted, which `end_array`
                // needs to judge the length.
                if (!f.deferred.empty()) return Slot{};
                from_array_ = true;
                return f.fields.slots[i];
            }
            case Mode::List: break;
        }
        switch (f.kind) {
            case Kind::Rows: {
                auto& rows = *static_cast<std::vector<std::string>*>(f.target);
                // The element is appended before its value is checked; a refusal discards the
                // whole state, so a half-filled one is never returned. Appending may move earlier
                // elements, which is harmless because their frames are already closed and no slot
                // points at them any more.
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
                // The range is checked before narrowing: 2147483648 is refused here, where the
                // cast alone would turn it into -2147483648.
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

    // Skipped containers count towards the depth as well, so an unknown key cannot carry deeper
    // nesting than a known one.
    bool room_to_open() {
        if (frames_.size() < kMaxJsonDepth) return true;
        return refuse(too_deep_text());
    }

    bool wrong_type(const Slot& s, std::string_view found) {
        if (is_record(s.kind)) {
            return mismatch(fmt::format("invalid type: {}, expected struct {}", found, form_of(s.kind)));
        }
        return mismatch(fmt::format("invalid type: {} for `{}`, expected {}", found, s.key, expected_name(s.kind)));
    }

    bool out_of_range(const Slot& s, const std::string& text) {
        return mismatch(fmt::format("invalid value: {} for `{}`, expected {}", text, s.key, expected_name(s.kind)));
    }

    // A value that does not fit its field: refused at once, or at the end of
    // the array form it came in (true: reading goes on, skipping the rest).
    bool mismatch(std::string message) {
        // Relies on being called before the event pushes a frame of its own: `frames_.back()` must
        // still be the array that `next_slot` has just served.
        if (!from_array_) return refuse(std::move(message));
        Frame& f = frames_.back();
        if (f.deferred.empty()) f.deferred = std::move(message);
        return true;
    }

    bool wrong_length(std::size_t found, const Frame& f) {
        return refuse(fmt::format("invalid length {}, expected struct {} with {} elements", found, form_of(f.kind),
                                  f.fields.count));
    }

    bool refuse(std::string message) {
        // Always false, so a handler can return it directly to stop the parser. An earlier message
        // is kept.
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
    // The handler writes straight into `state`, which therefore has to outlive the parse.
    SnapshotHandler handler(state);
    bool read = json::sax_parse(text, &handler);
    // The state is handed out only after a complete read; on failure the partly filled one is
    // dropped and `out` carries just the message.
    if (read && handler.error.empty()) {
        out.state = std::move(state);
    } else {
        out.error = handler.error.empty() ? std::string("unreadable snapshot") : handler.error;
    }
    return out;
}

}  // namespace qzn::bombix
